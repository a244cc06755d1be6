#include "sources/get_ie_favorites.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "sources/browser_locations.h"
#include "sources/ini_text.h"

namespace zarvel {

namespace {

constexpr unsigned kDosHidden = 0x2;
constexpr unsigned kDosSystem = 0x4;

using FolderIdentity = std::pair<dev_t, ino_t>;

// Hidden on this system means a name that starts with a dot, which is also how Wine shows
// files to Windows programs; Wine keeps an explicitly set hidden or system attribute in the
// extended attribute "user.DOSATTRIB" as a hexadecimal text, which counts as well.
bool IsHiddenOrSystem(const std::filesystem::path& path, const std::string& name)
{
    if (!name.empty() && name.front() == '.')
        return true;
    std::string value(64, '\0');
    const ssize_t size = ::getxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size() - 1);
    if (size < 3)
        return false;
    value.resize(static_cast<size_t>(size));
    if (value[0] != '0' || (value[1] != 'x' && value[1] != 'X'))
        return false;
    const unsigned long attributes = std::strtoul(value.c_str() + 2, nullptr, 16);
    return (attributes & (kDosHidden | kDosSystem)) != 0;
}

void Scan(const std::filesystem::path& folder, const std::optional<std::string>& subFolderName,
          AddLinkTarget* target, std::set<FolderIdentity>& visited)
{
    if (folder.empty())
        return;
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode))
        return;
    // A folder reached twice (through a symbolic link) is scanned once, so a link that points
    // back up the tree cannot make the scan run forever.
    if (!visited.insert({folderStatus.st_dev, folderStatus.st_ino}).second)
        return;

    std::error_code error;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (names.empty())
        return;
    // The file system hands entries out in no useful order; name order makes imports repeatable.
    std::sort(names.begin(), names.end());

    BookmarkEntry entry;
    for (const std::string& name : names) {
        const std::filesystem::path path = folder / name;
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            continue;  // a dangling link or an entry that went away
        if (S_ISDIR(status.st_mode)) {
            Scan(path, name, target, visited);
            continue;
        }
        // Anything that is not an ordinary file (FIFO, socket, device) counts as a system file.
        if (!S_ISREG(status.st_mode) || IsHiddenOrSystem(path, name))
            continue;
        if (name.size() <= 4 || !EndsWithIgnoreAsciiCase(name, ".url"))
            continue;
        const std::optional<std::string> url = IniText::Load(path).GetString("InternetShortcut", "URL");
        if (!url || url->empty() || !StartsWithIgnoreAsciiCase(*url, "http"))
            continue;

        entry.Clear();
        entry.source = "IE";
        if (subFolderName)
            entry.folder = LocalTextToUtf8(*subFolderName);
        entry.title = LocalTextToUtf8(name.substr(0, name.rfind('.')));
        entry.url = LocalTextToUtf8(*url);
        if (target != nullptr)
            target->OnAddLink(&entry);
    }
}

}  // namespace

std::filesystem::path CGetIEFavorites::GetFavoritesFolder() const
{
    std::filesystem::path folder = WineFavoritesFolder();
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
        return {};
    return folder;
}

void CGetIEFavorites::ScanFolder(const std::filesystem::path& folder, const std::optional<std::string>& subFolderName,
                                 AddLinkTarget* target) const
{
    std::set<FolderIdentity> visited;
    Scan(folder, subFolderName, target, visited);
}

bool CGetIEFavorites::GetFavorites(AddLinkTarget* target)
{
    const std::filesystem::path folder = GetFavoritesFolder();
    if (folder.empty())
        return false;
    ScanFolder(folder, std::nullopt, target);
    return true;
}

}  // namespace zarvel
