#pragma once
// The keys a session section carries beside the seven cell keys: the row's verdict and its
// history between runs. A reader that knows only the cell keys passes over them, and a
// section without them reads as a row never checked.
//
//   Verdict="broken"  Detail="…"  Checks="3"  FirstChecked="2026-03-02T10:15:00Z"
//   LastChecked="…"  LastOK="…"  FailingSince="…"  Streak="2"  Recent="ok broken broken"
//   Archived="20130919044612 http://web.archive.org/web/20130919044612/http://example.com/"
//
// A value that cannot be true (not a time, a count out of range) is ignored.

#include <optional>
#include <string>
#include <string_view>

#include "table/row_record.h"
#include "store/ini_file.h"

namespace zarvel {

// Writes the keys that the record has something for; nothing at all for an empty record.
void WriteRecordKeys(IniWriter& writer, const RowRecord& record);
// The Archived value of a copy, and the copy of a value (nothing when it is not one).
[[nodiscard]] std::string FormatArchivedCopy(const ArchivedCopy& copy);
[[nodiscard]] std::optional<ArchivedCopy> ParseArchivedCopy(std::string_view value);
// Reads them back from one section.
[[nodiscard]] RowRecord ReadRecordKeys(const IniDocument& document, const IniDocument::Section& section);

}  // namespace zarvel
