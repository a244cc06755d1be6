#pragma once
// The page download of the web-page import (CCheckUrl::DownloadPage) with its limits made
// explicit, so that they can be chosen per call.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/request_options.h"
#include "net/probe_limits.h"
#include "platform/cancel_flag.h"

namespace zarvel {

struct PageDownloadLimits {
    // Redirect answers followed by hand after the HTTP client handed them back; one more
    // makes the download fail.
    int maxRedirectExchanges = limits::kPageMaxRedirectExchanges;
    // The whole download; a page still arriving then is given up.
    std::chrono::milliseconds total = limits::kPageDownloadTotal;
    // The body as sent, and once decoded; a larger page is given up.
    std::size_t maxBytes = limits::kPageMaxBytes;
};

// CCheckUrl::DownloadPage with these limits. A page given up for a limit, or a raised cancel
// flag, ends with false and an empty body. `contentType`, when given, receives the final
// answer's Content-Type value (empty when it had none or the download failed). `request`, when
// given, goes with every exchange; each redirect hop is judged against its scope on its own.
[[nodiscard]] bool DownloadPageWithin(std::optional<std::string_view> url, std::string& body,
                                      const CancelFlag* cancel, const PageDownloadLimits& pageLimits,
                                      std::string* contentType = nullptr,
                                      std::shared_ptr<const RequestOptions> request = nullptr);

}  // namespace zarvel
