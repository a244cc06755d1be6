#include "sources/bookmark_stores.h"

#include <memory>
#include <optional>
#include <system_error>

#include "platform/text.h"
#include "sources/bookmark_commands.h"
#include "sources/browser_locations.h"
#include "sources/chromium_profiles.h"
#include "sources/get_chromium_bookmarks.h"
#include "sources/get_firefox_favorites.h"

namespace zarvel {

namespace {

// Passes links on and counts the web links among them.
class CountingTarget final : public AddLinkTarget {
public:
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
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

int ClassicCommandOf(const std::string& name)
{
    const std::string lower = AsciiLowerCopy(name);
    if (lower == "ie")
        return kImportIeFavoritesCommand;
    if (lower == "firefox")
        return kImportFirefoxFavoritesCommand;
    if (lower == "opera")
        return kImportOperaFavoritesCommand;
    if (lower == "chrome")
        return kImportChromeFavoritesCommand;
    return 0;
}

// Where a classic reader looks, and whether it finds a store there.
void LookUpClassicStore(int commandId, BookmarkRead& read)
{
    bool found = false;
    switch (commandId) {
    case kImportIeFavoritesCommand: {
        const std::filesystem::path folder = WineFavoritesFolder();
        std::error_code error;
        read.searched.push_back(folder);
        found = !folder.empty() && std::filesystem::is_directory(folder, error);
        break;
    }
    case kImportFirefoxFavoritesCommand:
        for (const std::filesystem::path& folder : FirefoxFolders())
            read.searched.push_back(folder / "profiles.ini");
        found = !CGetFirefoxFavorites().GetProfileDatabases().empty();
        break;
    case kImportOperaFavoritesCommand:
        for (const std::filesystem::path& file : OperaBookmarkFiles()) {
            read.searched.push_back(file);
            found = found || IsFile(file);
        }
        break;
    case kImportChromeFavoritesCommand:
        for (const std::filesystem::path& file : ChromeBookmarkFiles()) {
            read.searched.push_back(file);
            found = found || IsFile(file);
        }
        break;
    default:
        break;
    }
    read.outcome = found ? BookmarkReadOutcome::Read : BookmarkReadOutcome::NotFound;
}

void ReadChromiumStore(const std::string& selector, CountingTarget& target, BookmarkRead& read)
{
    const std::string browser = AsciiLowerCopy(selector.substr(0, selector.find(':')));
    for (const ChromiumInstall& install : ChromiumInstalls())
        if (browser == install.key || browser == install.Selector())
            read.searched.push_back(install.userDataFolder);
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

bool IsKnownBookmarkSelector(const std::string& selector)
{
    if (ClassicCommandOf(selector) != 0 || AsciiLowerCopy(selector) == "list")
        return true;
    bool known = false;
    (void)FindChromiumProfileBySelector(selector, known);
    return known;
}

BookmarkRead ReadBookmarkStore(const std::string& selector, AddLinkTarget& target)
{
    BookmarkRead read;
    CountingTarget counting(target);
    if (const int commandId = ClassicCommandOf(selector)) {
        LookUpClassicStore(commandId, read);
        read.storeName = AsciiLowerCopy(selector);
        if (read.outcome == BookmarkReadOutcome::Read) {
            const std::unique_ptr<CFavorites> reader = CreateBookmarkReader(commandId);
            (void)reader->GetFavorites(&counting);
            read.webLinks = counting.WebLinks();
            return read;
        }
        // Opera has been built on Chromium since 2013: without the old bookmark file, the
        // current Opera's bookmarks are read.
        if (commandId != kImportOperaFavoritesCommand)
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
