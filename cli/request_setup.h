#pragma once
// The run's RequestOptions from zarvel-check's options.
//
// Where headers, cookies and credentials may go: the --scope prefixes when given; otherwise the
// start pages of the run (each --page URL's scheme, host, port and folder). With neither they
// go to no one, and a warning says so: a plain list of links names no site to trust.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "http/request_options.h"

namespace zarvel::cli {

// Null when the options ask for nothing a request would carry (every request then stays as it
// is without options). Nothing, with `error`, when the cookie jar cannot be read or a scope
// prefix is no URL. `warnings` receives lines for standard error; none of them quotes a value.
[[nodiscard]] std::optional<std::shared_ptr<const RequestOptions>> MakeRequestOptions(
    const Options& options, std::vector<std::string>& warnings, std::string& error);

}  // namespace zarvel::cli
