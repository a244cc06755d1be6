#pragma once
// Owning handles for the libcurl objects the HTTP client uses, and the one-time set-up of
// the library.

#include <curl/curl.h>

#include <memory>

namespace zarvel {

struct CurlMultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct CurlEasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct CurlTextDeleter {
    void operator()(char* text) const noexcept { curl_free(text); }
};

using CurlMultiHandle = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlUrlHandle = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// Initialises libcurl once per process (thread-safe); true when the library is usable.
[[nodiscard]] bool EnsureCurlReady() noexcept;

}  // namespace zarvel
