#pragma once
// What the status probe saw besides the code and the redirect target. The check run reads it
// after the probe: to hold back a host that asks for a pause (Retry-After) and to explain why
// a link failed. Plain data; empty fields mean "not seen".

#include <string>

#include "http/transfer_failure.h"

namespace zarvel {

struct StatusEvidence {
    // The answer's status line and header lines as received, each ending in CR LF; empty when
    // no answer came. Bounded by the client's header limit.
    std::string rawHeaders;
    // Why no answer came (code -1): libcurl's result and the certificate check.
    TransferFailureReport failure;
    // The server sent bytes, but no HTTP status line (the code is then the unreadable 404).
    bool notHttp = false;
    // The first bytes of the body, read only for answers that a bot wall gives (403, 429,
    // 503, 999), where a challenge page shows itself.
    std::string bodyStart;
    // The Location of a redirect answer as the server wrote it (control bytes escaped); the
    // answer's `redirect` is this made absolute by the table's own rule. A reader that follows
    // redirects (the crawl) resolves this one itself, as a browser does.
    std::string location;

    // Dead pages that still answer 200: set readPage before the probe, and the start of a 200
    // answer's page (text only, not compressed) comes back in pageStart with its Content-Type.
    bool readPage = false;
    std::string pageStart;
    std::string contentType;
};

}  // namespace zarvel
