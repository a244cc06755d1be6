/*
 * Reads, changes, backs up and restores a Firefox places database through SQLite. LoadTree reads
 * the bookmark rows into a Tree and digests them into a fingerprint; ReadFirefoxPlaces flattens
 * that Tree into a list. ApplyFirefoxPlan loads the Tree again under the write lock and goes on
 * only if the fingerprint is the expected one. Writer then makes each change both in the tables
 * and in the Tree, so that later changes of the plan see the positions and folders the earlier
 * ones left. One transaction spans the plan, so it is written whole or not at all.
 */
#include "fix/firefox_places_store.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cerrno>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <system_error>

#include "platform/file_descriptor.h"
#include "platform/hex_text.h"

namespace zarvel {

namespace {

// SQLite retries a locked database for this long before it answers SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 2000;
// Values of moz_bookmarks.type, which the SQL in Writer also spells out as 1 and 2. Rows of other
// types, such as separators, are loaded because they take up positions, but they are not listed.
constexpr int kTypeBookmark = 1;
constexpr int kTypeFolder = 2;
// Normal means the Sync server knows the item, so its deletion must be announced; New marks an
// item that has not been uploaded.
constexpr int kSyncStatusNormal = 2;
constexpr int kSyncStatusNew = 1;

// The v2 close puts off the real closing until the last statement is finalized, so a Statement
// that outlives the handle does no harm.
struct DatabaseCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// Owns a prepared statement and finalizes it at the end of the scope. SQL that does not compile
// leaves it null, and Step then answers SQLITE_ERROR, so callers can chain Bind and Step and test
// only the last result. Parameters count from 1, columns from 0.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    [[nodiscard]] bool ok() const noexcept { return m_statement != nullptr; }
    Statement& Bind(int index, std::int64_t value)
    {
        sqlite3_bind_int64(m_statement, index, value);
        return *this;
    }
    Statement& Bind(int index, std::string_view text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text at once: callers bind temporaries, such as a
        // new guid, that are gone before Step runs.
        sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return m_statement != nullptr ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    [[nodiscard]] std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    [[nodiscard]] bool IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    // The text is fetched before its length, because fetching may convert the value and change the
    // byte count. NULL reads as an empty string, so a missing title and an empty one look the
    // same.
    [[nodiscard]] std::string Text(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)))
                               : std::string();
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// Without SQLITE_OPEN_CREATE a missing file is an error and not a new empty database. NOMUTEX
// means a connection must not be used by two threads at the same time.
Database Open(const std::filesystem::path& path, bool write, std::string& error)
{
    sqlite3* raw = nullptr;
    const int flags = (write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    const int status = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite can return a handle even when opening fails; owning it before the status test closes
    // it on that path too.
    Database db(raw);
    if (status != SQLITE_OK) {
        error = "cannot open " + path.string() + ": " + (raw != nullptr ? sqlite3_errmsg(raw) : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    return db;
}

bool Exec(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message != nullptr ? message : "SQLite error";
    sqlite3_free(message);
    return false;
}

// Must give the same result as Firefox's own hash, or lookups by url_hash miss existing places.
// Each byte is mixed in after a rotation by 5 bits, modulo 2^32: "a" (0x61) gives 0x61 *
// 0x9E3779B9 = 0xF3051F19. The cast to unsigned char keeps bytes above 0x7F from being
// sign-extended.
std::uint32_t HashText(std::string_view text)
{
    std::uint32_t hash = 0;
    for (const char c : text) {
        const std::uint32_t rotated = (hash << 5) | (hash >> 27);
        hash = (rotated ^ static_cast<unsigned char>(c)) * 0x9E3779B9u;
    }
    return hash;
}

// Twelve characters from a 64-character alphabet, the form Firefox uses for guids. Since 64
// divides the generator's range evenly, the remainder favours no character.
std::string NewFirefoxGuid()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::random_device device;
    std::string guid;
    for (int i = 0; i < 12; ++i)
        guid += kAlphabet[device() % 64];
    return guid;
}

std::string Digest(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned length = 0;
    // If hashing fails the text itself is returned: longer, but still equal only for equal input,
    // which is what the comparison needs.
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return std::string(text);
    return HexDigest({digest, length});
}

// One row of moz_bookmarks with the URL of its place. An `fk` of 0 stands for no place, as with
// folders, and `url` is then empty.
struct Item {
    std::int64_t id = 0;
    int type = 0;
    std::int64_t fk = 0;
    std::int64_t parent = 0;
    std::int64_t position = 0;
    std::string title;
    std::string guid;
    int syncStatus = 0;
    std::string url;
};

// The bookmark table in memory. An id stands in `items` and also in the `children` list of its
// parent, and Writer has to keep both in step with the tables. The fingerprint describes the state
// that was loaded and does not follow Writer's changes.
struct Tree {
    std::map<std::int64_t, Item> items;
    std::map<std::int64_t, std::vector<std::int64_t>> children;  // by position
    std::map<std::string, std::int64_t> roots;                   // guid → id
    std::string fingerprint;
    bool synced = false;
};

bool LoadTree(sqlite3* db, Tree& tree, std::string& error)
{
    // The LEFT JOIN keeps folders and separators, which have no place. The ordering fills each
    // child list by position and also makes the fingerprint repeatable; the id settles equal
    // positions.
    Statement select(db,
                     "SELECT b.id, b.type, b.fk, b.parent, b.position, b.title, b.guid, b.syncStatus, "
                     "b.lastModified, b.dateAdded, p.url FROM moz_bookmarks b LEFT JOIN moz_places p ON p.id = b.fk "
                     "ORDER BY b.parent, b.position, b.id");
    if (!select.ok()) {
        error = std::string("not a Firefox places database: ") + sqlite3_errmsg(db);
        return false;
    }
    std::string all;
    int status = SQLITE_ROW;
    while ((status = select.Step()) == SQLITE_ROW) {
        Item item;
        item.id = select.Int(0);
        item.type = static_cast<int>(select.Int(1));
        item.fk = select.IsNull(2) ? 0 : select.Int(2);
        item.parent = select.Int(3);
        item.position = select.Int(4);
        item.title = select.Text(5);
        item.guid = select.Text(6);
        item.syncStatus = static_cast<int>(select.Int(7));
        item.url = select.Text(10);
        // The two separators keep neighbouring fields apart, so "ab" + "c" and "a" + "bc" digest
        // differently. Dates and positions are included, so a mere reorder counts as a change,
        // while a page visit does not, as no visit column is selected.
        for (int column = 0; column <= 10; ++column)
            all += select.Text(column) + '\x1F';
        all += '\x1E';
        if (item.syncStatus == kSyncStatusNormal)
            tree.synced = true;
        // The built-in roots have fixed guids padded with underscores to 12 characters, for
        // example "menu________".
        if (item.guid.size() == 12 && item.guid.ends_with("__"))
            tree.roots[item.guid] = item.id;
        tree.children[item.parent].push_back(item.id);
        tree.items[item.id] = std::move(item);
    }
    // The loop also ends on a read error; a tree loaded only in part must not pass for the whole.
    if (status != SQLITE_DONE) {
        error = std::string("cannot read the bookmarks: ") + sqlite3_errmsg(db);
        return false;
    }
    // ApplyChanges relies on the "unfiled_____" root being here and looks it up without a test of
    // its own.
    if (!tree.roots.contains("root________") || !tree.roots.contains("unfiled_____")) {
        error = "not a Firefox places database (no bookmark roots)";
        return false;
    }
    tree.fingerprint = Digest(all);
    return true;
}

// Walks depth first in position order and builds the path on the way down: folder "News" in the
// menu root gives "Bookmarks Menu/News". The row id goes out as text, and ApplyChanges turns it
// back into a number.
void ListFolder(const Tree& tree, std::int64_t folder, const std::string& path, std::vector<StoreBookmark>& out)
{
    const auto children = tree.children.find(folder);
    if (children == tree.children.end())
        return;
    for (const std::int64_t id : children->second) {
        const Item& item = tree.items.at(id);
        if (item.type == kTypeFolder)
            ListFolder(tree, id, path + "/" + item.title, out);
        else if (item.type == kTypeBookmark)
            out.push_back({std::to_string(id), item.url, item.title, path});
    }
}

// The roots as Firefox shows them, in its order; tags are left out.
constexpr std::pair<const char*, const char*> kShownRoots[] = {
    {"menu________", "Bookmarks Menu"},
    {"toolbar_____", "Bookmarks Toolbar"},
    {"unfiled_____", "Other Bookmarks"},
    {"mobile______", "Mobile Bookmarks"},
};

std::string ReversedHost(std::string_view url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    // The colons inside a bracketed IPv6 address such as [::1] do not start a port.
    if (const size_t colon = rest.rfind(':'); colon != std::string_view::npos && rest.find(']') == std::string_view::npos)
        rest = rest.substr(0, colon);
    std::string reversed(rest.rbegin(), rest.rend());
    for (char& c : reversed)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return reversed + ".";
}

// Carries out single changes inside a transaction the caller has opened. A method that fails may
// already have changed some rows and part of the tree, so the caller must roll back and drop the
// tree. The connection and the tree are borrowed and must outlive the Writer.
class Writer {
public:
    Writer(sqlite3* db, Tree& tree, std::int64_t nowMicros) : m_db(db), m_tree(tree), m_now(nowMicros) {}

    // The raised change counter is what makes Sync upload the row. Folders need it too whenever
    // their list of children changes.
    bool Touch(std::int64_t id)
    {
        Statement touch(m_db,
                        "UPDATE moz_bookmarks SET lastModified = ?1, syncChangeCounter = syncChangeCounter + 1 "
                        "WHERE id = ?2");
        return touch.Bind(1, m_now).Bind(2, id).Step() == SQLITE_DONE;
    }

    // Takes `id` out of its folder's order, closing the gap.
    bool Unlink(const Item& item)
    {
        // Taking position 1 out of 0, 1, 2, 3 turns 2 and 3 into 1 and 2. Delete has removed the
        // row by now; in MoveTo it is still there and the comparison leaves it alone.
        Statement close(m_db, "UPDATE moz_bookmarks SET position = position - 1 WHERE parent = ?1 AND position > ?2");
        if (close.Bind(1, item.parent).Bind(2, item.position).Step() != SQLITE_DONE)
            return false;
        // The same shift in the tree, because later changes of the plan take their positions from
        // it.
        std::vector<std::int64_t>& siblings = m_tree.children[item.parent];
        std::erase(siblings, item.id);
        for (const std::int64_t sibling : siblings)
            if (m_tree.items[sibling].position > item.position)
                --m_tree.items[sibling].position;
        return Touch(item.parent);
    }

    // A place's bookmarks changed by `delta`; a place nothing uses any more goes.
    bool CountPlace(std::int64_t place, int delta)
    {
        // foreign_count holds how many bookmarks and keywords refer to the place.
        Statement count(m_db, "UPDATE moz_places SET foreign_count = MAX(foreign_count + ?1, 0) WHERE id = ?2");
        if (count.Bind(1, delta).Bind(2, place).Step() != SQLITE_DONE)
            return false;
        if (delta >= 0)
            return true;
        // A place with visits is part of the history and stays, even when no bookmark is left.
        Statement orphan(m_db,
                         "DELETE FROM moz_places WHERE id = ?1 AND foreign_count = 0 AND visit_count = 0 "
                         "AND last_visit_date IS NULL AND NOT EXISTS (SELECT 1 FROM moz_historyvisits WHERE place_id = ?1)");
        if (orphan.Bind(1, place).Step() != SQLITE_DONE)
            return false;
        if (sqlite3_changes(m_db) > 0) {
            // Reached only if the place was really deleted. The results are ignored, so a database
            // without one of these tables can still be changed.
            Exec1("DELETE FROM moz_annos WHERE place_id = ?1", place);
            Exec1("DELETE FROM moz_inputhistory WHERE place_id = ?1", place);
        }
        return true;
    }

    // Removes the row, closes the gap in its folder and releases its place, which may remove the
    // place as well. `item` may refer to the entry erased here, so callers must not use it
    // afterwards.
    bool Delete(const Item& item)
    {
        if (!Exec1("DELETE FROM moz_bookmarks WHERE id = ?1", item.id) || !Unlink(item))
            return false;
        Exec1("DELETE FROM moz_items_annos WHERE item_id = ?1", item.id);
        // Without a tombstone Sync would bring the bookmark back from the server. An item that was
        // never uploaded needs none.
        if (item.syncStatus == kSyncStatusNormal) {
            Statement tombstone(m_db, "INSERT OR REPLACE INTO moz_bookmarks_deleted (guid, dateRemoved) VALUES (?1, ?2)");
            if (tombstone.Bind(1, item.guid).Bind(2, m_now).Step() != SQLITE_DONE)
                return false;
        }
        // `item` may be the tree's own entry: keep what is still needed before it goes.
        const std::int64_t place = item.fk;
        m_tree.items.erase(item.id);
        return place == 0 || CountPlace(place, -1);
    }

    // Takes the item by value, so its old parent and position stay at hand while the tree's entry
    // is rewritten.
    bool MoveTo(Item item, std::int64_t folder)
    {
        if (!Unlink(item))
            return false;
        std::vector<std::int64_t>& siblings = m_tree.children[folder];
        // Counted after Unlink, so a move within one folder works too: the first of three items
        // finds two siblings left and gets position 2.
        const auto position = static_cast<std::int64_t>(siblings.size());
        Statement move(m_db,
                       "UPDATE moz_bookmarks SET parent = ?1, position = ?2, lastModified = ?3, "
                       "syncChangeCounter = syncChangeCounter + 1 WHERE id = ?4");
        if (move.Bind(1, folder).Bind(2, position).Bind(3, m_now).Bind(4, item.id).Step() != SQLITE_DONE)
            return false;
        siblings.push_back(item.id);
        Item& moved = m_tree.items[item.id];
        moved.parent = folder;
        moved.position = position;
        return Touch(folder);
    }

    // The folder titled `title` directly in `parent`, made when there is none.
    std::optional<std::int64_t> Folder(std::int64_t parent, const std::string& title)
    {
        // Titles must match exactly, and the first such folder by position is taken.
        for (const std::int64_t id : m_tree.children[parent]) {
            const Item& item = m_tree.items[id];
            if (item.type == kTypeFolder && item.title == title)
                return id;
        }
        const auto position = static_cast<std::int64_t>(m_tree.children[parent].size());
        Item folder;
        folder.type = kTypeFolder;
        folder.parent = parent;
        folder.position = position;
        folder.title = title;
        folder.guid = NewFirefoxGuid();
        folder.syncStatus = kSyncStatusNew;
        // Parameter 4 fills both dates. The change counter starts at 1 so that Sync picks the new
        // folder up.
        Statement insert(m_db,
                         "INSERT INTO moz_bookmarks (type, parent, position, title, dateAdded, lastModified, guid, "
                         "syncStatus, syncChangeCounter) VALUES (2, ?1, ?2, ?3, ?4, ?4, ?5, ?6, 1)");
        insert.Bind(1, parent).Bind(2, position).Bind(3, title).Bind(4, m_now).Bind(5, folder.guid).Bind(6, kSyncStatusNew);
        if (insert.Step() != SQLITE_DONE)
            return std::nullopt;
        folder.id = sqlite3_last_insert_rowid(m_db);
        // With the folder entered in the tree, the next move to the same title finds it and does
        // not make a second one.
        m_tree.children[parent].push_back(folder.id);
        m_tree.items[folder.id] = folder;
        if (!Touch(parent))
            return std::nullopt;
        return folder.id;
    }

    // The place of `url`, made when Firefox has none.
    std::optional<std::int64_t> Place(const std::string& url)
    {
        const auto hash = static_cast<std::int64_t>(FirefoxUrlHash(url));
        // The hash narrows the search and the URL decides, as two URLs may share a hash. The hash
        // uses only 48 bits, so the cast to a signed number keeps it positive.
        Statement find(m_db, "SELECT id FROM moz_places WHERE url_hash = ?1 AND url = ?2");
        if (find.Bind(1, hash).Bind(2, url).Step() == SQLITE_ROW)
            return find.Int(0);
        const size_t scheme = url.find("://");
        std::string host = url.substr(scheme + 3);
        host = host.substr(0, host.find_first_of("/?#"));
        for (char& c : host)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        const std::string prefix = url.substr(0, scheme + 3);
        // An origin that exists is left as it is. The insert then yields no id, so the statement
        // for the place looks the origin up by prefix and host. A recalc_frecency of 1 leaves the
        // scoring to Firefox.
        Statement origin(m_db,
                         "INSERT INTO moz_origins (prefix, host, frecency, recalc_frecency) VALUES (?1, ?2, -1, 1) "
                         "ON CONFLICT (prefix, host) DO NOTHING");
        if (origin.Bind(1, prefix).Bind(2, host).Step() != SQLITE_DONE)
            return std::nullopt;
        // foreign_count starts at 0; Replace counts its bookmark in afterwards.
        Statement insert(m_db,
                         "INSERT INTO moz_places (url, rev_host, hidden, typed, frecency, guid, foreign_count, url_hash, "
                         "origin_id, recalc_frecency) VALUES (?1, ?2, 0, 0, 1, ?3, 0, ?4, "
                         "(SELECT id FROM moz_origins WHERE prefix = ?5 AND host = ?6), 1)");
        insert.Bind(1, url).Bind(2, ReversedHost(url)).Bind(3, NewFirefoxGuid()).Bind(4, hash).Bind(5, prefix).Bind(6, host);
        if (insert.Step() != SQLITE_DONE)
            return std::nullopt;
        return sqlite3_last_insert_rowid(m_db);
    }

    // Points the bookmark at the place of the new URL, counts it there, carries over what belongs
    // to the old URL and releases the old place last.
    bool Replace(Item& item, const std::string& url)
    {
        const std::optional<std::int64_t> place = Place(url);
        if (!place)
            return false;
        Statement update(m_db,
                         "UPDATE moz_bookmarks SET fk = ?1, lastModified = ?2, syncChangeCounter = syncChangeCounter + 1 "
                         "WHERE id = ?3");
        if (update.Bind(1, *place).Bind(2, m_now).Bind(3, item.id).Step() != SQLITE_DONE)
            return false;
        // `item` is usually the tree's own entry, so the old place has to be read before the
        // assignments below overwrite it.
        const std::int64_t old = item.fk;
        Item& entry = m_tree.items[item.id];
        entry.fk = item.fk = *place;
        entry.url = item.url = url;
        // Counting up comes before counting down, so if both URLs share one place, the count goes
        // up and back again without touching 0.
        if (!CountPlace(*place, 1))
            return false;
        if (old == 0)
            return true;
        // The bookmark still counts on the old place until what it carries has moved, so the
        // place cannot go (with its annotations) half way.
        return (old == *place || CarryOver(old, *place, url)) && CountPlace(old, -1);
    }

    // Tags, keywords and page annotations belong to a URL, not to a bookmark: when a bookmark
    // moves from place `from` to place `to`, they follow it as Firefox's bookmark editor has
    // them follow an edited URL. The new URL gets every tag of the old one. The old URL keeps
    // its tags and keyword while another bookmark still uses it; otherwise its tags go, its
    // keywords move and its page annotations are copied.
    bool CarryOver(std::int64_t from, std::int64_t to, const std::string& url)
    {
        // One pass sorts the bookmarks of both places. Only ids are collected, because adding and
        // deleting tag entries later changes the map being walked here.
        std::vector<std::int64_t> oldTagEntries;
        std::set<std::int64_t> newTagFolders;  // folders that already tag `to`
        bool fromStillBookmarked = false;
        for (const auto& [id, item] : m_tree.items) {
            if (item.type != kTypeBookmark || (item.fk != from && item.fk != to))
                continue;
            const bool tagEntry = IsTagEntry(item);
            // Replace has already moved its bookmark to `to` in the tree, so that bookmark does
            // not count as one that still uses `from`.
            if (item.fk == to) {
                if (tagEntry)
                    newTagFolders.insert(item.parent);
            } else if (tagEntry) {
                oldTagEntries.push_back(id);
            } else {
                fromStillBookmarked = true;
            }
        }
        bool changedTo = false;
        for (const std::int64_t id : oldTagEntries) {
            const std::int64_t folder = m_tree.items.at(id).parent;
            // insert reports false for a folder that already tags the new URL, which keeps a URL
            // from getting the same tag twice.
            if (!newTagFolders.insert(folder).second)
                continue;
            if (!AddTagEntry(folder, to, url))
                return false;
            changedTo = true;
        }
        if (!fromStillBookmarked) {
            if (!CopyPageAnnotations(from, to))
                return false;
            // Delete also writes tombstones for tag entries the server knows and lowers the count
            // of `from` for each one.
            for (const std::int64_t id : oldTagEntries) {
                const Item entry = m_tree.items.at(id);
                if (!Delete(entry))
                    return false;
            }
            // An empty optional is a failure; 0 only means there was no keyword to move.
            const std::optional<int> moved = MoveKeywords(from, to);
            if (!moved)
                return false;
            changedTo = changedTo || *moved > 0;
        }
        // Sync sends tags and keywords with each bookmark of the URL, so all of them changed.
        return !changedTo ||
               Exec1("UPDATE moz_bookmarks SET syncChangeCounter = syncChangeCounter + 1 WHERE type = 1 AND fk = ?1", to);
    }

    // A bookmark in a folder of the tags root tags its URL; it is no bookmark of its own.
    [[nodiscard]] bool IsTagEntry(const Item& item) const
    {
        // Looks two levels up: the parent must be a tag folder, and that folder's parent the tags
        // root. A database without a tags root has no tag entries.
        const auto tags = m_tree.roots.find("tags________");
        if (tags == m_tree.roots.end() || item.type != kTypeBookmark)
            return false;
        const auto folder = m_tree.items.find(item.parent);
        return folder != m_tree.items.end() && folder->second.parent == tags->second;
    }

    // Tags `place` in tag folder `folder`, at its end, as Firefox inserts a tag entry.
    bool AddTagEntry(std::int64_t folder, std::int64_t place, const std::string& url)
    {
        Item entry;
        entry.type = kTypeBookmark;
        entry.fk = place;
        entry.parent = folder;
        entry.position = static_cast<std::int64_t>(m_tree.children[folder].size());
        entry.guid = NewFirefoxGuid();
        entry.syncStatus = kSyncStatusNew;
        entry.url = url;
        // Firefox gives tag entries no title.
        Statement insert(m_db,
                         "INSERT INTO moz_bookmarks (type, fk, parent, position, title, dateAdded, lastModified, guid, "
                         "syncStatus, syncChangeCounter) VALUES (1, ?1, ?2, ?3, NULL, ?4, ?4, ?5, ?6, 1)");
        insert.Bind(1, place).Bind(2, folder).Bind(3, entry.position).Bind(4, m_now).Bind(5, entry.guid).Bind(6, kSyncStatusNew);
        if (insert.Step() != SQLITE_DONE)
            return false;
        entry.id = sqlite3_last_insert_rowid(m_db);
        m_tree.children[folder].push_back(entry.id);
        m_tree.items[entry.id] = std::move(entry);
        // A tag entry counts on its place like any bookmark, so the place stays while it is
        // tagged.
        return Touch(folder) && CountPlace(place, 1);
    }

    // Moves the keywords of `from` to `to` and says how many moved. A keyword whose POST data
    // `to` already has a keyword for stays where it is (one keyword per place and POST data):
    // it keeps working and keeps `from` alive. Firefox drops the keywords of `to` instead.
    std::optional<int> MoveKeywords(std::int64_t from, std::int64_t to)
    {
        // Without this test a missing table would make the update fail and stop the whole plan.
        if (!HasTable("moz_keywords"))
            return 0;
        // OR IGNORE leaves a row that would break the uniqueness rule where it is, and such a row
        // is not in the number of changes read below.
        Statement move(m_db, "UPDATE OR IGNORE moz_keywords SET place_id = ?1 WHERE place_id = ?2");
        if (move.Bind(1, to).Bind(2, from).Step() != SQLITE_DONE)
            return std::nullopt;
        // Firefox counts keywords in foreign_count with triggers that are not in the file.
        const int moved = sqlite3_changes(m_db);
        if (moved > 0 && (!CountPlace(to, moved) || !CountPlace(from, -moved)))
            return std::nullopt;
        return moved;
    }

    // Copies the page annotations of `from` to `to`; an annotation `to` already has wins. The
    // columns are read from the table, which has grown with Firefox's versions.
    bool CopyPageAnnotations(std::int64_t from, std::int64_t to)
    {
        // The id is left out so that each copy gets a new one, and place_id because the new place
        // is filled in instead.
        Statement columns(m_db, "SELECT name FROM pragma_table_info('moz_annos') WHERE name NOT IN ('id', 'place_id')");
        std::string list;
        int status = SQLITE_ROW;
        while ((status = columns.Step()) == SQLITE_ROW) {
            // Each name is quoted, with inner quotes doubled, and led by a comma: columns a and b
            // give `, "a", "b"`, which fits right after place_id in both halves of the statement.
            std::string quoted = "\"";
            for (const char c : columns.Text(0))
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            list += ", " + quoted + "\"";
        }
        if (status != SQLITE_DONE)
            return false;
        if (list.empty())
            return true;  // no such table: nothing to copy
        const std::string sql = "INSERT OR IGNORE INTO moz_annos (place_id" + list + ") SELECT ?1" + list +
                                " FROM moz_annos WHERE place_id = ?2";
        Statement copy(m_db, sql.c_str());
        return copy.Bind(1, to).Bind(2, from).Step() == SQLITE_DONE;
    }

    bool HasTable(const char* name)
    {
        Statement find(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
        return find.Bind(1, std::string_view(name)).Step() == SQLITE_ROW;
    }

    // True means that the statement ran, not that it matched a row.
    bool Exec1(const char* sql, std::int64_t value)
    {
        Statement statement(m_db, sql);
        return statement.Bind(1, value).Step() == SQLITE_DONE;
    }

private:
    sqlite3* m_db;
    Tree& m_tree;
    std::int64_t m_now;
};

// Stops at the first change that fails and leaves undoing the earlier ones to the caller's
// rollback.
bool ApplyChanges(sqlite3* db, Tree& tree, const FixPlan& plan, std::int64_t nowMicros, std::string& error)
{
    Writer writer(db, tree, nowMicros);
    // Filled by the first move, so a plan without moves creates no folder.
    std::optional<std::int64_t> brokenFolder;
    for (const FixChange& change : plan.changes) {
        std::int64_t id = 0;
        // An id that is no number, or is too large for one, becomes 0 and is then refused by the
        // lookup.
        try {
            id = std::stoll(change.bookmarkId);
        } catch (...) {
            id = 0;
        }
        const auto found = tree.items.find(id);
        // The tree already shows the earlier changes of the plan, so this also stops a second
        // change to a bookmark that was deleted or given another URL before.
        if (found == tree.items.end() || found->second.type != kTypeBookmark || found->second.url != change.oldUrl) {
            error = "bookmark " + change.bookmarkId + " is no longer in the database as it was";
            return false;
        }
        bool ok = false;
        switch (change.kind) {
        case FixChangeKind::Delete: ok = writer.Delete(found->second); break;
        case FixChangeKind::Replace: ok = writer.Replace(found->second, change.newUrl); break;
        case FixChangeKind::Move: {
            if (!brokenFolder)
                brokenFolder = writer.Folder(tree.roots.at("unfiled_____"), std::string(kBrokenLinksFolderName));
            // Moves with the same target folder share one subfolder: the first creates it and the
            // rest find it in the tree.
            const std::optional<std::int64_t> subfolder =
                brokenFolder ? writer.Folder(*brokenFolder, change.targetFolder) : std::nullopt;
            ok = subfolder && writer.MoveTo(found->second, *subfolder);
            break;
        }
        }
        if (!ok) {
            error = std::string("cannot change bookmark ") + change.bookmarkId + ": " + sqlite3_errmsg(db);
            return false;
        }
    }
    return true;
}

}  // namespace

// Puts 16 bits of the scheme's hash above the 32-bit hash of the URL's first 1500 characters. For
// scheme "a" the hash 0xF3051F19 is cut to 0x1F19 and adds 0x1F1900000000. With no colon, a
// leading one, or one beyond index 50, only the lower 32 bits are used.
std::uint64_t FirefoxUrlHash(std::string_view url)
{
    constexpr size_t kMaxCharsToHash = 1500;
    constexpr size_t kMaxPrefixLength = 50;
    const std::uint64_t hash = HashText(url.substr(0, kMaxCharsToHash));
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > kMaxPrefixLength)
        return hash;
    const std::uint64_t prefix = HashText(url.substr(0, colon)) & 0xFFFFu;
    return (prefix << 32) + hash;
}

// LoadTree gets everything with a single SELECT, so the list and the fingerprint describe the same
// moment without a transaction around them.
std::optional<FirefoxPlacesRead> ReadFirefoxPlaces(const std::filesystem::path& places, std::string& error)
{
    const Database db = Open(places, false, error);
    if (!db)
        return std::nullopt;
    Tree tree;
    if (!LoadTree(db.get(), tree, error))
        return std::nullopt;
    FirefoxPlacesRead read;
    for (const auto& [guid, name] : kShownRoots)
        if (const auto root = tree.roots.find(guid); root != tree.roots.end())
            ListFolder(tree, root->second, name, read.bookmarks);
    read.fingerprint = tree.fingerprint;
    read.syncSignedIn = tree.synced;
    return read;
}

FirefoxApplyOutcome ApplyFirefoxPlan(const std::filesystem::path& places, const FixPlan& plan,
                                     const std::string& expectedFingerprint, std::int64_t unixNow, std::string& error)
{
    const Database db = Open(places, true, error);
    if (!db)
        return FirefoxApplyOutcome::Failed;
    // IMMEDIATE takes the write lock now: a Firefox that holds the database makes this fail
    // (busy) before anything is read or written.
    if (!Exec(db.get(), "BEGIN IMMEDIATE", error)) {
        error = "the database is in use (" + error + ")";
        return FirefoxApplyOutcome::Failed;
    }
    // Loaded inside the transaction, so no other program can write between the comparison below
    // and the changes.
    Tree tree;
    if (!LoadTree(db.get(), tree, error)) {
        // The rollback gets a string of its own so that it cannot overwrite the message that tells
        // the real cause.
        std::string ignored;
        (void)Exec(db.get(), "ROLLBACK", ignored);
        return FirefoxApplyOutcome::Failed;
    }
    if (tree.fingerprint != expectedFingerprint) {
        std::string ignored;
        (void)Exec(db.get(), "ROLLBACK", ignored);
        error = "the bookmarks changed since they were checked; nothing was written";
        return FirefoxApplyOutcome::Changed;
    }
    // Firefox keeps times in microseconds: 1700000000 seconds become 1700000000000000. The
    // rollback covers a failed COMMIT too, which can leave the transaction open.
    if (!ApplyChanges(db.get(), tree, plan, unixNow * 1000000, error) || !Exec(db.get(), "COMMIT", error)) {
        std::string ignored;
        (void)Exec(db.get(), "ROLLBACK", ignored);
        return FirefoxApplyOutcome::Failed;
    }
    return FirefoxApplyOutcome::Applied;
}

namespace {

// Copies the whole database page by page over what `to` holds. SQLite rolls the target back if the
// copy is finished before it is complete.
bool CopyWithBackupApi(sqlite3* from, sqlite3* to, std::string& error)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (backup == nullptr) {
        error = sqlite3_errmsg(to);
        return false;
    }
    int status = SQLITE_OK;
    // Busy and locked answers are waited out a bounded number of times.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // -1 asks for all pages in one step. The pauses between the tries add up to 5 seconds at
        // most.
        status = sqlite3_backup_step(backup, -1);
        if (status != SQLITE_BUSY && status != SQLITE_LOCKED)
            break;
        sqlite3_sleep(100);
    }
    sqlite3_backup_finish(backup);
    // DONE is the only success; when the tries run out, the status is still busy or locked and
    // ends up here.
    if (status != SQLITE_DONE) {
        error = sqlite3_errstr(status);
        return false;
    }
    // An error met while the backup is being finished is recorded on the target's connection.
    const int finished = sqlite3_errcode(to);
    if (finished != SQLITE_OK) {
        error = sqlite3_errmsg(to);
        return false;
    }
    return true;
}

}  // namespace

