#pragma once
// A field between double quotes in the CSV manner: a double quote inside is doubled.

#include <string>
#include <string_view>

namespace zarvel {

enum class DropCommas { No, Yes };

void AppendQuotedField(std::string& text, std::string_view field, DropCommas dropCommas = DropCommas::No);

}  // namespace zarvel
