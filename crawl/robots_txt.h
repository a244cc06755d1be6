#pragma once
// A site's robots.txt as it concerns Zarvel: which paths its crawler may read, how long to
// wait between requests, and the sitemaps it names. The groups for "zarvel" count when there
// are any, else the groups for "*"; the longest matching rule decides and, of two as long,
// "Allow" wins ("*" matches any run of bytes, a final "$" the end of the path).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvel {

// A robots.txt beyond this is read no further (at least 500 KiB must be, by the standard).
inline constexpr std::size_t kRobotsTxtMostBytes = 512 * 1024;
// A rule's path longer than this is ignored: no site needs it and matching it costs.
inline constexpr std::size_t kRobotsRuleMostBytes = 4096;

class RobotsRules {
public:
    // Everything allowed: no robots.txt (404 and the like).
    RobotsRules() = default;
    // Everything disallowed: the server failed (5xx) or did not answer.
    [[nodiscard]] static RobotsRules DisallowAll();
    // The rules of a robots.txt for the crawler named `agent` (lower case, e.g. "zarvel").
    [[nodiscard]] static RobotsRules Parse(std::string_view text, std::string_view agent);

    // Whether the path (with its query; "/" when empty) may be read.
    [[nodiscard]] bool Allows(std::string_view pathAndQuery) const;
    [[nodiscard]] std::optional<std::chrono::milliseconds> CrawlDelay() const { return m_crawlDelay; }
    [[nodiscard]] const std::vector<std::string>& Sitemaps() const { return m_sitemaps; }

private:
    struct Rule {
        bool allow = false;
        std::string pattern;
    };
    std::vector<Rule> m_rules;
    std::optional<std::chrono::milliseconds> m_crawlDelay;
    std::vector<std::string> m_sitemaps;
    bool m_disallowAll = false;
};

}  // namespace zarvel
