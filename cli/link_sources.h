#pragma once
// Fills the command line's list of links from the link sources it was given.

#include <memory>
#include <string>
#include <vector>

#include "cli/link_list.h"
#include "cli/options.h"
#include "http/request_options.h"
#include "platform/cancel_flag.h"

namespace zarvel::cli {

// Adds the links of every source, in order, to the list. Links typed or read from text take
// the text-file import's rules (the first word of each line, no scheme test); HTML files,
// pages and bookmarks go through the add-link hand-off (http links only). A link already in
// the list, in any letter case, is not added again. False, with `error` set, when a source
// cannot be read. When `interrupted` is raised, reading ends at once (the result is then
// true with what came so far; the caller looks at the flag). Pages are downloaded with
// `request` (the user's headers and the like, see RequestOptions) when given.
[[nodiscard]] bool AddLinksFromSources(const std::vector<LinkSource>& sources, LinkList& links,
                                       const CancelFlag* interrupted, std::string& error,
                                       std::shared_ptr<const RequestOptions> request = nullptr);

}  // namespace zarvel::cli
