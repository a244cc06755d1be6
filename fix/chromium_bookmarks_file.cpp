/*
 * Edits a bookmarks file as text and not as a rewritten JSON tree. Load parses the text and keeps
 * both the text and the parsed document, whose values know their offsets in that text; Bookmarks
 * lists what was found. Apply hands both to a Renderer, which indexes the nodes, checks the plan
 * against them and renders each root, copying untouched objects byte for byte. The rendered roots
 * are spliced into the document, the result is parsed again, and its checksum is computed from
 * that new tree. Offsets fit only the text they were parsed from, so each edited text needs its
 * own parse before the next splice.
 */
#include "fix/chromium_bookmarks_file.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <random>
#include <set>

#include "platform/hex_text.h"
#include "platform/json_string.h"

namespace zarvel {

namespace {

// The roots Chromium reads, in the order it reads (and sums) them.
constexpr std::string_view kChromiumRoots[] = {"bookmark_bar", "other", "synced"};

// Converts by hand so that malformed input still gives a result: a stray byte, or a sequence cut
// off by the end of the text, becomes U+FFFD and the loop moves on by one byte. For example "é"
// (C3 A9) gives code 0xE9 and the bytes E9 00.
void AppendUtf16Le(std::string_view utf8, std::string& out)
{
    size_t i = 0;
    const auto unit = [&out](unsigned value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>((value >> 8) & 0xFF);
    };
    while (i < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        unsigned code = 0xFFFD;
        size_t length = 1;
        if (byte < 0x80) {
            code = byte;
        } else if ((byte >> 5) == 0x6 && i + 1 < utf8.size()) {
            code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            length = 2;
        } else if ((byte >> 4) == 0xE && i + 2 < utf8.size()) {
            code = ((byte & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            length = 3;
        } else if ((byte >> 3) == 0x1E && i + 3 < utf8.size()) {
            code = ((byte & 0x07u) << 18) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12) |
                   ((static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
            length = 4;
        }
        // Codes past 16 bits need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper ten
        // bits give D83D and its lower ten DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
        i += length;
    }
}

// Feeds one node, then its children, into the running digest. The order of the updates is part of
// the checksum: id, title, type word, then the URL of a bookmark or the children of a folder. Only
// the title is converted to UTF-16; id and URL go in as their UTF-8 bytes.
void SumNode(const JsonValue& node, EVP_MD_CTX* context)
{
    const std::string id = node.StringMember("id");
    const std::string type = node.StringMember("type");
    std::string title;
    AppendUtf16Le(node.StringMember("name"), title);
    EVP_DigestUpdate(context, id.data(), id.size());
    EVP_DigestUpdate(context, title.data(), title.size());
    if (type == "url") {
        const std::string url = node.StringMember("url");
        EVP_DigestUpdate(context, "url", 3);
        EVP_DigestUpdate(context, url.data(), url.size());
        return;
    }
    EVP_DigestUpdate(context, "folder", 6);
    if (const JsonValue* children = node.Find("children"))
        for (const JsonValue& child : children->elements())
            SumNode(child, context);
}

// The indentation of an object: the blanks before its closing brace when it stands on a line
// of its own; -1 for text without line breaks.
int PadOf(std::string_view text, const JsonValue& node)
{
    // An end of 0 would wrap around in the subtraction below, and an end past the text would read
    // outside it.
    if (node.sourceEnd() == 0 || node.sourceEnd() > text.size())
        return -1;
    size_t at = node.sourceEnd() - 1;  // the closing brace
    int pad = 0;
    while (at > node.sourceBegin() && text[at - 1] == ' ') {
        --at;
        ++pad;
    }
    return at > node.sourceBegin() && text[at - 1] == '\n' ? pad : -1;
}

// Shifts each line after the first by toPad - fromPad; the first line is left alone because the
// caller has already placed it. Moving from pad 9 to pad 12 turns a line with 12 blanks into one
// with 15. When either pad is unknown (-1) the slice is returned as it is.
std::string Reindent(std::string_view slice, int fromPad, int toPad)
{
    if (fromPad < 0 || toPad < 0 || fromPad == toPad)
        return std::string(slice);
    std::string out;
    out.reserve(slice.size());
    for (size_t i = 0; i < slice.size(); ++i) {
        out += slice[i];
        if (slice[i] != '\n')
            continue;
        int spaces = 0;
        while (i + 1 < slice.size() && slice[i + 1] == ' ') {
            ++i;
            ++spaces;
        }
        // A line indented less than fromPad could give a negative count, which would turn into a
        // huge size in the cast; it is held at 0.
        out.append(static_cast<size_t>(std::max(0, spaces - fromPad + toPad)), ' ');
    }
    return out;
}

// Makes a random version 4 UUID: digit 12 is fixed to 4, and digit 16 keeps two random bits under
// the variant bits, so it is 8, 9, a or b (a drawn 0xE becomes 8 | 2 = a).
std::string NewGuid()
{
    std::random_device device;
    std::string guid;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        unsigned nibble = device() & 0xF;
        if (i == 12)
            nibble = 4;
        if (i == 16)
            nibble = 8 | (nibble & 3);
        if (i == 8 || i == 12 || i == 16 || i == 20)
            guid += '-';
        guid += kHex[nibble];
    }
    return guid;
}

// The elements are finished JSON texts and are joined without escaping. The empty form keeps the
// blank after the opening bracket and the one before the closing bracket, hence two.
std::string ArrayText(const std::vector<std::string>& elements)
{
    if (elements.empty())
        return "[  ]";
    std::string out = "[ ";
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += elements[i];
    }
    return out + " ]";
}

// The object text with the values of some members replaced (member name → new value text).
std::string ReplaceMembers(std::string_view text, const JsonValue& node, const std::map<std::string, std::string>& values)
{
    // Copies the stretch between replaced values unchanged, so keys, blanks and other members
    // survive. With b set to 3, {"a": 1, "b": 2} is copied up to the 2, then comes 3, then the
    // closing brace. This relies on members() running in text order and on `text` being the one
    // `node` was parsed from. A name the object lacks is ignored, not added.
    std::string out;
    size_t at = node.sourceBegin();
    for (const auto& [name, value] : node.members()) {
        const auto found = values.find(name);
        if (found == values.end())
            continue;
        out.append(text.substr(at, value.sourceBegin() - at));
        out += found->second;
        at = value.sourceEnd();
    }
    out.append(text.substr(at, node.sourceEnd() - at));
    return out;
}

// Turns a plan into new text for the roots. Calls must come in this order: Index for every root,
// then Check, then RenderRoot for each root. Rendering hands out ids and notes that the broken
// links folder was dealt with, so one Renderer serves one pass. It holds a view of the text and
// pointers into the parsed document; both must outlive it.
class Renderer {
public:
    Renderer(std::string_view text, const FixPlan& plan, std::int64_t unixNow) : m_text(text)
    {
        m_now = std::to_string(ChromiumTimeOf(unixNow));
        for (const FixChange& change : plan.changes) {
            switch (change.kind) {
            case FixChangeKind::Delete: m_removed.insert(change.bookmarkId); break;
            case FixChangeKind::Move:
                m_removed.insert(change.bookmarkId);
                // The map sorts its keys by name, so the order in which the plan first mentions
                // each sub-folder is kept separately; new sub-folders are created in that order.
                if (!m_moves.contains(change.targetFolder))
                    m_moveOrder.push_back(change.targetFolder);
                m_moves[change.targetFolder].push_back(change.bookmarkId);
                break;
            case FixChangeKind::Replace: m_replaced[change.bookmarkId] = change.newUrl; break;
            }
        }
    }

    // Records where each id stands and raises m_nextId above the largest numeric id: with 1, 7 and
    // 12 the next is 13. All roots must be indexed before any is rendered, or a new folder could
    // get an id used in a later root. An id that is not entirely a number can still be looked up
    // but does not count here.
    void Index(const JsonValue& node)
    {
        if (const std::string id = node.StringMember("id"); !id.empty()) {
            m_nodes[id] = &node;
            long long number = 0;
            const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
            if (error == std::errc() && end == id.data() + id.size())
                m_nextId = std::max(m_nextId, number + 1);
        }
        if (const JsonValue* children = node.Find("children"))
            for (const JsonValue& child : children->elements())
                Index(child);
    }

    // Every change names a bookmark (not a folder) of the file.
    bool Check(std::string& error) const
    {
        // Moves are in m_removed too, so this set covers all three kinds of change. Passing the
        // check is what lets MovedNodeText use at() without a missing id throwing.
        std::set<std::string> named = m_removed;
        for (const auto& [id, url] : m_replaced)
            named.insert(id);
        for (const std::string& id : named) {
            const auto found = m_nodes.find(id);
            if (found == m_nodes.end() || found->second->StringMember("type") != "url") {
                error = "bookmark " + id + " is no longer in the file";
                return false;
            }
        }
        return true;
    }

    // Only the root with the key "other" may receive the broken links folder; the remaining roots
    // just lose or change bookmarks.
    std::string RenderRoot(const std::string& key, const JsonValue& root, bool& changed)
    {
        return RenderFolder(root, key == "other" ? Role::OtherRoot : Role::Plain, changed);
    }

private:
    // What a folder does with moves: OtherRoot finds or creates the broken links folder among its
    // direct children, BrokenFolder finds or creates the sub-folders inside it, and Plain does
    // neither.
    enum class Role { Plain, OtherRoot, BrokenFolder };

    // A node with children counts as a folder whatever its type says, so changes below it are not
    // missed. `changed` is only ever set to true, so one flag can be passed along for many nodes.
    std::string RenderNode(const JsonValue& node, bool& changed)
    {
        if (node.StringMember("type") == "folder" || node.Find("children") != nullptr)
            return RenderFolder(node, Role::Plain, changed);
        const std::string id = node.StringMember("id");
        const auto replaced = m_replaced.find(id);
        if (replaced == m_replaced.end())
            return std::string(m_text.substr(node.sourceBegin(), node.sourceEnd() - node.sourceBegin()));
        changed = true;
        return ReplaceMembers(m_text, node, {{"url", JsonString(replaced->second, JsonSpelling::Chromium)}});
    }

    // Takes the bookmark from its old place in the source text, whether or not that place has been
    // rendered yet, and fits its indentation to the new one. The offsets in `node` no longer fit
    // once the text is re-indented.
    std::string MovedNodeText(const std::string& id, int toPad) const
    {
        const JsonValue& node = *m_nodes.at(id);
        std::string text = Reindent(m_text.substr(node.sourceBegin(), node.sourceEnd() - node.sourceBegin()), PadOf(m_text, node), toPad);
        const auto replaced = m_replaced.find(id);
        if (replaced == m_replaced.end())
            return text;
        // Moved and given a new link at once: parse the moved text again to edit it.
        const std::optional<JsonValue> moved = ParseBookmarksJson(text);
        return moved ? ReplaceMembers(text, *moved, {{"url", JsonString(replaced->second, JsonSpelling::Chromium)}}) : text;
    }

    // Writes a folder with its members in alphabetical order. With pad 6 the members stand at 9
    // blanks and the closing brace at 6; with pad -1 everything goes on one line. The first line
    // gets no indentation, as ArrayText puts it behind a bracket or comma. An id is drawn from
    // m_nextId only when none is given.
    std::string NewFolderText(std::string_view name, std::vector<std::string> childTexts, int pad,
                              std::optional<long long> givenId = std::nullopt)
    {
        const std::string line = pad >= 0 ? "\n" + std::string(static_cast<size_t>(pad) + 3, ' ') : std::string();
        const std::string close = pad >= 0 ? "\n" + std::string(static_cast<size_t>(pad), ' ') : std::string();
        const std::string id = std::to_string(givenId ? *givenId : m_nextId++);
        std::string out = "{";
        out += line + "\"children\": " + ArrayText(childTexts) + ",";
        out += line + "\"date_added\": \"" + m_now + "\",";
        out += line + "\"date_last_used\": \"0\",";
        out += line + "\"date_modified\": \"" + m_now + "\",";
        out += line + "\"guid\": \"" + NewGuid() + "\",";
        out += line + "\"id\": \"" + id + "\",";
        out += line + "\"name\": " + JsonString(name, JsonSpelling::Chromium) + ",";
        out += line + "\"type\": \"folder\"";
        return out + close + "}";
    }

    // The sub-folder must be a key of m_moves, since at() throws otherwise; callers pass names
    // taken from m_moveOrder or already found in m_moves.
    std::vector<std::string> MovedTexts(const std::string& subfolder, int pad) const
    {
        std::vector<std::string> texts;
        for (const std::string& id : m_moves.at(subfolder))
            texts.push_back(MovedNodeText(id, pad));
        return texts;
    }

    // Rebuilds a folder from the texts of its children: removed bookmarks are left out, the rest
    // are rendered in their old order, and moved ones or new folders are added at the end.
    // `appendMovesOf` names the sub-folder whose moved bookmarks belong here. If nothing changed
    // here or deeper, the source text is returned exactly.
    std::string RenderFolder(const JsonValue& folder, Role role, bool& changed, const std::string* appendMovesOf = nullptr)
    {
        const JsonValue* children = folder.Find("children");
        if (children == nullptr || children->kind() != JsonValue::Kind::Array)
            return std::string(m_text.substr(folder.sourceBegin(), folder.sourceEnd() - folder.sourceBegin()));
        const int pad = PadOf(m_text, folder);
        // Each level of the file is indented by three blanks.
        const int childPad = pad >= 0 ? pad + 3 : -1;
        bool mine = false;  // this folder's own list of children changed
        // Something deeper changed. The folder must then be rebuilt to carry the new text, but its
        // own modification date stays.
        bool below = false;
        std::vector<std::string> texts;
        std::set<std::string> subfoldersFound;
        for (const JsonValue& child : children->elements()) {
            const std::string id = child.StringMember("id");
            // Moved bookmarks drop out here too and come back through MovedTexts. One that already
            // sits in its target sub-folder therefore just goes to the end of it.
            if (m_removed.contains(id) && child.StringMember("type") == "url") {
                mine = true;
                continue;
            }
            const std::string name = child.StringMember("name");
            const bool isFolder = child.StringMember("type") == "folder";
            // Only the first folder of this name directly under "other" is used; a second one is
            // rendered as a plain folder. Without moves the folder needs no special care, so
            // deletions and new links in it take the plain path.
            if (role == Role::OtherRoot && isFolder && !m_brokenFolderSeen && name == kBrokenLinksFolderName &&
                !m_moves.empty()) {
                m_brokenFolderSeen = true;
                texts.push_back(RenderFolder(child, Role::BrokenFolder, below));
                continue;
            }
            // Noting the name keeps the loop further down from creating the same sub-folder again,
            // and sends a second folder of that name down the plain path.
            if (role == Role::BrokenFolder && isFolder && m_moves.contains(name) && !subfoldersFound.contains(name)) {
                subfoldersFound.insert(name);
                texts.push_back(RenderFolder(child, Role::Plain, below, &name));
                continue;
            }
            texts.push_back(RenderNode(child, below));
        }
        // Moved bookmarks go at the end of their sub-folder.
        if (appendMovesOf != nullptr) {
            const std::vector<std::string> moved = MovedTexts(*appendMovesOf, childPad);
            texts.insert(texts.end(), moved.begin(), moved.end());
            mine = true;
        }
        if (role == Role::BrokenFolder) {
            for (const std::string& subfolder : m_moveOrder)
                if (!subfoldersFound.contains(subfolder)) {
                    texts.push_back(NewFolderText(subfolder, MovedTexts(subfolder, childPad + 3), childPad));
                    mine = true;
                }
        }
        // No broken links folder was met among the children, so one is built with all its
        // sub-folders. If "other" has pad 6, childPad is 9: the new folder stands at 9, its
        // sub-folders at 12 and the moved bookmarks at 15.
        if (role == Role::OtherRoot && !m_brokenFolderSeen && !m_moves.empty()) {
            m_brokenFolderSeen = true;
            // The id is taken before the sub-folders draw theirs, so the parent gets the lower
            // number: 13 for the folder, then 14 and 15 for two sub-folders.
            const long long folderId = m_nextId++;
            std::vector<std::string> subfolders;
            for (const std::string& subfolder : m_moveOrder)
                subfolders.push_back(NewFolderText(subfolder, MovedTexts(subfolder, childPad + 6), childPad + 3));
            texts.push_back(NewFolderText(kBrokenLinksFolderName, std::move(subfolders), childPad, folderId));
            mine = true;
        }
        if (!mine && !below)
            return std::string(m_text.substr(folder.sourceBegin(), folder.sourceEnd() - folder.sourceBegin()));
        changed = true;
        std::map<std::string, std::string> values{{"children", ArrayText(texts)}};
        // A new link in a bookmark sets only `below`, so it does not touch the folder's date. A
        // folder without this member does not gain one.
        if (mine && folder.Find("date_modified") != nullptr)
            values["date_modified"] = "\"" + m_now + "\"";
        return ReplaceMembers(m_text, folder, values);
    }

    std::string_view m_text;
    std::string m_now;
    std::set<std::string> m_removed;
    std::map<std::string, std::string> m_replaced;
    std::map<std::string, std::vector<std::string>> m_moves;  // sub-folder → bookmark ids, in plan order
    std::vector<std::string> m_moveOrder;
    std::map<std::string, const JsonValue*> m_nodes;
    long long m_nextId = 1;
    // Set when the folder is found or created, so that it is used at most once.
    bool m_brokenFolderSeen = false;
};

}  // namespace

std::optional<JsonValue> ParseBookmarksJson(std::string_view text)
{
    // Chromium writes no byte-order mark; the reader would step over one and the writer then
    // lose it, so a file that has one is not taken for the browser's.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    return JsonValue::Parse(text, kBookmarksFileDepthLimit);
}

// The order comes from kChromiumRoots, not from the file. A root that is absent adds nothing to
// the sum, and roots outside that list do not count. An empty result also stands for a digest that
// could not be set up or finished.
std::string ChromiumBookmarksChecksum(const JsonValue& document)
{
    const JsonValue* roots = document.Find("roots");
    if (roots == nullptr || roots->kind() != JsonValue::Kind::Object)
        return {};
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return {};
    for (const std::string_view key : kChromiumRoots)
        if (const JsonValue* root = roots->Find(key); root != nullptr && root->kind() == JsonValue::Kind::Object)
            SumNode(*root, context.get());
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    return HexDigest({digest, length});
}

// Unix time 0 becomes 11644473600000000. The input has whole seconds, so the last six digits are
// zero.
std::int64_t ChromiumTimeOf(std::int64_t unixSeconds)
{
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
    return (unixSeconds + kSecondsFrom1601To1970) * 1000000;
}

// The members are assigned only after both checks, so a failed load leaves an earlier document in
// place. Moving the text after parsing is fine because the values are located by offsets, not by
// pointers.
bool ChromiumBookmarksFile::Load(std::string text, std::string& error)
{
    std::optional<JsonValue> document = ParseBookmarksJson(text);
    const JsonValue* roots = document ? document->Find("roots") : nullptr;
    if (roots == nullptr || roots->kind() != JsonValue::Kind::Object) {
        error = "not a bookmark file (no JSON document with roots)";
        return false;
    }
    m_text = std::move(text);
    m_document = std::move(*document);
    return true;
}

namespace {

// Walks depth first and gives each bookmark the path of the folder holding it, such as "Bookmarks
// bar/News". Nodes of any type other than folder and url are skipped.
void ListFolder(const JsonValue& folder, const std::string& path, std::vector<StoreBookmark>& out)
{
    const JsonValue* children = folder.Find("children");
    if (children == nullptr)
        return;
    for (const JsonValue& child : children->elements()) {
        const std::string type = child.StringMember("type");
        if (type == "folder")
            ListFolder(child, path + "/" + child.StringMember("name"), out);
        else if (type == "url")
            out.push_back({child.StringMember("id"), child.StringMember("url"), child.StringMember("name"), path});
    }
}

std::string RootName(const std::string& key, const JsonValue& root)
{
    std::string name = root.StringMember("name");
    return name.empty() ? key : name;
}

}  // namespace

// A missing checksum passes, but one that is not a string fails.
bool ChromiumBookmarksFile::ChecksumMatches() const
{
    const JsonValue* checksum = m_document.Find("checksum");
    return checksum == nullptr ||
           (checksum->kind() == JsonValue::Kind::String && checksum->text() == ChromiumBookmarksChecksum(m_document));
}

std::vector<StoreBookmark> ChromiumBookmarksFile::Bookmarks() const
{
    std::vector<StoreBookmark> bookmarks;
    const JsonValue* roots = m_document.Find("roots");
    if (roots == nullptr)
        return bookmarks;
    for (const auto& [key, root] : roots->members())
        if (root.kind() == JsonValue::Kind::Object)
            ListFolder(root, RootName(key, root), bookmarks);
    return bookmarks;
}

// Builds the new text without changing the loaded one, so the object still describes the file as
// read. A plan that fails a check gives no text at all, never a partly changed one.
std::optional<std::string> ChromiumBookmarksFile::Apply(const FixPlan& plan, std::int64_t unixNow,
                                                        std::string& error) const
{
    const JsonValue* roots = m_document.Find("roots");
    if (roots == nullptr)
        return std::nullopt;
    Renderer renderer(m_text, plan, unixNow);
    for (const auto& [key, root] : roots->members())
        renderer.Index(root);
    if (!renderer.Check(error))
        return std::nullopt;
    bool hasOther = false;
    // RenderFolder returns a folder without children as it stands, so the broken links folder
    // could not be added there, while the moved bookmarks would still be dropped from their old
    // places.
    for (const auto& [key, root] : roots->members())
        hasOther = hasOther || (key == "other" && root.Find("children") != nullptr);
    if (plan.moves > 0 && !hasOther) {
        error = "the file has no \"Other bookmarks\" folder to hold the broken links";
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    std::string rootsText;
    {
        std::map<std::string, std::string> rootTexts;
        for (const auto& [key, root] : roots->members()) {
            bool changed = false;
            std::string text = renderer.RenderRoot(key, root, changed);
            // Roots left out of the map are copied by ReplaceMembers with their bytes unchanged.
            if (changed)
                rootTexts[key] = std::move(text);
        }
        rootsText = ReplaceMembers(m_text, *roots, rootTexts);
    }
    values["roots"] = rootsText;
    std::string text = ReplaceMembers(m_text, m_document, values);
    // Sum the new tree and put the sum in place of the old one.
    std::optional<JsonValue> written = ParseBookmarksJson(text);
    if (!written) {
        error = "the changed file would not be valid JSON";
        return std::nullopt;
    }
    // A file that had no checksum does not gain one. The sum covers only the roots, so putting it
    // in does not make it wrong.
    if (written->Find("checksum") != nullptr) {
        const std::string sum = ChromiumBookmarksChecksum(*written);
        text = ReplaceMembers(text, *written, {{"checksum", "\"" + sum + "\""}});
    }
    return text;
}

}  // namespace zarvel
