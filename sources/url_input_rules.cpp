/*
 * Completes a typed address by putting a missing prefix in front; nothing else in it changes.
 */
#include "sources/url_input_rules.h"

#include "platform/text.h"

namespace zarvel {

std::optional<std::string> ApplyUrlInputRules(std::string_view typed)
{
    if (typed.empty())
        return std::nullopt;
    const size_t schemeEnd = typed.find("://");
    const size_t firstSlash = typed.find('/');
    std::string url;
    if (schemeEnd == std::string_view::npos || (firstSlash > 0 && firstSlash < schemeEnd))
        url = "http://";
    else if (!StartsWithIgnoreAsciiCase(typed, "http"))
        url = "http";
    url += typed;
    return url;
}

}  // namespace zarvel
