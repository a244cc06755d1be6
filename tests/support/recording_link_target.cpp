/*
 * Keeps a copy of each entry it is handed, counts null calls apart, and derives its filtered views
 * from that raw list on demand, leaving the list unchanged.
 */
#include "support/recording_link_target.h"

#include <algorithm>

#include "platform/text.h"

namespace zarvel::testing {

void RecordingLinkTarget::OnAddLink(const BookmarkEntry* entry)
{
    if (entry == nullptr) {
        ++nullCalls;
        return;
    }
    entries.push_back(*entry);
}

std::vector<BookmarkEntry> RecordingLinkTarget::Accepted() const
{
    std::vector<BookmarkEntry> kept;
    for (const BookmarkEntry& entry : entries) {
        if (!StartsWithIgnoreAsciiCase(entry.url, "http"))
            continue;
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const BookmarkEntry& other) {
            return EqualsIgnoreAsciiCase(other.url, entry.url);
        });
        if (!known)
            kept.push_back(entry);
    }
    return kept;
}

std::vector<std::string> RecordingLinkTarget::Urls() const
{
    std::vector<std::string> urls;
    for (const BookmarkEntry& entry : entries)
        urls.push_back(entry.url);
    return urls;
}

}  // namespace zarvel::testing
