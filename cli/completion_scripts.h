#pragma once
// The bash and zsh completions of zarvel-check, made from the option table. The build writes
// them with cli/write_completions.cpp and installs what it wrote; nobody edits them by hand.

#include <string>

namespace zarvel::cli {

[[nodiscard]] std::string BashCompletion();
[[nodiscard]] std::string ZshCompletion();

}  // namespace zarvel::cli
