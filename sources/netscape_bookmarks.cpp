#include "sources/netscape_bookmarks.h"

#include <charconv>
#include <memory>
#include <optional>

#include "platform/text.h"

namespace zarvel {

namespace {

constexpr std::string_view kDoctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>";
// Real collections nest a dozen folders at most. Deeper levels, and folder names longer than
// this, are not spelt out, so a hostile file cannot make every bookmark's path huge.
constexpr size_t kFolderDepthLimit = 100;
constexpr size_t kFolderNameLimit = 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
}

void AppendCodePoint(std::string& out, unsigned long code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character references browsers write into bookmark files; others stay as they are.
std::string DecodeText(std::string_view raw)
{
    const std::string text = LocalTextToUtf8(raw);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const size_t semicolon = text.find(';', i);
        if (semicolon == std::string::npos || semicolon - i > 10) {
            out += text[i++];
            continue;
        }
        const std::string_view name(text.data() + i + 1, semicolon - i - 1);
        std::optional<unsigned long> code;
        if (name == "amp") code = '&';
        else if (name == "lt") code = '<';
        else if (name == "gt") code = '>';
        else if (name == "quot") code = '"';
        else if (name == "apos") code = '\'';
        else if (name == "nbsp") code = 0xA0;
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned long value = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
            if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size())
                code = value;
            else if (error == std::errc::result_out_of_range)
                code = 0xFFFD;
        }
        if (!code) {
            out += text[i++];
            continue;
        }
        AppendCodePoint(out, *code);
        i = semicolon + 1;
    }
    return out;
}

std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // A line break would end the line that line-based importers read as one bookmark.
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// One tag: its lower-case name ("a", "/dl", "!--" for a comment) and attributes.
struct Tag {
    std::size_t offset = 0;  // of its "<"
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;

    [[nodiscard]] std::optional<std::string> Attribute(std::string_view wanted) const
    {
        for (const auto& [attributeName, value] : attributes)
            if (attributeName == wanted)
                return value;
        return std::nullopt;
    }
};

class TagReader {
public:
    explicit TagReader(std::string_view document) : m_text(document) {}

    // The next tag at or after the current place, with the place moved behind it; nothing at
    // the end of the document.
    std::optional<Tag> Next()
    {
        for (;;) {
            const size_t open = m_text.find('<', m_at);
            if (open == std::string_view::npos) {
                m_at = m_text.size();
                return std::nullopt;
            }
            m_at = open + 1;
            if (m_text.substr(m_at, 3) == "!--") {
                const size_t end = m_text.find("-->", m_at + 3);
                m_at = end == std::string_view::npos ? m_text.size() : end + 3;
                continue;
            }
            Tag tag;
            tag.offset = open;
            if (m_at < m_text.size() && (m_text[m_at] == '/' || m_text[m_at] == '!'))
                tag.name += m_text[m_at++];
            while (m_at < m_text.size() && IsNameCharacter(m_text[m_at]))
                tag.name += AsciiLower(m_text[m_at++]);
            if (tag.name.empty() || tag.name == "/" || tag.name == "!")
                continue;  // a lone "<" in text
            ReadAttributes(tag);
            return tag;
        }
    }

    // The text from the current place up to the next tag.
    std::string_view TextUpToNextTag()
    {
        const size_t open = m_text.find('<', m_at);
        const size_t end = open == std::string_view::npos ? m_text.size() : open;
        const std::string_view text = m_text.substr(m_at, end - m_at);
        m_at = end;
        return text;
    }

private:
    void SkipBlanks()
    {
        while (m_at < m_text.size() && IsBlank(m_text[m_at]))
            ++m_at;
    }

    void ReadAttributes(Tag& tag)
    {
        for (;;) {
            SkipBlanks();
            if (m_at >= m_text.size())
                return;
            if (m_text[m_at] == '>') {
                ++m_at;
                return;
            }
            std::string name;
            while (m_at < m_text.size() && !IsBlank(m_text[m_at]) && m_text[m_at] != '=' && m_text[m_at] != '>')
                name += AsciiLower(m_text[m_at++]);
            SkipBlanks();
            std::string value;
            if (m_at < m_text.size() && m_text[m_at] == '=') {
                ++m_at;
                SkipBlanks();
                if (m_at < m_text.size() && (m_text[m_at] == '"' || m_text[m_at] == '\'')) {
                    const char quote = m_text[m_at++];
                    const size_t close = m_text.find(quote, m_at);
                    const size_t end = close == std::string_view::npos ? m_text.size() : close;
                    value = m_text.substr(m_at, end - m_at);
                    m_at = close == std::string_view::npos ? end : end + 1;
                } else {
                    while (m_at < m_text.size() && !IsBlank(m_text[m_at]) && m_text[m_at] != '>')
                        value += m_text[m_at++];
                }
            }
            if (name.empty() && value.empty() && m_at < m_text.size() && m_text[m_at] != '>')
                ++m_at;  // a stray character such as "/" in "<br/>"
            tag.attributes.emplace_back(std::move(name), DecodeText(value));
        }
    }

    std::string_view m_text;
    size_t m_at = 0;
};

