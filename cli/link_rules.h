#pragma once
// The run's rules on links: which links are left out (--exclude, --include) and which answer
// codes count as OK (--accept).
//
// A link is matched as it will be requested: a link written without "://" is taken as
// "http://" + link, as the probes do. A link that an --include pattern matches is checked;
// otherwise one that an --exclude pattern matches is left out; otherwise, when any --include
// was given, it is left out too (the includes then list what to check); otherwise it is
// checked. Patterns are PCRE2 (Perl syntax), searched anywhere in the link unless anchored.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace zarvel::cli {

// True when `pattern` compiles; otherwise false with `error` saying why.
[[nodiscard]] bool IsUsableLinkPattern(const std::string& pattern, std::string& error);

// "200..299,403" as ranges; nothing when a part is not a code from 100 to 999 or a range
// of two such codes, the first not above the second.
[[nodiscard]] std::optional<std::vector<CodeRange>> ReadCodeRanges(std::string_view text);

[[nodiscard]] bool IsAcceptedCode(const std::vector<CodeRange>& accepted, int code) noexcept;

class LinkRules {
public:
    // Nothing (with `error`) when a pattern does not compile.
    [[nodiscard]] static std::optional<LinkRules> Make(const std::vector<std::string>& includes,
                                                       const std::vector<std::string>& excludes, std::string& error);
    LinkRules(LinkRules&&) noexcept;
    LinkRules& operator=(LinkRules&&) noexcept;
    ~LinkRules();

    [[nodiscard]] bool Excludes(std::string_view link) const;
    [[nodiscard]] bool IsEmpty() const noexcept;

private:
    struct Patterns;
    explicit LinkRules(std::unique_ptr<Patterns> patterns) noexcept;
    std::unique_ptr<Patterns> m_patterns;
};

}  // namespace zarvel::cli
