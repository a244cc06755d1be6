#pragma once
// The session file "QANT.ini": the whole results table, kept between runs of the program.
//
// Layout (UTF-8, CR LF line ends):
//   [RESULT]
//   COUNT=<rows>
//   [1]
//   URL="<Url>"  Domain="<Host>"  Code="<Code>"  Status="<Status>"  Redirect="<Redirection>"
//   Title="<Title>"  Browser="<Referer>"      (one key per line)
//   [2] ...
// Cell texts stand between the quotes unescaped; a line break inside a cell is stored as a
// space. The Id is not stored: a row read back gets its section number.
//
// Reading takes the sections numbered 1 … COUNT that are present, in number order (the first
// section of each number counts), skips those without a URL, and reads every value whole. A
// file that is not UTF-8 is taken as GB18030 (a session written on a Chinese Windows system).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "table/results_table.h"
#include "store/session_snapshot.h"

namespace zarvel {

inline constexpr std::string_view kSessionFileName = "QANT.ini";

// The folder of the running program (from /proc/self/exe), without a trailing slash.
// False when it cannot be found.
[[nodiscard]] bool GetModuleDirectory(std::string& directory);

// True when `path` names an existing entry that is not a folder (one trailing slash ignored).
[[nodiscard]] bool FileExists(std::optional<std::string_view> path);

// "QANT.ini" beside the program when that folder is writable and is not one of the system's
// program folders (/usr/..., /bin, /sbin); otherwise in the user's data folder:
// $XDG_DATA_HOME/zarvel, or ~/.local/share/zarvel.
[[nodiscard]] std::filesystem::path DefaultSessionPath();
// The rule of DefaultSessionPath with its inputs given (null for an unset variable).
[[nodiscard]] std::filesystem::path ChooseSessionPath(std::string_view moduleDirectory, bool moduleDirectoryWritable,
                                                      const char* xdgDataHome, const char* home);

[[nodiscard]] std::string BuildSessionText(const ResultsTable& table);
[[nodiscard]] std::string BuildSessionText(const SessionSnapshot& snapshot);
// The rows a session text holds (Id cells set to their section numbers); nothing when
// COUNT is missing, not a number, zero or negative, in which case the table is to stay as it is.
// `records`, when given, receives each row's verdict and history (store/session_record_keys.h).
[[nodiscard]] std::optional<std::vector<RowCells>> ParseSessionText(std::string text,
                                                                    std::vector<RowRecord>* records = nullptr);

// Writes the table to `path` (creating its folder when missing) without ever leaving a
// damaged file: on failure the previous file stays as it was. False on failure.
[[nodiscard]] bool SaveSession(const ResultsTable& table, const std::filesystem::path& path);
// The same for a snapshot of the rows (any thread); `error` receives the reason of a failure.
[[nodiscard]] bool SaveSession(const SessionSnapshot& snapshot, const std::filesystem::path& path,
                               std::error_code* error = nullptr);
// Replaces the table's rows with the file's; true when it did. A missing or unreadable file,
// or one whose COUNT is not positive, leaves the table alone.
[[nodiscard]] bool LoadSession(ResultsTable& table, const std::filesystem::path& path);

}  // namespace zarvel
