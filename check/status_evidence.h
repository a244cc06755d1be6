#pragma once
// What the status probe saw besides the code and the redirect target. The check run reads it
// after the probe: to hold back a host that asks for a pause (Retry-After) and to explain why
// a link failed. Plain data; empty fields mean "not seen".

#include <string>

namespace zarvel {

struct StatusEvidence {
    // The answer's status line and header lines as received, each ending in CR LF; empty when
    // no answer came. Bounded by the client's header limit.
    std::string rawHeaders;
};

}  // namespace zarvel
