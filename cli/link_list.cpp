/*
 * Collects URLs as numbered rows and remembers the first row of each host. Text and bookmark links
 * pass through Add, which drops repeats; crawl rows go straight to Append.
 */
#include "cli/link_list.h"

#include "net/url_text.h"
#include "platform/text.h"

namespace zarvel::cli {

void LinkList::AddTextLink(const std::string& url)
{
    if (!url.empty())
        Add(url);
}

void LinkList::OnAddLink(const BookmarkEntry* entry)
{
    if (entry != nullptr && StartsWithIgnoreAsciiCase(entry->url, "http"))
        Add(entry->url);
}

void LinkList::AddCrawlRow(const std::string& url)
{
    // The insert's result is ignored on purpose: a repeat still gets its row.
    m_folded.insert(AsciiLowerCopy(url));
    Append(url);
}

void LinkList::Add(const std::string& url)
{
    if (!m_folded.insert(AsciiLowerCopy(url)).second)
        return;
    Append(url);
}

void LinkList::Append(const std::string& url)
{
    const int row = Count();
    m_urls.push_back(url);
    std::string key = SameHostKey(url);
    if (!key.empty())
        m_firstRowOfHost.try_emplace(key, row);
    // Pushed even when empty, so that m_hostKeys stays in step with m_urls.
    m_hostKeys.push_back(std::move(key));
}

int LinkList::FirstEarlierRowOfHost(int row) const
{
    const std::string& key = m_hostKeys[static_cast<size_t>(row)];
    if (key.empty())
        return -1;
    const auto found = m_firstRowOfHost.find(key);
    // With one host on rows 2 and 5, row 5 gives 2 and row 2 gives -1.
    return found != m_firstRowOfHost.end() && found->second < row ? found->second : -1;
}

}  // namespace zarvel::cli
