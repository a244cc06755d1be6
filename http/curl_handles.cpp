#include "http/curl_handles.h"

namespace zarvel {

bool EnsureCurlReady() noexcept
{
    // A function-local static is initialised exactly once, even when several threads get
    // here at the same time. The library stays initialised until the process ends.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

}  // namespace zarvel
