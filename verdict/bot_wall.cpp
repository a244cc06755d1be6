/*
 * Decides whether an HTTP answer came from a protection service rather than from the site itself,
 * and names the service and the evidence. FindBotWall first settles by status code, then tries the
 * header table through RawHeaderValue and ValueMatches, and searches the body for challenge
 * markers only when no header rule fits. The first hit ends the search, so the order within the
 * two tables decides what is reported when several entries match. No state is kept between calls,
 * and a finding owns its strings.
 */
#include "verdict/bot_wall.h"

#include <array>

#include "platform/text.h"

namespace zarvel {

namespace {

std::string_view TrimBlanks(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

struct HeaderRule {
    std::string_view name;
    std::string_view valuePrefix;  // empty: any non-empty value
    std::string_view service;
    std::string_view evidence;
};

// Headers that only the service itself sets. Server values are compared whole or by a
// prefix that ends at a separator, so "notcloudflare" does not pass for "cloudflare".
constexpr std::array kHeaderRules{
    HeaderRule{"cf-ray", "", "Cloudflare", "cf-ray header"},
    HeaderRule{"cf-mitigated", "challenge", "Cloudflare", "cf-mitigated: challenge"},
    HeaderRule{"server", "cloudflare", "Cloudflare", "server: cloudflare"},
    HeaderRule{"server", "ddos-guard", "DDoS-Guard", "server: ddos-guard"},
    HeaderRule{"server", "akamaighost", "Akamai", "server: AkamaiGHost"},
    HeaderRule{"x-datadome", "", "DataDome", "x-datadome header"},
    HeaderRule{"x-sucuri-id", "", "Sucuri", "x-sucuri-id header"},
    HeaderRule{"x-iinfo", "", "Imperva", "x-iinfo header"},
    HeaderRule{"x-amzn-waf-action", "", "AWS WAF", "x-amzn-waf-action header"},
};

struct BodyMarker {
    std::string_view marker;
    std::string_view service;
};

constexpr std::array kBodyMarkers{
    BodyMarker{"/cdn-cgi/challenge-platform/", "Cloudflare"},
    BodyMarker{"cf-browser-verification", "Cloudflare"},
    BodyMarker{"window._cf_chl_opt", "Cloudflare"},
    BodyMarker{"<title>Just a moment...</title>", "Cloudflare"},
    BodyMarker{"check.ddos-guard.net", "DDoS-Guard"},
    BodyMarker{"ddos-guard.net/js", "DDoS-Guard"},
    BodyMarker{"_Incapsula_Resource", "Imperva"},
    BodyMarker{"captcha-delivery.com", "DataDome"},
    BodyMarker{"px-captcha", "PerimeterX"},
    BodyMarker{"sucuri_cloudproxy_js", "Sucuri"},
    BodyMarker{"aws-waf-token", "AWS WAF"},
};

// The value must be trimmed already, as RawHeaderValue leaves it. With the prefix "cloudflare",
// both "Cloudflare" and "cloudflare-nginx" match, while "cloudflared" fails because 'd' is no
// separator.
bool ValueMatches(std::string_view value, std::string_view prefix)
{
    if (prefix.empty())
        return !value.empty();
    if (value.size() < prefix.size() || !EqualsIgnoreAsciiCase(value.substr(0, prefix.size()), prefix))
        return false;
    if (value.size() == prefix.size())
        return true;
    const char next = value[prefix.size()];
    return next == '-' || next == '/' || next == ' ' || next == ';';
}

}  // namespace

// Runs through the lines behind the first one and does not stop at a blank line, which has no
// colon and is passed over. The result is a copy, so it outlives rawHeaders. A header with nothing
// behind its colon gives an empty string, a missing one nullopt.
std::optional<std::string> RawHeaderValue(std::string_view rawHeaders, std::string_view name)
{
    size_t start = rawHeaders.find('\n');  // the status line is no header
    while (start != std::string_view::npos && start + 1 < rawHeaders.size()) {
        ++start;
        size_t end = rawHeaders.find('\n', start);
        std::string_view line = rawHeaders.substr(start, end == std::string_view::npos ? end : end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && EqualsIgnoreAsciiCase(TrimBlanks(line.substr(0, colon)), name))
            return std::string(TrimBlanks(line.substr(colon + 1)));
        // end points at the line feed, which the increment at the top of the loop steps over; npos
        // after an unterminated last line ends the loop.
        start = end;
    }
    return std::nullopt;
}

std::optional<BotWallFinding> FindBotWall(int code, std::string_view rawHeaders, std::string_view bodyStart)
{
    if (code == 999)  // LinkedIn and a few others answer programs with this made-up code
        return BotWallFinding{"unknown service", "status 999"};
    // Other codes end here before headers or body are read, so a 200 page with a cf-ray header
    // gives no finding.
    if (code != 403 && code != 429 && code != 503)
        return std::nullopt;
    for (const HeaderRule& rule : kHeaderRules) {
        const std::optional<std::string> value = RawHeaderValue(rawHeaders, rule.name);
        if (value && ValueMatches(*value, rule.valuePrefix))
            return BotWallFinding{std::string(rule.service), std::string(rule.evidence)};
    }
    for (const BodyMarker& marker : kBodyMarkers) {
        // This search respects case, unlike the header comparison, so a marker must be spelled
        // exactly as the page spells it.
        if (bodyStart.find(marker.marker) != std::string_view::npos)
            return BotWallFinding{std::string(marker.service), "challenge page"};
    }
    return std::nullopt;
}

}  // namespace zarvel
