/*
 * Makes, lists, prunes and restores the backups beside a bookmark store, with the file names as
 * the only record of their time, order and state. A new backup passes through a .partial name, the
 * store's own check and a flush before it gets its final name, and old ones go last. A restore
 * walks the list from the newest, checks each candidate through the store of the target's kind and
 * marks the one put back by renaming it. Both clear leftovers first, so two runs on one store must
 * not overlap: one would remove the other's partial file.
 */
#include "fix/store_backups.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <system_error>

#include "platform/file_descriptor.h"

namespace zarvel {

namespace {

constexpr std::string_view kBackupMark = ".zarvel-";
constexpr std::string_view kRestoredMark = ".restored";
constexpr std::string_view kPartialMark = ".partial";
constexpr std::size_t kTimeLength = 16;  // "20261216T051230Z"

std::string BackupPrefix(const FixTarget& target)
{
    return target.store.filename().string() + std::string(kBackupMark);
}

std::optional<std::int64_t> ParseBackupTime(std::string_view text)
{
    if (text.size() != kTimeLength || text[8] != 'T' || text[15] != 'Z')
        return std::nullopt;
    const auto number = [text](size_t at, size_t length) {
        // Gives -1 for text that is not wholly a number; every field then fails the test below,
        // also after 1900 or 1 is taken off.
        int value = -1;
        const char* begin = text.data() + at;
        const auto [end, error] = std::from_chars(begin, begin + length, value);
        return error == std::errc() && end == begin + length ? value : -1;
    };
    std::tm parts = {};
    // For "20261216T051230Z" the fields become 126, 11, 16, 5, 12 and 30, as tm counts years from
    // 1900 and months from 0.
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(4, 2) - 1;
    parts.tm_mday = number(6, 2);
    parts.tm_hour = number(9, 2);
    parts.tm_min = number(11, 2);
    parts.tm_sec = number(13, 2);
    if (parts.tm_year < 0 || parts.tm_mon < 0 || parts.tm_mday < 1 || parts.tm_hour < 0 || parts.tm_min < 0 ||
        parts.tm_sec < 0)
        return std::nullopt;
    // timegm reads the fields as UTC; mktime would apply the machine's time zone and shift the
    // result.
    return static_cast<std::int64_t>(timegm(&parts));
}

// A finished backup's name: the prefix, the time, "-N" for a later one of the same second,
// and ".restored" once it was put back. Anything else is not a backup.
std::optional<StoreBackup> ParseBackupName(const FixTarget& target, const std::filesystem::path& path)
{
    // "places.sqlite.zarvel-20261216T051230Z-2.restored" loses its prefix, then its restored mark,
    // then the 16 characters of the time, and "-2" is left for the serial.
    const std::string prefix = BackupPrefix(target);
    const std::string fileName = path.filename().string();
    std::string_view name = fileName;
    if (!name.starts_with(prefix))
        return std::nullopt;
    name.remove_prefix(prefix.size());
    StoreBackup backup;
    backup.path = path;
    if (name.ends_with(kRestoredMark)) {
        backup.restored = true;
        name.remove_suffix(kRestoredMark.size());
    }
    const std::optional<std::int64_t> time = ParseBackupTime(name.substr(0, kTimeLength));
    if (!time)
        return std::nullopt;
    backup.unixTime = *time;
    name.remove_prefix(std::min(name.size(), kTimeLength));
    // Only a serial of 2 or more may follow the time, as the first backup of a second carries
    // none. A ".partial" ending fails here, so an unfinished copy is never listed, restored or
    // pruned.
    if (!name.empty()) {
        if (name.front() != '-' || name.size() < 2)
            return std::nullopt;
        const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), backup.serial);
        if (error != std::errc() || end != name.data() + name.size() || backup.serial < 2)
            return std::nullopt;
    }
    return backup;
}

// What an interrupted fix leaves: a backup's partial file, SQLite's journals beside it, and the
// temporary files of atomic writes.
bool IsLeftoverName(const FixTarget& target, std::string_view name)
{
    if (name.starts_with(target.store.filename().string() + ".tmp-"))
        return true;  // the store's own atomic write, cut short
    // The marks are sought inside the name, not just at its end, because SQLite adds an ending of
    // its own to a partial file's name, as in ".partial-journal".
    return name.starts_with(BackupPrefix(target)) &&
           (name.find(kPartialMark) != std::string_view::npos || name.find(".tmp-") != std::string_view::npos);
}

