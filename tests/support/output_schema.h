#pragma once
// zarvel-check's JSON output checked against the schema kept in docs/ (python3's jsonschema).

#include <string>

namespace zarvel::testing {

// Expects every line of a JSON Lines text to follow the schema, and the schema to be valid.
void ExpectValidAgainstSchema(const std::string& jsonLines);

}  // namespace zarvel::testing
