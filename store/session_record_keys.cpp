/*
 * Translates a row's verdict, history and archived copy to the extra keys of its session section
 * and back. WriteRecordKeys leaves out what the record lacks, and ReadRecordKeys turns a missing
 * key into the matching empty value, so older or shorter sections need no special case. History
 * values are first read one by one and then passed together through SanitiseHistory before the
 * record is returned.
 */
#include "store/session_record_keys.h"

#include <charconv>
#include <string>

namespace zarvel {

namespace {

constexpr std::string_view kVerdictKey = "Verdict";
constexpr std::string_view kDetailKey = "Detail";
constexpr std::string_view kChecksKey = "Checks";
constexpr std::string_view kFirstCheckedKey = "FirstChecked";
constexpr std::string_view kLastCheckedKey = "LastChecked";
constexpr std::string_view kLastOkKey = "LastOK";
constexpr std::string_view kFailingSinceKey = "FailingSince";
constexpr std::string_view kStreakKey = "Streak";
constexpr std::string_view kRecentKey = "Recent";
// The nearest archived copy looked up for the row: its timestamp, one space, its URL.
constexpr std::string_view kArchivedKey = "Archived";

void WriteTime(IniWriter& writer, std::string_view key, const std::optional<CheckTime>& time)
{
    if (time)
        writer.QuotedKey(key, FormatCheckTime(*time));
}

std::optional<CheckTime> ReadTime(const IniDocument& document, const IniDocument::Section& section,
                                  std::string_view key)
{
    const std::optional<std::string_view> value = document.Value(section, key);
    return value ? ParseCheckTime(*value) : std::nullopt;
}

// A count written by the program: decimal digits only; anything else reads as -1.
int ReadCount(const IniDocument& document, const IniDocument::Section& section, std::string_view key)
{
    const std::optional<std::string_view> value = document.Value(section, key);
    // Missing and empty both mean zero. WriteRecordKeys relies on this when it leaves out a Streak
    // of 0.
    if (!value || value->empty())
        return 0;
    int count = -1;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), count);
    // The end test refuses digits followed by anything else: "3x" stops at the x and gives -1. A
    // number too large for int is reported through the error and gives -1 as well.
    if (error != std::errc() || end != value->data() + value->size())
        return -1;
    return count;
}

}  // namespace

std::string FormatArchivedCopy(const ArchivedCopy& copy)
{
    return copy.timestamp + " " + copy.url;
}

std::optional<ArchivedCopy> ParseArchivedCopy(std::string_view value)
{
    const size_t space = value.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 14)
        return std::nullopt;
    ArchivedCopy copy;
    copy.timestamp = value.substr(0, space);
    copy.url = value.substr(space + 1);
    for (const char c : copy.timestamp)
        if (c < '0' || c > '9')
            return std::nullopt;
    const bool web = copy.url.starts_with("http://") || copy.url.starts_with("https://");
    if (!web || copy.url.find_first_of(" \t\r\n\"") != std::string::npos)
        return std::nullopt;
    return copy;
}

void WriteRecordKeys(IniWriter& writer, const RowRecord& record)
{
    if (record.verdict.verdictClass != VerdictClass::None) {
        writer.QuotedKey(kVerdictKey, VerdictClassName(record.verdict.verdictClass));
        writer.QuotedKey(kDetailKey, record.verdict.detail);
    }
    const LinkHistory& history = record.history;
    if (!history.Empty()) {
        writer.QuotedKey(kChecksKey, std::to_string(history.checks));
        WriteTime(writer, kFirstCheckedKey, history.firstChecked);
        WriteTime(writer, kLastCheckedKey, history.lastChecked);
        WriteTime(writer, kLastOkKey, history.lastOk);
        WriteTime(writer, kFailingSinceKey, history.failingSince);
        if (history.failStreak > 0)
            writer.QuotedKey(kStreakKey, std::to_string(history.failStreak));
        writer.QuotedKey(kRecentKey, FormatRecentVerdicts(history.recent));
    }
    if (record.archived)
        writer.QuotedKey(kArchivedKey, FormatArchivedCopy(*record.archived));
}

RowRecord ReadRecordKeys(const IniDocument& document, const IniDocument::Section& section)
{
    RowRecord record;
    const VerdictClass verdictClass = VerdictClassOfName(document.Value(section, kVerdictKey).value_or(""));
    // Detail is looked up only beside a verdict that is recognised, mirroring WriteRecordKeys,
    // which writes the two together or not at all.
    if (verdictClass != VerdictClass::None) {
        record.verdict.verdictClass = verdictClass;
        record.verdict.detail = document.Value(section, kDetailKey).value_or("");
    }
    LinkHistory& history = record.history;
    history.checks = ReadCount(document, section, kChecksKey);
    history.failStreak = ReadCount(document, section, kStreakKey);
    history.firstChecked = ReadTime(document, section, kFirstCheckedKey);
    history.lastChecked = ReadTime(document, section, kLastCheckedKey);
    history.lastOk = ReadTime(document, section, kLastOkKey);
    history.failingSince = ReadTime(document, section, kFailingSinceKey);
    history.recent = ParseRecentVerdicts(document.Value(section, kRecentKey).value_or(""));
    // Must come after all history fields are set, since a count that could not be read is still -1
    // up to this point.
    SanitiseHistory(history);
    record.archived = ParseArchivedCopy(document.Value(section, kArchivedKey).value_or(""));
    return record;
}

}  // namespace zarvel
