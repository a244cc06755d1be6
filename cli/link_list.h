#pragma once
// The links zarvel-check checks, in the order they came: the URLs only (the output needs no
// more), with the lookups the check run uses. A link already in the list, in any ASCII
// letter case, is not added again.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sources/bookmark_entry.h"

namespace zarvel::cli {

class LinkList final : public AddLinkTarget {
public:
    // A link typed or read from text: any text that is not empty.
    void AddTextLink(const std::string& url);
    // The import hand-off: only texts that start with "http" (ASCII case ignored).
    void OnAddLink(const BookmarkEntry* entry) override;
    // A link of a crawl's row, added as it is: the crawl has its own rule for links it knows.
    void AddCrawlRow(const std::string& url);

    [[nodiscard]] int Count() const noexcept { return static_cast<int>(m_urls.size()); }
    [[nodiscard]] const std::string& Url(int row) const { return m_urls[static_cast<size_t>(row)]; }
    // The first row before `row` whose URL has the same host key, or -1.
    [[nodiscard]] int FirstEarlierRowOfHost(int row) const;

private:
    void Add(const std::string& url);
    void Append(const std::string& url);

    std::vector<std::string> m_urls;
    std::unordered_set<std::string> m_folded;             // every URL, ASCII letters in lower case
    std::unordered_map<std::string, int> m_firstRowOfHost;  // host key → its first row
    std::vector<std::string> m_hostKeys;                  // per row, for FirstEarlierRowOfHost
};

}  // namespace zarvel::cli
