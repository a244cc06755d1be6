/*
 * Turns a numeric HTTP status code into its English reason phrase from a constant table. The code
 * is written as decimal text and compared with the rows in turn until one matches, so a lookup
 * changes no state and needs no earlier call. A code without a row gives the empty string.
 */
#include <array>
#include <string>
#include <string_view>

#include "probe/check_url.h"

namespace zarvel {

namespace {

// Both views point at string literals, which live as long as the program, so a row owns nothing.
struct ReasonPhrase {
    std::string_view code;
    std::string_view phrase;
};

// Looked up in this order; codes without an entry (402, 415, 417, ...) have no phrase.
constexpr std::array<ReasonPhrase, 38> kReasonPhrases{{
    {"100", "Continue"},
    {"101", "Switching Protocols"},
    {"200", "OK"},
    {"201", "Created"},
    {"202", "Accepted"},
    {"203", "Non-Authoritative Information"},
    {"204", "No Content"},
    {"205", "Reset Content"},
    {"206", "Partial Content"},
    {"300", "Multiple Choices"},
    {"301", "Moved Permanently"},
    {"302", "Found"},
    {"303", "See Other"},
    {"304", "Not Modified"},
    {"305", "Use Proxy"},
    {"307", "Temporary Redirect"},
    {"308", "Permanent Redirect"},
    {"400", "Bad Request"},
    {"401", "Unauthorized"},
    {"403", "Forbidden"},
    {"404", "Not Found"},
    {"405", "Method Not Allowed"},
    {"406", "Not Acceptable"},
    {"407", "Proxy Authentication Required"},
    {"408", "Request Timeout"},
    {"409", "Conflict"},
    {"410", "Gone"},
    {"411", "Length Required"},
    {"412", "Precondition Failed"},
    {"413", "Request Entity Too Large"},
    {"414", "Request URI Too Long"},
    {"416", "Requested Range Not Satisfiable"},
    {"500", "Internal Server Error"},
    {"501", "Not Implemented"},
    {"502", "Bad Gateway"},
    {"503", "Service Unavailable"},
    {"504", "Gateway Timeout"},
    {"505", "HTTP Version Not Supported"},
}};

}  // namespace

std::string CCheckUrl::GetReasonPhrase(int code)
{
    // The rows hold their codes as text, so the number is converted once, before the search: 404
    // becomes "404" and finds "Not Found", while -1 becomes "-1" and finds nothing.
    const std::string text = std::to_string(code);
    for (const ReasonPhrase& entry : kReasonPhrases) {
        if (entry.code == text)
            return std::string(entry.phrase);
    }
    return {};
}

}  // namespace zarvel
