/*
 * Turns the text of a robots.txt into rules and decides by them whether a path may be fetched.
 * Parse makes one pass and fills two sets, one for groups naming the agent and one for "*", then
 * keeps one of them. Allows tests the path against each pattern, and the longest match wins.
 * Patterns are percent-encoded and get upper-case escapes, but paths only get the latter, so
 * callers must pass paths already encoded.
 */
#include "crawl/robots_txt.h"

#include <algorithm>
#include <charconv>

#include "platform/hex_text.h"

namespace zarvel {

namespace {

std::string LowerCopy(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Whether the pattern matches the start of the path ('*' any run, a final '$' the end).
// Greedy with one back-track point, so a pattern of many stars stays linear per star.
bool PatternMatches(std::string_view pattern, std::string_view path)
{
    bool anchored = false;
    if (pattern.ends_with('$')) {
        anchored = true;
        pattern.remove_suffix(1);
    }
    size_t p = 0;
    size_t s = 0;
    size_t starAt = std::string_view::npos;
    size_t matchAt = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for nothing; its place and the path position are kept for
            // later retries.
            starAt = p++;
            matchAt = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (p == pattern.size() && !anchored) {
            return true;  // the pattern is a prefix of the path
        } else if (starAt != std::string_view::npos) {
            // On a mismatch the latest star takes one byte more and the rest of the pattern is
            // tried again from there.
            p = starAt + 1;
            s = ++matchAt;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "/a*" matches "/a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Bytes outside ASCII in a rule are compared in their percent-encoded form, as in URLs.
std::string EncodedPattern(std::string_view pattern)
{
    std::string out;
    for (const char c : pattern) {
        const auto byte = static_cast<unsigned char>(c);
        // A "%" is left alone, so escapes already in the rule are not encoded twice.
        if (byte >= 0x80 || byte == ' ') {
            AppendPercentEncodedByte(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

// "%2f" and "%2F" are the same escape.
std::string UpperEscapes(std::string_view text)
{
    std::string out(text);
    // The bound leaves an escape cut off at the end of the text unchanged.
    for (size_t i = 0; i + 2 < out.size(); ++i)
        if (out[i] == '%')
            for (size_t k = i + 1; k <= i + 2; ++k)
                if (out[k] >= 'a' && out[k] <= 'f')
                    out[k] = static_cast<char>(out[k] - 'a' + 'A');
    return out;
}

}  // namespace

RobotsRules RobotsRules::DisallowAll()
{
    RobotsRules rules;
    rules.m_disallowAll = true;
    return rules;
}

// The agent must be given in lower case, as it is compared with a lower-cased token.
RobotsRules RobotsRules::Parse(std::string_view text, std::string_view agent)
{
    text = text.substr(0, kRobotsTxtMostBytes);
    // A byte order mark would otherwise become part of the first key and hide that line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    RobotsRules ours;   // the groups naming our agent
    RobotsRules anyone; // the groups for "*"
    bool sawOurs = false;
    // The group being read: which agents it names, and whether its rules have begun (a
    // user-agent line after a rule starts a new group).
    bool groupIsOurs = false;
    bool groupIsAnyone = false;
    bool inRules = false;

    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A "\r\n" pair gives an empty line in between, which has no colon and is ignored.
        start = end + 1;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;  // not a record: ignored
        const std::string key = LowerCopy(Trimmed(line.substr(0, colon)));
        const std::string_view value = Trimmed(line.substr(colon + 1));

        if (key == "user-agent") {
            // User-agent lines in a row name agents of one group, so the rules after them apply to
            // all of these.
            if (inRules) {
                groupIsOurs = groupIsAnyone = false;
                inRules = false;
            }
            const std::string name = LowerCopy(value);
            // The product token is matched, not a version after it ("Zarvel/1.0").
            const std::string token = name.substr(0, name.find_first_of("/ \t"));
            if (token == agent) {
                groupIsOurs = true;
                sawOurs = true;
            } else if (token == "*") {
                groupIsAnyone = true;
            }
        } else if (key == "allow" || key == "disallow") {
            // Set before the value is looked at, so even an empty "Disallow:" ends the group's
            // list of agents.
            inRules = true;
            if (value.empty() || value.size() > kRobotsRuleMostBytes)
                continue;  // "Disallow:" with nothing forbids nothing
            const Rule rule{key == "allow", UpperEscapes(EncodedPattern(value))};
            if (groupIsOurs)
                ours.m_rules.push_back(rule);
            if (groupIsAnyone)
                anyone.m_rules.push_back(rule);
        } else if (key == "crawl-delay") {
            inRules = true;
            double seconds = -1;
            const auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            (void)ptr;
            // Written as a negation so that NaN is refused too. The upper bound keeps the
            // conversion to milliseconds in range: 2.5 becomes 2500.
            if (error != std::errc() || !(seconds >= 0) || seconds > 86400)
                continue;
            const std::chrono::milliseconds delay(static_cast<long long>(seconds * 1000));
            if (groupIsOurs)
                ours.m_crawlDelay = delay;
            if (groupIsAnyone)
                anyone.m_crawlDelay = delay;
        } else if (key == "sitemap") {
            // Sitemap lines belong to no group, so they are collected in one place whichever group
            // is being read.
            if (!value.empty() && ours.m_sitemaps.size() < 1000)
                ours.m_sitemaps.emplace_back(value);
        }
    }
    // A group that names the agent replaces the "*" groups entirely, even when it has no rules and
    // so allows everything.
    RobotsRules rules = sawOurs ? std::move(ours) : std::move(anyone);
    if (!sawOurs)
        rules.m_sitemaps = std::move(ours.m_sitemaps);
    return rules;
}

bool RobotsRules::Allows(std::string_view pathAndQuery) const
{
    // Comes before the exception for "/robots.txt", so DisallowAll refuses that path too.
    if (m_disallowAll)
        return false;
    const std::string path = pathAndQuery.empty() ? std::string("/") : UpperEscapes(pathAndQuery);
    if (path == "/robots.txt")
        return true;
    size_t bestLength = 0;
    bool allowed = true;
    bool matched = false;
    for (const Rule& rule : m_rules) {
        if (!PatternMatches(rule.pattern, path))
            continue;
        const size_t length = rule.pattern.size();
        // With "Disallow: /a" and "Allow: /a/b", the path "/a/b/c" matches both and the longer
        // pattern allows it. At equal length allow wins, whichever comes first. A path that
        // matches no rule is allowed.
        if (!matched || length > bestLength || (length == bestLength && rule.allow && !allowed)) {
            matched = true;
            bestLength = length;
            allowed = rule.allow;
        }
    }
    return allowed;
}

}  // namespace zarvel
