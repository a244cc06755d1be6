/*
 * Finds and reads the bookmark store that a selector names. A selector is first matched against
 * the registry rows, whose locate function records the places searched and decides whether the
 * row's reader is run; a selector without a row, or a missing store whose row allows it, goes on
 * to the Chromium profile table. Links pass through a counting target on their way to the
 * caller's, and one BookmarkRead collects places, outcome, name and count along the whole path.
 */
#include "sources/bookmark_stores.h"

#include <memory>
#include <optional>
#include <system_error>

#include "platform/text.h"
#include "sources/browser_locations.h"
#include "sources/chromium_profiles.h"
#include "sources/get_chromium_bookmarks.h"
#include "sources/get_firefox_favorites.h"
#include "sources/get_google_favorites.h"
#include "sources/get_ie_favorites.h"
#include "sources/get_opera_favoritrd.h"

namespace zarvel {

namespace {

// Passes links on and counts the web links among them.
class CountingTarget final : public AddLinkTarget {
public:
    // Keeps only a reference, so the next target must outlive this object.
    explicit CountingTarget(AddLinkTarget& next) : m_next(next) {}
    void OnAddLink(const BookmarkEntry* entry) override
    {
        if (entry != nullptr && StartsWithIgnoreAsciiCase(entry->url, "http"))
            ++m_webLinks;
        m_next.OnAddLink(entry);
    }
    [[nodiscard]] int WebLinks() const noexcept { return m_webLinks; }

private:
    AddLinkTarget& m_next;
    int m_webLinks = 0;
};

bool IsFile(const std::filesystem::path& path)
{
    // The error_code overload keeps an unreadable or missing path from throwing; it simply counts
    // as no file.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

void LocateFiles(const std::vector<std::filesystem::path>& files, BookmarkRead& read)
{
    bool found = false;
    // The loop goes on after a hit so that `searched` lists every candidate; only the file test is
    // skipped from then on.
    for (const std::filesystem::path& file : files) {
        read.searched.push_back(file);
        found = found || IsFile(file);
    }
    read.outcome = found ? BookmarkReadOutcome::Read : BookmarkReadOutcome::NotFound;
}

// The user-data folders of every install of the selector's browser.
void AddChromiumFolders(const std::string& selector, BookmarkRead& read)
{
    // Without a colon, find gives npos and the whole selector is the browser name. "brave:Default"
    // gives "brave", which matches every packaging of Brave, while "brave-snap" matches the snap
    // alone.
    const std::string browser = AsciiLowerCopy(selector.substr(0, selector.find(':')));
    for (const ChromiumInstall& install : ChromiumInstalls())
        if (browser == install.key || browser == install.Selector())
            read.searched.push_back(install.userDataFolder);
}

// Adds to `read` instead of starting afresh, so places recorded by an earlier locate step stay in
// front of the Chromium folders. The store name is replaced only when a profile is found.
void ReadChromiumStore(const std::string& selector, CountingTarget& target, BookmarkRead& read)
{
    AddChromiumFolders(selector, read);
    bool known = false;
    const std::optional<ChromiumProfile> profile = FindChromiumProfileBySelector(selector, known);
    if (!profile) {
        read.outcome = BookmarkReadOutcome::NotFound;
        return;
    }
    read.storeName = profile->MenuText();
    CGetChromiumBookmarks reader(*profile);
    read.outcome = reader.GetFavorites(&target) ? BookmarkReadOutcome::Read : BookmarkReadOutcome::Unreadable;
}

}  // namespace

namespace store_rows {

// The folder is recorded even when it is empty, which happens when the home folder or the user
// name is unknown.
void LocateIe(const std::string&, BookmarkRead& read)
{
    const std::filesystem::path folder = WineFavoritesFolder();
    std::error_code error;
    read.searched.push_back(folder);
    const bool found = !folder.empty() && std::filesystem::is_directory(folder, error);
    read.outcome = found ? BookmarkReadOutcome::Read : BookmarkReadOutcome::NotFound;
}

// The places listed are the profiles.ini files, but the outcome depends on whether the reader
// finds a profile database through them.
void LocateFirefox(const std::string&, BookmarkRead& read)
{
    for (const std::filesystem::path& folder : FirefoxFolders())
        read.searched.push_back(folder / "profiles.ini");
    const bool found = !CGetFirefoxFavorites().GetProfileDatabases().empty();
    read.outcome = found ? BookmarkReadOutcome::Read : BookmarkReadOutcome::NotFound;
}

void LocateOpera(const std::string&, BookmarkRead& read)
{
    LocateFiles(OperaBookmarkFiles(), read);
}

void LocateChrome(const std::string&, BookmarkRead& read)
{
    LocateFiles(ChromeBookmarkFiles(), read);
}

void LocateChromium(const std::string& selector, BookmarkRead& read)
{
    AddChromiumFolders(selector, read);
    bool known = false;
    read.outcome = FindChromiumProfileBySelector(selector, known) ? BookmarkReadOutcome::Read
                                                                  : BookmarkReadOutcome::NotFound;
}

std::unique_ptr<CFavorites> NewIeReader()
{
    return std::make_unique<CGetIEFavorites>();
}

std::unique_ptr<CFavorites> NewFirefoxReader()
{
    return std::make_unique<CGetFirefoxFavorites>();
}

std::unique_ptr<CFavorites> NewOperaReader()
{
    return std::make_unique<CGetOperaFavoritrd>();
}

std::unique_ptr<CFavorites> NewChromeReader()
{
    return std::make_unique<CGetGoogleFavorites>();
}

}  // namespace store_rows

// Rows with an empty selector are skipped, so an empty argument cannot pick the Chromium family
// row, which has no reader to call.
const BookmarkStore* FindBookmarkStore(std::string_view selector)
{
    for (const BookmarkStore& store : kBookmarkStores)
        if (!store.selector.empty() && EqualsIgnoreAsciiCase(store.selector, selector))
            return &store;
    return nullptr;
}

// Id 0 marks a row without a command, so it must not match as an id.
const BookmarkStore* BookmarkStoreOfCommand(int commandId)
{
    for (const BookmarkStore& store : kBookmarkStores)
        if (commandId != 0 && store.commandId == commandId)
            return &store;
    return nullptr;
}

// Each kind has its row in the table; the last row is returned only for a value outside the enum,
// since a reference cannot be null.
const BookmarkStore& BookmarkStoreOf(BookmarkStoreKind kind)
{
    for (const BookmarkStore& store : kBookmarkStores)
        if (store.kind == kind)
            return store;
    return kBookmarkStores.back();
}

// Only the `known` flag counts here: a known browser passes even when the profile named after the
// colon does not exist.
bool IsKnownBookmarkSelector(const std::string& selector)
{
    if (FindBookmarkStore(selector) != nullptr || AsciiLowerCopy(selector) == "list")
        return true;
    bool known = false;
    (void)FindChromiumProfileBySelector(selector, known);
    return known;
}

// A registry row is tried first, so "chrome" uses the row's own reader, while "chrome:Profile 2"
// matches no row and goes to the Chromium profiles.
BookmarkRead ReadBookmarkStore(const std::string& selector, AddLinkTarget& target)
{
    BookmarkRead read;
    CountingTarget counting(target);
    if (const BookmarkStore* store = FindBookmarkStore(selector)) {
        store->locate(selector, read);
        read.storeName = AsciiLowerCopy(selector);
        if (read.outcome == BookmarkReadOutcome::Read) {
            (void)store->newReader()->GetFavorites(&counting);
            read.webLinks = counting.WebLinks();
            return read;
        }
        // For "opera" without its old files the search goes on: `searched` then holds the two .adr
        // files followed by the user-data folders of Opera's installs. No reader has run by this
        // point, so the link count still starts at zero.
        if (!store->chromiumWhenMissing)
            return read;
    }
    ReadChromiumStore(selector, counting, read);
    read.webLinks = counting.WebLinks();
    return read;
}

std::vector<std::string> BookmarkStoreListLines()
{
    std::vector<std::string> lines;
    for (const ChromiumProfile& profile : FindAllChromiumProfiles())
        lines.push_back(profile.Selector() + "\t" + profile.MenuText());
    return lines;
}

}  // namespace zarvel
