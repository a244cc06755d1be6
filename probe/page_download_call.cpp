/*
 * Forwards a page download to DownloadPageWithin with default-constructed limits and hands its
 * result back unchanged.
 */
#include "probe/check_url.h"
#include "http/page_download.h"

namespace zarvel {

bool CCheckUrl::DownloadPage(std::optional<std::string_view> url, std::string& body, const CancelFlag* cancel,
                             std::string* contentType)
{
    return DownloadPageWithin(url, body, cancel, PageDownloadLimits{}, contentType);
}

}  // namespace zarvel
