/*
 * Carries out the bookmark commands, with the fix split in two around the link check.
 * PrepareBookmarkFix reads the store into a snapshot and adds its links to the list;
 * FinishBookmarkFix matches the check's facts to the bookmarks by URL, prints the plan and applies
 * it against that same snapshot. Both halves must therefore get the same list, and factsByRow must
 * follow its row order. Restoring and listing backups need only the selector.
 */
#include "cli/bookmark_fix_command.h"

#include <unordered_map>

#include "fix/store_backups.h"
#include "platform/text.h"
#include "sources/bookmark_entry.h"

namespace zarvel::cli {

namespace {

void PrintLine(std::FILE* stream, const std::string& line)
{
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
}

// A plan line names titles and links from the store: control characters would forge lines.
std::string Printable(std::string text)
{
    // The cast matters where char is signed: the bytes of UTF-8 letters would be negative, count
    // as below 0x20 and turn into spaces. Tabs are kept.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            c = ' ';
    return text;
}

}  // namespace

std::optional<PreparedFix> PrepareBookmarkFix(const std::string& selector, bool dryRun, LinkList& links,
                                              std::string& error)
{
    std::optional<FixTarget> target = FindFixTarget(selector, error);
    if (!target)
        return std::nullopt;
    // A dry run changes nothing in the store, so it may go ahead while the browser is running.
    if (!dryRun)
        if (std::string refusal = BrowserRunningRefusal(*target); !refusal.empty()) {
            error = std::move(refusal);
            return std::nullopt;
        }
    std::optional<FixStoreSnapshot> snapshot = ReadFixStore(*target, error);
    if (!snapshot) {
        error = "cannot read the bookmarks of " + target->name + ": " + error;
        return std::nullopt;
    }
    BookmarkEntry entry;
    for (const StoreBookmark& bookmark : snapshot->bookmarks) {
        // One entry serves all bookmarks, so it is cleared each time lest a field of the previous
        // one carry over.
        entry.Clear();
        entry.url = bookmark.url;
        entry.title = bookmark.title;
        links.OnAddLink(&entry);
    }
    return PreparedFix{std::move(*target), std::move(*snapshot)};
}

int FinishBookmarkFix(const PreparedFix& fix, unsigned actions, bool dryRun, const LinkList& links,
                      const std::vector<std::optional<LinkFacts>>& factsByRow, bool networkSeemedDown,
                      std::FILE* out, std::FILE* err)
{
    std::unordered_map<std::string, int> rowOfUrl;
    // emplace keeps the first row of a URL: if rows 3 and 7 differ only in ASCII case, both lead
    // to row 3. The lookup below must lower its key the same way.
    for (int row = 0; row < links.Count(); ++row)
        rowOfUrl.emplace(AsciiLowerCopy(links.Url(row)), row);
    FixPlanInput input;
    input.actions = actions;
    input.networkSeemedDown = networkSeemedDown;
    input.now = CheckTimeNow();
    const FixPlan plan = PlanBookmarkFixes(fix.snapshot.bookmarks, input, [&](const std::string& url) {
        const auto found = rowOfUrl.find(AsciiLowerCopy(url));
        // A bookmark whose URL is not in the list, or whose row lies past the end of the facts, is
        // planned without facts.
        if (found == rowOfUrl.end() || static_cast<size_t>(found->second) >= factsByRow.size())
            return std::optional<LinkFacts>();
        return factsByRow[static_cast<size_t>(found->second)];
    });
    if (!plan.refusal.empty()) {
        PrintLine(err, "zarvel-check: " + plan.refusal);
        return 2;
    }
    for (const std::string& line : FixPlanLines(plan))
        PrintLine(out, Printable(line));
    // Pushes the plan out before the store is changed and before messages go to the other stream,
    // which could otherwise overtake it.
    std::fflush(out);
    if (dryRun || plan.changes.empty())
        return 0;
    if (fix.snapshot.syncSignedIn)
        PrintLine(err, "zarvel-check: note: " + SyncWarning(fix.target));
    // Takes the snapshot the plan was made from, not a fresh reading of the store.
    const FixResult result = ApplyBookmarkFix(fix.target, fix.snapshot, plan, CheckTimeNow());
    switch (result.outcome) {
    case FixOutcome::Applied:
    case FixOutcome::Nothing:
        PrintLine(err, "zarvel-check: " + result.message);
        return 0;
    // Every outcome other than Applied and Nothing counts as a failure, including one added later.
    default:
        PrintLine(err, "zarvel-check: " + result.message);
        return 2;
    }
}

int RestoreBookmarks(const std::string& selector, const std::string& backupName, std::FILE* out, std::FILE* err)
{
    std::string error;
    const std::optional<FixTarget> target = FindFixTarget(selector, error);
    if (!target) {
        PrintLine(err, "zarvel-check: " + error);
        return 2;
    }
    const FixResult result = RestoreStoreBackup(*target, backupName);
    const bool restored = result.outcome == FixOutcome::Applied;
    // Success is reported on out without the program's prefix; a failure goes to err with it.
    PrintLine(restored ? out : err, (restored ? "" : "zarvel-check: ") + result.message);
    return restored ? 0 : 2;
}

int ListBookmarkBackups(const std::string& selector, std::FILE* out, std::FILE* err)
{
    std::string error;
    const std::optional<FixTarget> target = FindFixTarget(selector, error);
    if (!target) {
        PrintLine(err, "zarvel-check: " + error);
        return 2;
    }
    const std::vector<std::string> lines = StoreBackupLines(*target);
    for (const std::string& line : lines)
        PrintLine(out, Printable(line));
    // Having no backups is not an error: the note goes to err, out stays empty and the status is
    // still 0.
    if (lines.empty())
        PrintLine(err, "zarvel-check: no backups of " + target->store.string());
    return 0;
}

}  // namespace zarvel::cli
