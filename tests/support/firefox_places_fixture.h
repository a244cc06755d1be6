#pragma once
// A small places.sqlite with Firefox's bookmark tables, its roots, a few bookmarks, a folder,
// a tag and a visit, for tests of the code that reads and changes Firefox's bookmarks.

#include <filesystem>
#include <string>
#include <vector>

namespace zarvel::testing {

// The schema and rows, as SQL.
extern const char* const kFirefoxPlacesFixture;

// Makes `places` from kFirefoxPlacesFixture; false (with the reason in `error`) on failure.
bool MakeFirefoxPlaces(const std::filesystem::path& places, std::string& error);

// Every row `sql` gives, each column as text ("NULL" for none); `write` lets it change the file.
[[nodiscard]] std::vector<std::vector<std::string>> QueryRows(const std::filesystem::path& database, const char* sql,
                                                              bool write = false);

}  // namespace zarvel::testing
