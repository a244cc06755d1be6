#pragma once
// Writes a whole file so that a crash, a full disk or any write error never leaves it half
// written: the text goes to a new file in the same folder, is flushed to the disk, and only
// then takes the old file's name. On failure the old file is untouched and the new one removed.
//
// The new file keeps the permission bits of the file it replaces (and its owner and group, as
// far as this process may set them), so a file the user made private stays private. A file
// that did not exist before is created as NewFileMode says: Private (readable and writable by
// its owner only) for what the program keeps for itself, such as the session file and backups
// of browser stores, which hold internal links and user names; Shared (0666 less the umask,
// as any other program's new file) for the reports and exports the user asks for, which are
// meant for a web server or a colleague.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace zarvel {

enum class NewFileMode { Private, Shared };

// `error`, when given, receives the reason of a failure (and is cleared on success).
[[nodiscard]] bool WriteFileReplacing(const std::filesystem::path& path, std::string_view content,
                                      std::error_code* error = nullptr,
                                      NewFileMode newFileMode = NewFileMode::Private);

}  // namespace zarvel
