/*
 * Turns the rows of a results table into session text and back, and decides where that text is
 * kept. Saving runs from a table or a snapshot through BuildSessionText, whose two overloads share
 * one template, to WriteFileReplacing. Loading runs from ReadWholeFile through ParseSessionText to
 * a single ReplaceAllRows, so the table is touched only once the whole text has been parsed. Both
 * directions walk kKeys, which keeps the written and the read keys in step.
 */
#include "store/session_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "platform/text.h"
#include "platform/whole_file.h"
#include "store/ini_file.h"
#include "store/replace_file.h"
#include "store/session_record_keys.h"

namespace zarvel {

namespace {

constexpr std::string_view kResultSection = "RESULT";
constexpr std::string_view kCountKey = "COUNT";

struct KeyColumn {
    std::string_view key;
    ResultColumn column;
};
// The order here is the order of the keys in each written section. Renaming a key empties that
// cell for files already written, because a key that is not found reads as an empty text.
constexpr std::array<KeyColumn, 7> kKeys{{
    {"URL", ResultColumn::Url},
    {"Domain", ResultColumn::Host},
    {"Code", ResultColumn::Code},
    {"Status", ResultColumn::Status},
    {"Redirect", ResultColumn::Redirection},
    {"Title", ResultColumn::Title},
    {"Browser", ResultColumn::Referer},
}};

// The number a section name stands for when it is written as the program writes row numbers
// (decimal digits, no sign, no leading zero), or 0.
int SectionNumber(std::string_view name)
{
    // Ten digits are enough for INT_MAX and far below the limit of long long, so the loop cannot
    // overflow. "2147483648" passes the loop, exceeds INT_MAX by one and gives 0. Refusing a
    // leading zero keeps "07" from counting as a second section 7.
    if (name.empty() || name.size() > 10 || name.front() == '0')
        return 0;
    long long value = 0;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value > INT_MAX ? 0 : static_cast<int>(value);
}

std::string HomeFolder(const char* home)
{
    if (home != nullptr && home[0] == '/')
        return home;
    // Reached when HOME is unset, empty or relative. The entry lies in storage that a later
    // getpwuid call may overwrite, so its folder is returned as a string of its own.
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

}  // namespace

bool GetModuleDirectory(std::string& directory)
{
    directory.clear();
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || program.empty())
        return false;
    // The last slash after the first character; a program in "/" keeps that slash.
    const size_t slash = program.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    // For "/opt/zarvel/app" the last slash is at 11 and the first 11 characters give
    // "/opt/zarvel". With the slash at 0 the same cut would give an empty text, hence the separate
    // case.
    directory = slash == 0 ? std::string("/") : program.substr(0, slash);
    return true;
}

bool FileExists(std::optional<std::string_view> path)
{
    if (!path || path->empty())
        return false;
    // stat needs a terminated string, which a view does not promise, so the path is copied. The
    // size test keeps "/" from becoming empty. stat follows links, so a link whose target is gone
    // counts as missing.
    std::string name(*path);
    if (name.size() > 1 && name.back() == '/')
        name.pop_back();
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

namespace {
// The folders the package system installs programs into. They are writable for root, but a
// user's table there would be a stray file of the package's, shared by every user.
bool IsSystemProgramFolder(std::string_view directory)
{
    // The slash at the end of the prefix matters: "/usr/local/bin" is matched, but "/usrdata" is
    // not.
    return directory == "/usr" || directory.substr(0, 5) == "/usr/" || directory == "/bin" || directory == "/sbin";
}
}  // namespace

// The first rule that fits wins: the program's folder, then XDG_DATA_HOME, then the home folder.
// Nothing is created or tested on the disk here; the caller has already found out whether the
// folder is writable.
std::filesystem::path ChooseSessionPath(std::string_view moduleDirectory, bool moduleDirectoryWritable,
                                        const char* xdgDataHome, const char* home)
{
    if (!moduleDirectory.empty() && moduleDirectoryWritable && !IsSystemProgramFolder(moduleDirectory))
        return std::filesystem::path(moduleDirectory) / kSessionFileName;
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
        return std::filesystem::path(xdgDataHome) / "zarvel" / kSessionFileName;
    const std::string homeFolder = HomeFolder(home);
    if (!homeFolder.empty())
        return std::filesystem::path(homeFolder) / ".local" / "share" / "zarvel" / kSessionFileName;
    // The last resort when no home folder is known: beside the program even if that folder was
    // turned down above, or in the current folder when the program's own is unknown.
    return std::filesystem::path(moduleDirectory.empty() ? "." : moduleDirectory) / kSessionFileName;
}

std::filesystem::path DefaultSessionPath()
{
    std::string directory;
    const bool found = GetModuleDirectory(directory);
    const bool writable = found && ::access(directory.c_str(), W_OK) == 0;
    return ChooseSessionPath(directory, writable, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

namespace {

// The session text of `rows` rows whose cells `cellOf(row, column)` and whose verdict and
// history `recordOf(row)` give.
template <typename CellOf, typename RecordOf>
std::string BuildSessionTextOf(int rows, const CellOf& cellOf, const RecordOf& recordOf)
{
    IniWriter writer;
    // Only a guess at the size, made to spare repeated growth of the text. Two rows with 50 bytes
    // of cells each give 32 + 2 * 80 + 100 = 292. The record keys are not measured, so the text
    // may turn out longer.
    size_t estimate = 32;
    for (int r = 0; r < rows; ++r) {
        estimate += 80;
        for (const KeyColumn& entry : kKeys)
            estimate += cellOf(r, entry.column).size();
    }
    writer.Reserve(estimate);
    writer.Section(kResultSection);
    writer.Key(kCountKey, std::to_string(rows));
    for (int r = 0; r < rows; ++r) {
        // Sections count from 1, because SectionNumber uses 0 for a name that is not a row number.
        writer.Section(std::to_string(r + 1));
        for (const KeyColumn& entry : kKeys)
            writer.QuotedKey(entry.key, cellOf(r, entry.column));
        WriteRecordKeys(writer, recordOf(r));
    }
    return writer.TakeText();
}

}  // namespace

std::string BuildSessionText(const ResultsTable& table)
{
    return BuildSessionTextOf(
        table.RowCount(), [&](int row, ResultColumn column) -> const std::string& { return table.Cell(row, column); },
        [&](int row) -> const RowRecord& { return table.Record(row); });
}

std::string BuildSessionText(const SessionSnapshot& snapshot)
{
    static const std::string kEmpty;
    static const RowRecord kNoRecord;
    return BuildSessionTextOf(
        static_cast<int>(snapshot.rows.size()),
        [&](int row, ResultColumn column) -> const std::string& {
            const auto& copy = snapshot.rows[static_cast<size_t>(row)];
            return copy ? copy->cells[static_cast<size_t>(column)] : kEmpty;
        },
        [&](int row) -> const RowRecord& {
            const auto& copy = snapshot.rows[static_cast<size_t>(row)];
            return copy ? copy->record : kNoRecord;
        });
}

std::optional<std::vector<RowCells>> ParseSessionText(std::string text, std::vector<RowRecord>* records)
{
    if (!IsValidUtf8(text))
        text = Gb18030ToUtf8(text);
    const IniDocument document(std::move(text));
    const int count = document.IntValue(kResultSection, kCountKey, 0);
    if (count <= 0)
        return std::nullopt;

    // Only the sections present are visited, in the order a loop over 1 … COUNT would meet
    // them, so an absurd COUNT costs nothing.
    // Of sections with the same number, the first in the file counts.
    std::vector<std::pair<int, const IniDocument::Section*>> numbered;
    for (const IniDocument::Section& section : document.Sections()) {
        const int number = SectionNumber(section.name);
        if (number >= 1 && number <= count)
            numbered.emplace_back(number, &section);
    }
    // The sort must be stable for the first section of a number to stay in front, because unique
    // keeps the first of equal neighbours. Sections [2], [1], [2] in a file with COUNT=2 become 1,
    // 2, 2, and the later [2] is dropped.
    std::stable_sort(numbered.begin(), numbered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    numbered.erase(std::unique(numbered.begin(), numbered.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   numbered.end());

    std::vector<RowCells> rows;
    rows.reserve(numbered.size());
    for (const auto& [number, section] : numbered) {
        // Duplicates are already gone here, so a first [3] without a URL hides a later [3] that
        // has one.
        const std::optional<std::string_view> url = document.Value(*section, "URL");
        if (!url || url->empty())
            continue;
        RowCells& cells = rows.emplace_back();
        // Gaps stay visible in the Id: if only [1] and [3] hold a URL, the rows get "1" and "3"
        // although they stand at indexes 0 and 1.
        cells[static_cast<size_t>(ResultColumn::Id)] = std::to_string(number);
        for (const KeyColumn& entry : kKeys)
            cells[static_cast<size_t>(entry.column)] = document.Value(*section, entry.key).value_or(std::string_view{});
        // Pushed only for rows that are kept, so that entry i of a list passed in empty belongs to
        // row i.
        if (records != nullptr)
            records->push_back(ReadRecordKeys(document, *section));
    }
    // Can be an empty list when COUNT is positive but no section qualifies. That differs from
    // nullopt: LoadSession then replaces the table's rows with none.
    return rows;
}

bool SaveSession(const ResultsTable& table, const std::filesystem::path& path)
{
    if (path.has_parent_path()) {
        std::error_code error;
        // The result is not looked at, because a folder that is still missing makes the write
        // below fail.
        std::filesystem::create_directories(path.parent_path(), error);
    }
    return WriteFileReplacing(path, BuildSessionText(table));
}

bool SaveSession(const SessionSnapshot& snapshot, const std::filesystem::path& path, std::error_code* error)
{
    if (path.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    return WriteFileReplacing(path, BuildSessionText(snapshot), error);
}

bool LoadSession(ResultsTable& table, const std::filesystem::path& path)
{
    if (!FileExists(path.native()))
        return false;
    std::optional<std::string> text = ReadWholeFile(path);
    if (!text)
        return false;
    std::vector<RowRecord> records;
    std::optional<std::vector<RowCells>> rows = ParseSessionText(std::move(*text), &records);
    // A session saved from an empty table has COUNT=0 and ends here too, so loading it returns
    // false and does not clear the table.
    if (!rows)
        return false;
    table.ReplaceAllRows(std::move(*rows), std::move(records));
    return true;
}

}  // namespace zarvel