// A free final name beside the store for a backup made now.
std::filesystem::path NewBackupPath(const FixTarget& target, std::int64_t unixNow)
{
    const std::string base = BackupPrefix(target) + BackupTimeText(unixNow);
    const std::filesystem::path folder = target.store.parent_path();
    std::filesystem::path path = folder / base;
    std::error_code error;
    const auto taken = [&](const std::filesystem::path& candidate) {
        // The name this backup would get once put back must be free too, or the rename in
        // RestoreStoreBackup would replace an older backup.
        std::filesystem::path restored = candidate;
        restored += kRestoredMark;
        return std::filesystem::exists(candidate, error) || std::filesystem::exists(restored, error);
    };
    for (int n = 2; taken(path) && n < 1000; ++n)
        path = folder / (base + "-" + std::to_string(n));
    return path;
}

bool SyncPath(const std::filesystem::path& path, int flags)
{
    // Serves files and, with O_DIRECTORY in flags, folders; fsync works on a descriptor opened for
    // reading.
    const FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

void RemoveQuietly(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Keeps the newest kMostBackupsPerStore backups.
void PruneBackups(const FixTarget& target)
{
    const std::vector<StoreBackup> backups = ListStoreBackups(target);
    // The list runs from the newest, so index 10 and up are the oldest. Backups put back already
    // count towards the ten as well.
    for (std::size_t i = kMostBackupsPerStore; i < backups.size(); ++i)
        RemoveQuietly(backups[i].path);
}

FixResult Refused(FixOutcome outcome, std::string message)
{
    FixResult result;
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
}

std::string FormatUtc(std::int64_t unixTime, const char* format)
{
    const auto time = static_cast<std::time_t>(unixTime);
    std::tm parts = {};
    gmtime_r(&time, &parts);
    std::string text(32, '\0');
    // strftime returns the length without the closing NUL, or 0 when the text does not fit, which
    // gives an empty string.
    text.resize(std::strftime(text.data(), text.size(), format, &parts));
    return text;
}

}  // namespace

std::string BackupTimeText(std::int64_t unixTime)
{
    return FormatUtc(unixTime, "%Y%m%dT%H%M%SZ");
}

std::vector<StoreBackup> ListStoreBackups(const FixTarget& target)
{
    std::vector<StoreBackup> backups;
    std::error_code error;
    // A folder that cannot be opened sets error and gives an empty range, so the caller sees no
    // backups.
    for (const auto& entry : std::filesystem::directory_iterator(target.store.parent_path(), error)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError))
            continue;
        if (std::optional<StoreBackup> backup = ParseBackupName(target, entry.path()))
            backups.push_back(std::move(*backup));
    }
    // Within one second the higher serial is the newer: 3 comes before 2, and both before the
    // unnumbered 1.
    std::sort(backups.begin(), backups.end(), [](const StoreBackup& a, const StoreBackup& b) {
        return a.unixTime != b.unixTime ? a.unixTime > b.unixTime : a.serial > b.serial;
    });
    return backups;
}

BackupCheck CheckStoreBackup(const FixTarget& target, const std::filesystem::path& file)
{
    return FixStoreOf(target.kind).CheckBackup(file);
}

void RemoveBackupLeftovers(const FixTarget& target)
{
    // Paths are collected first, since it is unspecified what a directory iterator shows of
    // entries removed while it runs.
    std::vector<std::filesystem::path> leftovers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(target.store.parent_path(), error))
        if (IsLeftoverName(target, entry.path().filename().string()))
            leftovers.push_back(entry.path());
    for (const std::filesystem::path& leftover : leftovers)
        RemoveQuietly(leftover);
}

std::optional<std::filesystem::path> MakeStoreBackup(const FixTarget& target, const FixStoreSnapshot& snapshot,
                                                     std::int64_t unixNow, std::string& error)
{
    RemoveBackupLeftovers(target);
    const std::filesystem::path final = NewBackupPath(target, unixNow);
    std::filesystem::path partial = final;
    partial += kPartialMark;
    // The reason is taken by value, so that fail(error) does not move error onto itself.
    const auto fail = [&](std::string reason) -> std::optional<std::filesystem::path> {
        error = std::move(reason);
        RemoveBackupLeftovers(target);
        return std::nullopt;
    };

    if (!FixStoreOf(target.kind).WriteBackup(target, snapshot, partial, error))
        return fail(error);
    // The bytes must reach the disk before the rename, or a power cut could leave the final name
    // on a file with missing contents.
    if (!SyncPath(partial, O_RDONLY))
        return fail("cannot flush the copy to the disk");
    std::error_code renameError;
    std::filesystem::rename(partial, final, renameError);
    if (renameError)
        return fail(renameError.message());
    // The new name is an entry of the folder and is sure to last only once the folder is flushed
    // too.
    if (!SyncPath(final.parent_path(), O_RDONLY | O_DIRECTORY))
        return fail("cannot flush the folder " + final.parent_path().string());
    // Pruning comes last, so that an old backup goes only when the new one is in place.
    PruneBackups(target);
    return final;
}

