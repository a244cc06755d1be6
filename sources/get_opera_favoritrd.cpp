/*
 * Imports the blocks of the first bookmark file that exists at one of the known Opera locations.
 * GetFavorites has GetBookmarkCopy fill a private copy, reads that copy line by line, and sends an
 * entry on as soon as its block is complete. Lines outside a block are skipped, and the target may
 * be null.
 */
#include "sources/get_opera_favoritrd.h"

#include <string>
#include <system_error>

#include "platform/code_page.h"
#include "platform/text.h"
#include "sources/bookmark_line_reader.h"
#include "sources/bookmark_text_rules.h"
#include "sources/browser_locations.h"

namespace zarvel {

bool CGetOperaFavoritrd::GetBookmarkCopy(PrivateFileCopy& copy) const
{
    copy = PrivateFileCopy();
    for (const std::filesystem::path& file : OperaBookmarkFiles()) {
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) {
            copy = PrivateFileCopy::Make(file);
            // The first regular file decides: later locations are not tried, even when the copy
            // came out empty.
            return true;
        }
    }
    return false;
}

bool CGetOperaFavoritrd::GetFavorites(AddLinkTarget* target)
{
    PrivateFileCopy copy;
    if (!GetBookmarkCopy(copy) || copy.empty())
        return false;
    BookmarkLineReader reader(copy.path());
    if (!reader.is_open())
        return false;

    BookmarkEntry entry;
    std::string line;
    while (reader.ReadLine(line)) {
        TrimLeftChars(line, kBookmarkBlanks);
        TrimRightChars(line, kBookmarkBlanks);
        if (!EqualsIgnoreAsciiCase(line, "#URL"))
            continue;
        // One block: it ends with its second NAME= or URL= line, wherever that stands, or
        // with the file.
        int found = 0;
        // The entry is reused for each block; without this a title or address from the block
        // before could stay in it.
        entry.Clear();
        entry.source = "Opera";
        while (reader.ReadLine(line)) {
            TrimLeftChars(line, kBookmarkBlanks);
            TrimRightChars(line, kBookmarkBlanks);
            if (StartsWithIgnoreAsciiCase(line, "NAME=")) {
                // The marker is five characters long: "NAME=News" gives the title "News".
                entry.title = line.substr(5);
                Utf8ToAnsi(entry.title);
                ++found;
            } else if (StartsWithIgnoreAsciiCase(line, "URL=")) {
                entry.url = line.substr(4);
                Utf8ToAnsi(entry.url);
                ++found;
            }
            if (found == 2) {
                if (target != nullptr)
                    target->OnAddLink(&entry);
                break;
            }
        }
    }
    return true;
}

}  // namespace zarvel