// The folders the writer builds, children in the order they first appear.
struct FolderNode {
    std::string name;
    std::vector<const BookmarkEntry*> bookmarks;
    std::vector<std::unique_ptr<FolderNode>> folders;
    // Bookmarks and folders interleaved: index into `bookmarks` or into `folders`.
    std::vector<std::pair<bool, size_t>> order;

    FolderNode& Child(const std::string& childName)
    {
        for (const auto& folder : folders)
            if (folder->name == childName)
                return *folder;
        folders.push_back(std::make_unique<FolderNode>());
        folders.back()->name = childName;
        order.emplace_back(true, folders.size() - 1);
        return *folders.back();
    }
};

void WriteFolder(const FolderNode& folder, std::string& out, const std::string& indent)
{
    out += indent + "<DL><p>\n";
    const std::string inner = indent + "    ";
    for (const auto& [isFolder, index] : folder.order) {
        if (isFolder) {
            const FolderNode& child = *folder.folders[index];
            out += inner + "<DT><H3>" + Escape(child.name) + "</H3>\n";
            WriteFolder(child, out, inner);
        } else {
            const BookmarkEntry& entry = *folder.bookmarks[index];
            out += inner + "<DT><A HREF=\"" + Escape(entry.url) + "\">" + Escape(entry.title) + "</A>\n";
        }
    }
    out += indent + "</DL><p>\n";
}

}  // namespace

bool IsNetscapeBookmarkFile(std::string_view document)
{
    if (document.starts_with("\xEF\xBB\xBF"))
        document.remove_prefix(3);
    size_t at = 0;
    while (at < document.size() && IsBlank(document[at]))
        ++at;
    return StartsWithIgnoreAsciiCase(document.substr(at), kDoctype);
}

std::vector<BookmarkEntry> ReadNetscapeBookmarks(std::string_view document, std::vector<std::size_t>* tagOffsets)
{
    std::vector<BookmarkEntry> entries;
    // The folder path and, for each open <DL>, the path's length before it.
    std::string path;
    std::vector<std::pair<size_t, bool>> openLists;  // path length before, whether it named a folder
    size_t namedDepth = 0;
    std::optional<std::string> pendingFolder;
    TagReader reader(document);
    while (const std::optional<Tag> tag = reader.Next()) {
        if (tag->name == "h3") {
            pendingFolder = DecodeText(reader.TextUpToNextTag());
        } else if (tag->name == "dl") {
            const bool names = pendingFolder && !pendingFolder->empty() && namedDepth < kFolderDepthLimit;
            openLists.emplace_back(path.size(), names);
            if (names) {
                path += (path.empty() ? "" : "/") + std::string(Utf8Front(*pendingFolder, kFolderNameLimit));
                ++namedDepth;
            }
            pendingFolder.reset();
        } else if (tag->name == "/dl") {
            if (!openLists.empty()) {
                path.resize(openLists.back().first);
                namedDepth -= openLists.back().second ? 1 : 0;
                openLists.pop_back();
            }
            pendingFolder.reset();
        } else if (tag->name == "a") {
            const std::optional<std::string> href = tag->Attribute("href");
            if (!href)
                continue;
            BookmarkEntry entry;
            entry.url = *href;
            entry.title = DecodeText(reader.TextUpToNextTag());
            entry.source = path;
            entries.push_back(std::move(entry));
            if (tagOffsets != nullptr)
                tagOffsets->push_back(tag->offset);
        }
    }
    return entries;
}

std::vector<FoundLink> BookmarkFileLinkReader::ReadLinks(std::string_view text, const LinkOrigin& origin) const
{
    std::vector<std::size_t> offsets;
    std::vector<BookmarkEntry> entries = ReadNetscapeBookmarks(text, &offsets);
    std::vector<FoundLink> links;
    TextPlaceFinder finder(text);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TextPlace place = finder.At(offsets[i]);
        links.push_back(
            {std::move(entries[i].url), origin.location, place.line, place.column, std::move(entries[i].title)});
    }
    return links;
}

std::string WriteNetscapeBookmarks(const std::vector<BookmarkEntry>& entries)
{
    FolderNode root;
    for (const BookmarkEntry& entry : entries) {
        FolderNode* folder = &root;
        size_t start = 0;
        size_t depth = 0;
        while (start <= entry.source.size()) {
            size_t slash = entry.source.find('/', start);
            // The deepest level the writer spells out keeps the rest of the path as its name.
            if (slash == std::string::npos || depth + 1 >= kFolderDepthLimit)
                slash = entry.source.size();
            ++depth;
            if (slash > start)
                folder = &folder->Child(entry.source.substr(start, slash - start));
            start = slash + 1;
        }
        folder->bookmarks.push_back(&entry);
        folder->order.emplace_back(false, folder->bookmarks.size() - 1);
    }
    std::string out =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
        "<!-- This is an automatically generated file.\n"
        "     It will be read and overwritten.\n"
        "     DO NOT EDIT! -->\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<TITLE>Bookmarks</TITLE>\n"
        "<H1>Bookmarks</H1>\n";
    WriteFolder(root, out, "");
    return out;
}

}  // namespace zarvel
