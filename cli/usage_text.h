#pragma once
// The usage text of zarvel-check (--help, and after a usage error), made from the option table:
// each heading of OptionGroups() with its entries and the options of its group.

#include <string>

namespace zarvel::cli {

[[nodiscard]] const std::string& UsageText();

}  // namespace zarvel::cli
