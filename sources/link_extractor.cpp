#include "sources/link_extractor.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/text.h"

namespace zarvel {

namespace {

// Both expressions match byte text (no UTF mode: pages in any character set pass through),
// ASCII letters in any case, and a value may span lines.
constexpr std::uint32_t kLinkPatternOptions = PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_MULTILINE;

struct CodeFree {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};
struct MatchContextFree {
    void operator()(pcre2_match_context* context) const noexcept { pcre2_match_context_free(context); }
};

const char* PatternOf(LinkAttribute attribute) noexcept
{
    return attribute == LinkAttribute::Href ? "href=\"(.*?)\"" : "src=\"(.*?)\"";
}

// The engine counts each step of the lazy scan towards its match limit, so a value that runs
// over most of a large document would hit the default limit of ten million and lose every
// later link. These expressions cannot backtrack more than a few steps per byte of the rest
// of the document, so a limit in proportion to that rest never cuts a match short while
// still bounding the work of one search.
std::uint32_t MatchLimitFor(std::size_t remainingBytes) noexcept
{
    constexpr std::uint64_t kStepsPerByte = 4;
    constexpr std::uint64_t kBaseSteps = 1'000'000;
    const std::uint64_t wanted = kBaseSteps + kStepsPerByte * static_cast<std::uint64_t>(remainingBytes);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(wanted, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

LinkScan ForEachAttributeValue(std::string_view document, LinkAttribute attribute,
                               const LinkValueVisitor& visitor)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    const std::unique_ptr<pcre2_code, CodeFree> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(PatternOf(attribute)), PCRE2_ZERO_TERMINATED,
                      kLinkPatternOptions, &errorCode, &errorOffset, nullptr));
    if (!code)
        return LinkScan::EngineError;
    // Without JIT support the interpreter finds the same matches, only more slowly.
    (void)pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);

    const std::unique_ptr<pcre2_match_data, MatchDataFree> match(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const std::unique_ptr<pcre2_match_context, MatchContextFree> context(
        pcre2_match_context_create(nullptr));
    if (!match || !context)
        return LinkScan::EngineError;

    const auto* subject = reinterpret_cast<PCRE2_SPTR>(document.data());
    PCRE2_SIZE start = 0;
    while (start <= document.size()) {
        pcre2_set_match_limit(context.get(), MatchLimitFor(document.size() - start));
        const int result =
            pcre2_match(code.get(), subject, document.size(), start, 0, match.get(), context.get());
        if (result == PCRE2_ERROR_NOMATCH)
            return LinkScan::Complete;
        if (result < 0)
            return LinkScan::EngineError;
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(match.get());
        if (!visitor(document.substr(offsets[2], offsets[3] - offsets[2])))
            return LinkScan::Stopped;
        // Every match is at least seven bytes long, so the search always moves on.
        start = offsets[1];
    }
    return LinkScan::Complete;
}

LinkScan ForEachLinkValue(std::string_view document, const LinkValueVisitor& visitor)
{
    const LinkScan hrefs = ForEachAttributeValue(document, LinkAttribute::Href, visitor);
    if (hrefs != LinkScan::Complete)
        return hrefs;
    return ForEachAttributeValue(document, LinkAttribute::Src, visitor);
}

bool IsUtf8(std::string_view text) noexcept
{
    return IsValidUtf8(text.substr(0, text.find('\0')));
}

std::string LinkTextToUtf8(std::string_view link)
{
    return LocalTextToUtf8(link.substr(0, link.find('\0')));
}

}  // namespace zarvel
