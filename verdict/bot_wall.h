#pragma once
// Tells a bot wall (Cloudflare, DDoS-Guard, Akamai and the like answering a program with
// 403, 429 or 503 where a browser gets the page) from a real refusal. Only evidence in the
// answer counts: a header that such a service sets, or a challenge page's marker in the first
// bytes of the body. A look-alike (a header of another name, a marker in a 200 page) is not
// evidence.

#include <optional>
#include <string>
#include <string_view>

namespace zarvel {

struct BotWallFinding {
    std::string service;   // "Cloudflare", "DDoS-Guard", ...
    std::string evidence;  // what showed it: "cf-ray header", "challenge page", ...
};

[[nodiscard]] std::optional<BotWallFinding> FindBotWall(int code, std::string_view rawHeaders,
                                                        std::string_view bodyStart);

// The value of the first header line of that name (ASCII case ignored), blanks trimmed.
[[nodiscard]] std::optional<std::string> RawHeaderValue(std::string_view rawHeaders, std::string_view name);

}  // namespace zarvel
