#pragma once
// zarvel-check --crawl: the links of the other sources and every link found on the site's
// pages, checked by one run and printed in the order they were found, with their places.

#include "cli/options.h"
#include "platform/cancel_flag.h"

namespace zarvel::cli {

// Runs the whole-site check and prints its rows and summary. The exit status as for any run
// (without the interrupt's, which the caller knows); 2 when a source or option is unusable.
[[nodiscard]] int CheckSite(const Options& options, const CancelFlag& interrupted);

}  // namespace zarvel::cli