// The copy holds the state SQLite sees, including changes that are still in the write-ahead log.
// The target must not exist yet.
bool BackUpSqliteDatabase(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error)
{
    const Database from = Open(source, false, error);
    if (!from)
        return false;
    std::error_code ignored;
    const auto fail = [&] {
        std::filesystem::remove(target, ignored);
        std::filesystem::path journal = target;
        journal += "-journal";
        std::filesystem::remove(journal, ignored);
        return false;
    };
    // Made here, owner only, so that SQLite opens an empty file (a new database) that keeps
    // this mode, and its journal with it: the copy holds the user's whole history.
    {
        // The inner scope closes this descriptor before SQLite opens the file: closing it later
        // would drop the locks that the process holds on the file through SQLite. O_EXCL refuses a
        // file that is already there.
        const FileDescriptor made(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!made.valid()) {
            error = std::error_code(errno, std::generic_category()).message();
            // Returns without fail(), which would delete a file that this call did not make.
            return false;
        }
    }
    sqlite3* raw = nullptr;
    const int status = sqlite3_open_v2(target.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const Database to(raw);
    if (status != SQLITE_OK) {
        error = raw != nullptr ? sqlite3_errmsg(raw) : "out of memory";
        return fail();
    }
    if (!CopyWithBackupApi(from.get(), to.get(), error))
        return fail();
    // The copy keeps no log beside it: fold it into the file so that the file alone is whole.
    if (!Exec(to.get(), "PRAGMA journal_mode=DELETE", error))
        return fail();
    return true;
}

// Tests the structure of the file first and reads the bookmarks only if it is sound. The scope
// closes the first connection before the second one opens.
std::optional<FirefoxPlacesRead> ReadCheckedFirefoxPlaces(const std::filesystem::path& places, std::string& error)
{
    {
        const Database db = Open(places, false, error);
        if (!db)
            return std::nullopt;
        Statement check(db.get(), "PRAGMA integrity_check");
        const int step = check.Step();
        // A sound database answers with the single row "ok"; otherwise the rows describe the
        // damage, and the first one goes into the message.
        if (step != SQLITE_ROW || check.Text(0) != "ok") {
            error = step == SQLITE_ROW ? "integrity check: " + check.Text(0) : std::string(sqlite3_errmsg(db.get()));
            return std::nullopt;
        }
    }
    return ReadFirefoxPlaces(places, error);
}

// Opens the backup read-only and the profile's database for writing. The latter must already
// exist, since Open creates nothing.
bool RestoreSqliteDatabase(const std::filesystem::path& backup, const std::filesystem::path& places, std::string& error)
{
    const Database from = Open(backup, false, error);
    if (!from)
        return false;
    const Database to = Open(places, true, error);
    if (!to)
        return false;
    return CopyWithBackupApi(from.get(), to.get(), error);
}

}  // namespace zarvel
