// Decides which links are left out by include and exclude patterns, and which status codes count
// as accepted. Patterns are compiled once in LinkRules::Make and then searched for in each link by
// Excludes; the code ranges are a separate matter, read from text by ReadCodeRanges and tested by
// IsAcceptedCode. The width must be defined before pcre2.h is included, as it selects the 8-bit
// functions that the plain names stand for.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "cli/link_rules.h"

#include <pcre2.h>

#include <array>
#include <charconv>

namespace zarvel::cli {

namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};
using CompiledPattern = std::unique_ptr<pcre2_code, CodeDeleter>;

// The pattern itself must be valid UTF-8, while PCRE2_MATCH_INVALID_UTF lets a link with broken
// bytes be searched instead of failing. `error` is written only on failure.
CompiledPattern Compile(const std::string& pattern, std::string& error)
{
    int code = 0;
    PCRE2_SIZE offset = 0;
    CompiledPattern compiled(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                           PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &code, &offset, nullptr));
    if (!compiled) {
        std::array<PCRE2_UCHAR, 256> message{};
        pcre2_get_error_message(code, message.data(), message.size());
        error = "the pattern does not compile at offset " + std::to_string(offset) + ": " +
                reinterpret_cast<const char*>(message.data());
    }
    return compiled;
}

bool Matches(const std::vector<CompiledPattern>& patterns, std::string_view text)
{
    for (const CompiledPattern& pattern : patterns) {
        const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
            pcre2_match_data_create_from_pattern(pattern.get(), nullptr));
        if (!data)
            continue;
        // The search is not anchored, so "/logout" matches anywhere in the link. Failures are
        // negative like "no match", so a pattern that hits a matching limit counts as not
        // matching.
        if (pcre2_match(pattern.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                        nullptr) >= 0)
            return true;
    }
    return false;
}

std::optional<int> ReadCode(std::string_view text)
{
    int code = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), code);
    // The whole text must be the number: "404x" stops before the end and is refused, as are 99 and
    // 1000.
    if (text.empty() || status != std::errc() || end != text.data() + text.size() || code < 100 || code > 999)
        return std::nullopt;
    return code;
}

}  // namespace

struct LinkRules::Patterns {
    std::vector<CompiledPattern> includes;
    std::vector<CompiledPattern> excludes;
};

// Compiles exactly as LinkRules::Make does and discards the result, so a pattern accepted here is
// not refused there for its syntax.
bool IsUsableLinkPattern(const std::string& pattern, std::string& error)
{
    return Compile(pattern, error) != nullptr;
}

// "200..299, 404" gives {200, 299} and {404, 404}: the first part is split at the dots, the second
// loses its space and serves as both ends. An empty part, as in "200," or an empty text, makes the
// whole list unusable, and so does a reversed range such as 299..200.
std::optional<std::vector<CodeRange>> ReadCodeRanges(std::string_view text)
{
    std::vector<CodeRange> ranges;
    for (;;) {
        const size_t comma = text.find(',');
        std::string_view part = text.substr(0, comma);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);
        const size_t dots = part.find("..");
        const std::optional<int> first = ReadCode(part.substr(0, dots));
        const std::optional<int> last = dots == std::string_view::npos ? first : ReadCode(part.substr(dots + 2));
        if (!first || !last || *first > *last)
            return std::nullopt;
        ranges.push_back({*first, *last});
        if (comma == std::string_view::npos)
            return ranges;
        text.remove_prefix(comma + 1);
    }
}

bool IsAcceptedCode(const std::vector<CodeRange>& accepted, int code) noexcept
{
    for (const CodeRange& range : accepted)
        if (code >= range.first && code <= range.last)
            return true;
    return false;
}

// One bad pattern refuses the whole set, with `error` from Compile.
std::optional<LinkRules> LinkRules::Make(const std::vector<std::string>& includes,
                                         const std::vector<std::string>& excludes, std::string& error)
{
    auto patterns = std::make_unique<Patterns>();
    for (const auto& [texts, compiled] : {std::pair{&includes, &patterns->includes},
                                          std::pair{&excludes, &patterns->excludes}}) {
        for (const std::string& text : *texts) {
            CompiledPattern pattern = Compile(text, error);
            if (!pattern)
                return std::nullopt;
            compiled->push_back(std::move(pattern));
        }
    }
    return LinkRules(std::move(patterns));
}

LinkRules::LinkRules(std::unique_ptr<Patterns> patterns) noexcept : m_patterns(std::move(patterns)) {}
// Defined here, where Patterns is complete, because the unique_ptr needs the full type to delete
// it. A moved-from LinkRules holds no patterns and must not be asked anything until it is assigned
// again.
LinkRules::LinkRules(LinkRules&&) noexcept = default;
LinkRules& LinkRules::operator=(LinkRules&&) noexcept = default;
LinkRules::~LinkRules() = default;

bool LinkRules::IsEmpty() const noexcept
{
    return m_patterns->includes.empty() && m_patterns->excludes.empty();
}

bool LinkRules::Excludes(std::string_view link) const
{
    if (IsEmpty())
        return false;
    // A link without a scheme is matched as http, so "^https?://ads\." also catches a bare
    // "ads.example.com".
    const std::string requested =
        link.find("://") == std::string_view::npos ? "http://" + std::string(link) : std::string(link);
    // Includes are asked first and win: a link that matches both lists is kept.
    if (Matches(m_patterns->includes, requested))
        return false;
    if (Matches(m_patterns->excludes, requested))
        return true;
    // With includes given, a link that matches neither list is left out; with excludes alone it is
    // kept.
    return !m_patterns->includes.empty();
}

}  // namespace zarvel::cli