FixResult RestoreStoreBackup(const FixTarget& target, const std::string& name)
{
    // Asked before anything in the folder is touched, the leftovers included.
    if (std::string refusal = BrowserRunningRefusal(target); !refusal.empty())
        return Refused(FixOutcome::BrowserRunning, std::move(refusal));
    RemoveBackupLeftovers(target);
    const std::vector<StoreBackup> backups = ListStoreBackups(target);
    // Points into backups, which must therefore stay unchanged until the method ends.
    const StoreBackup* chosen = nullptr;
    std::string skipped;  // damaged backups passed over on the way to a whole one
    for (const StoreBackup& backup : backups) {
        // With a name, only that file is tried, even if it was put back before; without one, those
        // put back are passed over.
        if (!name.empty() ? backup.path.filename() != name : backup.restored)
            continue;
        const BackupCheck check = CheckStoreBackup(target, backup.path);
        if (!check.complete) {
            // A damaged backup asked for by name ends the restore. Without a name the next older
            // one is tried, and the message tells what was skipped.
            if (!name.empty())
                return Refused(FixOutcome::Nothing, "the backup " + backup.path.string() +
                                                        " is not complete (" + check.problem + "); nothing was restored");
            skipped += "; skipped " + backup.path.filename().string() + " (" + check.problem + ")";
            continue;
        }
        chosen = &backup;
        break;
    }
    if (chosen == nullptr) {
        if (!name.empty())
            return Refused(FixOutcome::Nothing, "no backup named '" + name + "' beside " + target.store.string());
        if (backups.empty())
            return Refused(FixOutcome::Nothing, "no backup of " + target.store.string() + " to restore");
        return Refused(FixOutcome::Nothing, "no complete backup of " + target.store.string() +
                                                " left to restore (those put back already are named with --backup)" +
                                                skipped);
    }

    FixResult result;
    result.backup = chosen->path;
    std::string error;
    const bool restored = FixStoreOf(target.kind).Restore(target, chosen->path, error);
    // The backup keeps its name after a failure, so it is still a candidate for the next restore
    // without a name.
    if (!restored) {
        result.outcome = FixOutcome::Failed;
        result.message = "cannot restore " + target.store.string() + " from " + chosen->path.string() + ": " + error;
        return result;
    }
    result.outcome = FixOutcome::Applied;
    result.message = "restored " + target.store.string() + " from " + chosen->path.string() + skipped;
    // A backup already marked keeps its name: with a second ".restored" ParseBackupName would
    // refuse it and it would drop out of the list.
    if (!chosen->restored) {
        // The next restore goes one step further back.
        std::filesystem::path marked = chosen->path;
        marked += kRestoredMark;
        std::error_code renameError;
        // The store is already restored here, so a failed rename still counts as Applied;
        // result.backup then keeps the old path, and a later restore without a name can choose
        // this backup again.
        std::filesystem::rename(chosen->path, marked, renameError);
        if (!renameError)
            result.backup = marked;
    }
    return result;
}

std::vector<std::string> StoreBackupLines(const FixTarget& target)
{
    std::vector<std::string> lines;
    for (const StoreBackup& backup : ListStoreBackups(target)) {
        // Every backup is opened and checked here, unlike in ListStoreBackups. A line holds
        // tab-separated fields, such as the name, "2026-12-16 05:12:30 UTC" and "120 bookmarks".
        const BackupCheck check = CheckStoreBackup(target, backup.path);
        std::string line =
            backup.path.filename().string() + "\t" + FormatUtc(backup.unixTime, "%Y-%m-%d %H:%M:%S UTC") + "\t";
        line += check.complete ? std::to_string(check.bookmarks) + " bookmarks" : "not complete: " + check.problem;
        if (backup.restored)
            line += "\tput back already";
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace zarvel
