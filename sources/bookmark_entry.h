#pragma once
// One link handed from an importer to the results table, and the receiver of such links.

#include <string>

namespace zarvel {

struct BookmarkEntry {
    std::string title;   // goes to the Title cell
    std::string url;     // goes to the Url cell
    // "IE", "firefox", "Opera", "Chrome" for the import menu's readers; "<browser>/<folders>" for a
    // Chromium-family profile; the folder path for a bookmark file; empty for other file and
    // page imports.
    std::string source;
    std::string folder;  // favorites sub-folder that holds an IE shortcut; shown nowhere

    void Clear()
    {
        title.clear();
        url.clear();
        source.clear();
        folder.clear();
    }
};

// The receiver of imported links: the main window's add-link operation. A call returns only
// after the link has been added or dropped; the receiver keeps no reference to the entry.
class AddLinkTarget {
public:
    virtual ~AddLinkTarget() = default;
    // A null entry is ignored.
    virtual void OnAddLink(const BookmarkEntry* entry) = 0;
};

}  // namespace zarvel
