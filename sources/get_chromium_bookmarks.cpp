/*
 * Walks the parsed bookmark tree depth first and sends one entry for each "url" node, with folder
 * names joined into a path on the way down. One entry object serves the whole walk, so what the
 * receiver is pointed at changes with the next bookmark.
 */
#include "sources/get_chromium_bookmarks.h"

#include "platform/json_value.h"

namespace zarvel {

namespace {

void SendFolder(const JsonValue& folder, const std::string& path, const std::string& browserName,
                AddLinkTarget* target, BookmarkEntry& entry)
{
    const JsonValue* children = folder.Find("children");
    // A node without children ends the recursion here.
    if (children == nullptr)
        return;
    for (const JsonValue& child : children->elements()) {
        const std::string type = child.StringMember("type");
        const std::string name = child.StringMember("name");
        if (type == "folder") {
            // Path "Bookmarks bar" with child "News" gives "Bookmarks bar/News"; an empty path
            // takes the name alone, which avoids a leading slash.
            SendFolder(child, path.empty() ? name : path + "/" + name, browserName, target, entry);
        } else if (type == "url") {
            entry.Clear();
            entry.title = name;
            entry.url = child.StringMember("url");
            entry.source = CGetChromiumBookmarks::SourceText(browserName, path);
            if (target != nullptr)
                target->OnAddLink(&entry);
        }
    }
}

}  // namespace

std::string CGetChromiumBookmarks::SourceText(const std::string& browserName, const std::string& folderPath)
{
    return folderPath.empty() ? browserName : browserName + "/" + folderPath;
}

bool CGetChromiumBookmarks::GetFavorites(AddLinkTarget* target)
{
    const std::optional<JsonValue> document = LoadJsonFile(m_profile.bookmarksFile, kChromiumBookmarksByteLimit);
    const JsonValue* roots = document ? document->Find("roots") : nullptr;
    // An unloadable document and one without a "roots" object both end here, before anything is
    // sent.
    if (roots == nullptr || !roots->IsObject())
        return false;
    BookmarkEntry entry;
    // bookmark_bar, other, synced and whatever a browser adds, in the file's order; each root
    // is named as the browser shows it ("Bookmarks bar"), else by its key.
    for (const auto& [key, root] : roots->members()) {
        // Members of "roots" that are plain values hold no folder tree.
        if (!root.IsObject())
            continue;
        std::string name = root.StringMember("name");
        SendFolder(root, name.empty() ? key : name, m_profile.install.browserName, target, entry);
    }
    return true;
}

}  // namespace zarvel
