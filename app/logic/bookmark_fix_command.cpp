// The context menu's "修复浏览器书签 Fix Browser Bookmarks..." and "Undo 撤销": a profile whose
// bookmarks are in the table, the actions, a preview of every change, then Apply; the fix's
// backup goes back with Undo until the next fix.

#include <memory>

#include "app/logic/zarvel_dlg.h"
#include "fix/bookmark_fix_plan.h"
#include "fix/bookmark_fixer.h"
#include "fix/store_backups.h"

namespace zarvel {

namespace {

constexpr const char* kCaption = "修复浏览器书签 Fix Browser Bookmarks";

// A store together with what was read from it; preview, plan and apply all work from this one
// snapshot.
struct OfferedProfile {
    FixTarget target;
    FixStoreSnapshot snapshot;
};

// Runs for each preview and once more for the plan that is applied. The bookmarks come from the
// snapshot, while the verdicts come from the table and the time from the clock at the moment of
// the call.
FixPlan PlanFor(const OfferedProfile& profile, const ResultsTable& table, const BookmarkFixChoice& choice,
                bool networkSeemedDown)
{
    FixPlanInput input;
    input.actions = choice.actions;
    input.useArchivedCopies = choice.useArchivedCopies;
    input.networkSeemedDown = networkSeemedDown;
    input.now = CheckTimeNow();
    return PlanBookmarkFixes(profile.snapshot.bookmarks, input, table);
}

// Lists the changes first, then the links that are kept, and only then decides whether Apply is
// offered. A refused plan or a running browser returns early with its notice, so the lines still
// show but canApply is not set from the plan.
BookmarkFixPreview PreviewOf(const FixPlan& plan, const OfferedProfile& profile)
{
    BookmarkFixPreview preview;
    for (const FixChange& change : plan.changes) {
        BookmarkFixPreviewLine line;
        // Rows count from 0 in the table and from 1 on screen: row 0 shows as "1", and a negative
        // row, which has no place in the table, as "-".
        line.row = change.row >= 0 ? std::to_string(change.row + 1) : "-";
        line.oldLink = change.oldUrl;
        switch (change.kind) {
        case FixChangeKind::Move:
            line.change = std::string(kBrokenLinksFolderName) + "/" + change.targetFolder;
            break;
        case FixChangeKind::Delete:
            line.change = change.reason == "duplicate" ? "delete (duplicate)" : "delete";
            break;
        case FixChangeKind::Replace: line.change = change.newUrl; break;
        }
        preview.lines.push_back(std::move(line));
    }
    // Broken links without proof stay: the preview says so, so that none seems forgotten.
    for (const FixChange& kept : plan.kept) {
        BookmarkFixPreviewLine line;
        line.row = kept.row >= 0 ? std::to_string(kept.row + 1) : "-";
        line.oldLink = kept.oldUrl;
        line.change = kept.reason;
        preview.lines.push_back(std::move(line));
    }
    // The last line of FixPlanLines serves as the summary; back() requires that list to be
    // non-empty.
    preview.counts = FixPlanLines(plan).back();
    if (!plan.refusal.empty()) {
        preview.notice = plan.refusal;
        return preview;
    }
    if (std::string refusal = BrowserRunningRefusal(profile.target); !refusal.empty()) {
        preview.notice = std::move(refusal);
        return preview;
    }
    // Unlike the two notices above, this one does not hold Apply back; FixBrowserBookmarks asks
    // for a confirmation later.
    if (profile.snapshot.syncSignedIn)
        preview.notice = SyncWarning(profile.target);
    preview.canApply = !plan.changes.empty();
    return preview;
}

}  // namespace

// Reads the stores, lets the view ask for a choice with live previews, then plans again from the
// final choice and applies that plan. Every return before ApplyBookmarkFix leaves the stores
// unwritten and the undo target as it was.
void CZarvelDlg::FixBrowserBookmarks()
{
    if (m_bWorkerActive || !m_bControlsEnabled)
        return;
    // The profiles whose bookmarks are in the table, read now: Apply writes only while the
    // store is still as read here.
    auto offered = std::make_shared<std::vector<OfferedProfile>>();
    BookmarkFixRequest request;
    for (FixTarget& target : FixTargets()) {
        std::string error;
        std::optional<FixStoreSnapshot> snapshot = ReadFixStore(target, error);
        // A store that cannot be read is left out without a message; its error text is not shown.
        if (!snapshot)
            continue;
        bool inTable = false;
        // One bookmark found in the table is enough to offer the profile, so the search stops at
        // the first match.
        for (const StoreBookmark& bookmark : snapshot->bookmarks)
            if (m_listResults.FindRowByUrl(bookmark.url) >= 0) {
                inTable = true;
                break;
            }
        if (!inTable)
            continue;
        // Both lists grow together, because choice.profile is used as an index into offered. The
        // name has to be copied before the next line moves the target away.
        request.profiles.push_back(target.name);
        offered->push_back({std::move(target), std::move(*snapshot)});
    }
    if (offered->empty()) {
        m_view.ShowMessageBox({"No browser profile holds bookmarks of this table. 表中没有浏览器书签。", kCaption,
                               MessageBoxButtons::Ok, MessageBoxIcon::Information, MessageBoxAnswer::Ok});
        return;
    }
    // Stops at the first row with an archived copy; one is enough.
    for (int row = 0; row < m_listResults.RowCount() && !request.archivedCopiesKnown; ++row)
        request.archivedCopiesKnown = m_listResults.Record(row).archived.has_value();
    // No bookmark changes on the results of a run that found the network down.
    const bool networkSeemedDown = m_listResults.NetworkSeemedDown();
    // The callback holds its own share of offered, so the snapshots live as long as the request or
    // a copy of it does.
    request.preview = [this, offered, networkSeemedDown](const BookmarkFixChoice& choice) {
        if (choice.profile < 0 || static_cast<size_t>(choice.profile) >= offered->size())
            return BookmarkFixPreview{};
        const OfferedProfile& profile = (*offered)[static_cast<size_t>(choice.profile)];
        return PreviewOf(PlanFor(profile, m_listResults, choice, networkSeemedDown), profile);
    };
    const std::optional<BookmarkFixChoice> choice = m_view.AskForBookmarkFix(request);
    if (!choice || choice->profile < 0 || static_cast<size_t>(choice->profile) >= offered->size())
        return;
    const OfferedProfile& profile = (*offered)[static_cast<size_t>(choice->profile)];
    // Planned afresh instead of taken from the preview, which holds only display text. The refusal
    // and the empty plan are therefore checked again here.
    const FixPlan plan = PlanFor(profile, m_listResults, *choice, networkSeemedDown);
    if (!plan.refusal.empty() || plan.changes.empty())
        return;
    // The question appears only for a profile signed in to sync. No is the default, and any answer
    // but Yes ends the command before anything is written.
    if (profile.snapshot.syncSignedIn &&
        m_view.ShowMessageBox({SyncWarning(profile.target) + "\nApply the changes? 应用更改？", kCaption,
                               MessageBoxButtons::YesNo, MessageBoxIcon::Information, MessageBoxAnswer::No}) !=
            MessageBoxAnswer::Yes)
        return;
    const FixResult result = ApplyBookmarkFix(profile.target, profile.snapshot, plan, CheckTimeNow());
    if (result.outcome == FixOutcome::Applied) {
        // Set only after a successful fix, so a failed one leaves an earlier fix's undo available.
        m_undoFixTarget = profile.target;
        SetStatusText(result.message);
        return;
    }
    m_view.ShowMessageBox({result.message, kCaption, MessageBoxButtons::Ok, MessageBoxIcon::Error, MessageBoxAnswer::Ok});
}

// Restores the backup of the store fixed last. Success clears the target, so a second Undo does
// nothing until another fix is applied; a failure keeps it, so Undo can be tried again.
void CZarvelDlg::UndoBookmarkFix()
{
    if (!m_undoFixTarget || m_bWorkerActive)
        return;
    const FixResult result = RestoreStoreBackup(*m_undoFixTarget);
    if (result.outcome == FixOutcome::Applied) {
        m_undoFixTarget.reset();
        SetStatusText(result.message);
        return;
    }
    m_view.ShowMessageBox({result.message, kCaption, MessageBoxButtons::Ok, MessageBoxIcon::Error, MessageBoxAnswer::Ok});
}

}  // namespace zarvel
