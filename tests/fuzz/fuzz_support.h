#pragma once
// Helpers shared by the harnesses. A failed property check aborts, which libFuzzer reports
// as a crash with the input that caused it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sources/bookmark_entry.h"

namespace zarvel::fuzz {

// Aborts with `what` on stderr when `condition` is false.
void Require(bool condition, const char* what);

// A private folder (mkdtemp, mode 0700) made on first use and removed when the process ends.
// Harnesses of file readers write each input into it.
const std::filesystem::path& ScratchFolder();

// Points the bookmark readers at a home folder inside the scratch folder and $TMPDIR at
// another one there (for their private copies), once; returns the home folder.
const std::filesystem::path& ScratchHome();

// Writes `bytes` to `path`, creating the folders above it; aborts when it cannot.
void WriteScratchFile(const std::filesystem::path& path, std::string_view bytes);

// Keeps every bookmark handed over and checks what every reader promises: UTF-8 texts.
class BookmarkRecorder : public AddLinkTarget {
public:
    void OnAddLink(const BookmarkEntry* entry) override;
    std::vector<BookmarkEntry> entries;
};

}  // namespace zarvel::fuzz
