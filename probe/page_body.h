#pragma once
// The body of a page the status probe reads for a caller that wants it (a whole-site check
// reads each page of the site with the same request that checks it, so no page is fetched
// twice). Only a 200 answer's body is read.

#include <cstddef>
#include <string>

namespace zarvel {

struct PageBody {
    std::size_t maxBytes = 0;  // read at most this much (after content decoding); 0 reads nothing
    bool onlyHtml = true;      // a body whose Content-Type names no HTML is not read
    std::string bytes;         // the body, content coding undone
    std::string contentType;   // the answer's Content-Type value
    bool read = false;         // a 200 answer came and its body was read
    bool cut = false;          // the page went on beyond maxBytes, or stalled: `bytes` holds its start
};

}  // namespace zarvel
