#pragma once
// Writes a whole file so that a crash, a full disk or any write error never leaves it half
// written: the text goes to a new file in the same folder, is flushed to the disk, and only
// then takes the old file's name. On failure the old file is untouched and the new one removed.

#include <filesystem>
#include <string_view>

namespace zarvel {

[[nodiscard]] bool WriteFileReplacing(const std::filesystem::path& path, std::string_view content);

}  // namespace zarvel
