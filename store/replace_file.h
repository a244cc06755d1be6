#pragma once
// Writes a whole file so that a crash, a full disk or any write error never leaves it half
// written: the text goes to a new file in the same folder, is flushed to the disk, and only
// then takes the old file's name. On failure the old file is untouched and the new one removed.
//
// The new file keeps the permission bits of the file it replaces (and its owner and group, as
// far as this process may set them), so a file the user made private stays private. A file
// that did not exist before is created readable and writable by its owner only.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace zarvel {

// `error`, when given, receives the reason of a failure (and is cleared on success).
[[nodiscard]] bool WriteFileReplacing(const std::filesystem::path& path, std::string_view content,
                                      std::error_code* error = nullptr);

}  // namespace zarvel
