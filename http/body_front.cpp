/*
 * Fills a buffer of the wanted size by repeated reads, since one may bring less, and cuts it to
 * what came.
 */
#include "http/body_front.h"

namespace zarvel {

std::string ReadBodyFront(W3Client& client, std::size_t byteLimit)
{
    std::string body(byteLimit, '\0');
    std::size_t filled = 0;
    while (filled < body.size()) {
        const std::size_t count = client.ReadBody(body.data() + filled, body.size() - filled);
        if (count == 0)
            break;
        filled += count;
    }
    body.resize(filled);
    return body;
}

}  // namespace zarvel
