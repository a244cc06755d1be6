/*
 * Decides what happens to each bookmark and builds a plan; no store is touched here. Facts about
 * each link come from the results table, one entry per bookmark at the same index, and
 * PlanBookmarkFixesFrom walks both lists in store order. For each bookmark it first picks at most
 * one change from the link's facts, then lets the duplicate check override that choice, and only
 * then records and counts it. That order matters, because duplicates are judged by the link a
 * bookmark will have after its change. FixPlanLines renders the finished plan as text.
 */
#include "fix/bookmark_fix_plan.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <unordered_set>

#include "platform/text.h"
#include "table/results_table.h"

namespace zarvel {

namespace {

// ParseFixActions turns a name's index into a flag by shifting, so names and flags must stay in
// the same order and number.
static_assert(std::size(kFixActionNames) == 4 && kFixDedupe == 1u << 3, "one name a flag, in the flags' order");

// The whole cell has to be a number: "404" gives 404, while an empty cell or "404 x" gives -1,
// which the planner reads as no answer.
int ParseCode(const std::string& text)
{
    int code = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    return error == std::errc() && end == text.data() + text.size() ? code : -1;
}

bool IsWebLink(std::string_view url)
{
    return StartsWithIgnoreAsciiCase(url, "http://") || StartsWithIgnoreAsciiCase(url, "https://");
}

// The name must be a whole folder below some parent: it has to end the path or be followed by a
// slash, so a folder whose name merely begins with it does not count.
bool InBrokenLinksFolder(const std::string& folderPath)
{
    const std::string marker = "/" + std::string(kBrokenLinksFolderName);
    const size_t at = folderPath.find(marker);
    return at != std::string::npos &&
           (at + marker.size() == folderPath.size() || folderPath[at + marker.size()] == '/');
}

// Only A to Z change; the bytes of UTF-8 text pass through untouched, whatever the locale.
std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace

// "move-broken,dedupe" gives 1 | 8 = 9, and naming an action twice changes nothing. Names must
// match exactly, without blanks. A trailing comma is accepted, since the loop ends on the empty
// rest, but a leading or doubled one yields an empty name and fails. For an empty list `unknown`
// is left untouched.
std::optional<unsigned> ParseFixActions(std::string_view text, std::string* unknown)
{
    unsigned actions = 0;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        const auto* found = std::find(std::begin(kFixActionNames), std::end(kFixActionNames), name);
        if (found == std::end(kFixActionNames)) {
            if (unknown != nullptr)
                *unknown = std::string(name);
            return std::nullopt;
        }
        actions |= 1u << (found - std::begin(kFixActionNames));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (actions == 0)
        return std::nullopt;
    return actions;
}

std::optional<LinkFacts> LinkFactsFromTable(const ResultsTable& table, std::string_view url)
{
    const int row = table.FindRowByUrl(url);
    if (row < 0)
        return std::nullopt;
    const RowRecord& record = table.Record(row);
    LinkFacts facts;
    facts.row = row;
    facts.verdictClass = record.verdict.verdictClass;
    facts.code = ParseCode(table.Cell(row, ResultColumn::Code));
    facts.redirect = table.Cell(row, ResultColumn::Redirection);
    facts.lastOk = record.history.lastOk;
    facts.archived = record.archived;
    facts.proof = record.verdict.proof;
    return facts;
}

// The template asks for all facts before the planner starts, so the lambda's reference to the
// table is used only during this call.
FixPlan PlanBookmarkFixes(const std::vector<StoreBookmark>& bookmarks, const FixPlanInput& input,
                          const ResultsTable& table)
{
    return PlanBookmarkFixes(bookmarks, input, [&table](const std::string& url) { return LinkFactsFromTable(table, url); });
}

bool IsHttpsUpgradeOf(std::string_view url, std::string_view target)
{
    if (!StartsWithIgnoreAsciiCase(url, "http://") || !StartsWithIgnoreAsciiCase(target, "https://"))
        return false;
    std::string_view rest = url.substr(7);
    std::string_view targetRest = target.substr(8);
    // An explicit default port of the old link does not belong to the new one.
    const size_t hostEnd = rest.find_first_of("/?#");
    std::string_view host = rest.substr(0, hostEnd);
    // Everything from the first slash, question mark or hash on, so the query and fragment must
    // match too, and with exact case, unlike the host.
    const std::string_view path = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
    if (host.ends_with(":80"))
        host.remove_suffix(3);
    const size_t targetHostEnd = targetRest.find_first_of("/?#");
    std::string_view targetHost = targetRest.substr(0, targetHostEnd);
    const std::string_view targetPath =
        targetHostEnd == std::string_view::npos ? std::string_view() : targetRest.substr(targetHostEnd);
    if (targetHost.ends_with(":443"))
        targetHost.remove_suffix(4);
    // No path and a lone slash name the same page: host A.test:80 without a path upgrades to
    // a.test with "/". The leniency ends there, so "?q" and "/?q" count as different.
    const bool samePath = path == targetPath || (path.empty() && targetPath == "/") || (path == "/" && targetPath.empty());
    return !host.empty() && EqualsIgnoreAsciiCase(host, targetHost) && samePath;
}

// Replacing the slashes makes one folder name out of a whole path, so "a/b" becomes a single
// folder and not two nested ones. An empty path still needs a name and gets a dash.
std::string BrokenSubfolderName(std::string_view folderPath)
{
    std::string name;
    for (const char c : folderPath) {
        if (c == '/')
            name += " › ";
        else
            name += c;
    }
    return name.empty() ? std::string("—") : name;
}

namespace {

// True when most links of the check got no answer at all (a registry's or a name server's
// answer counts as one): such a run says more about the machine's network than the links.
bool MostGotNoAnswer(const std::vector<std::optional<LinkFacts>>& facts)
{
    int decided = 0;
    int silent = 0;
    for (const std::optional<LinkFacts>& fact : facts) {
        // Links missing from the table or without a verdict say nothing about the network and are
        // left out of both counts.
        if (!fact || fact->verdictClass == VerdictClass::None)
            continue;
        ++decided;
        if (fact->code < 0 && fact->proof != GoneProof::Authoritative)
            ++silent;
    }
    // At least two silent links are needed, so one dead link in a tiny run does not block the
    // plan. Two of three trips it (4 > 3); two of four, exactly half, does not (4 > 4). Bookmarks
    // are counted, so a link bookmarked twice counts twice.
    return silent >= 2 && silent * 2 > decided;
}

// Called only for a broken link whose proof did not suffice. The missing answer is tested first,
// so it is the reason given whatever the proof says; a 503 falls through to the last line.
std::string KeptReason(const LinkFacts& fact)
{
    if (fact.code < 0)
        return "kept: no answer from the server";
    if (fact.proof == GoneProof::Unconfirmed)
        return "kept: not confirmed by a second request";
    return "kept: no proof that the page is gone";
}

}  // namespace

FixPlan PlanBookmarkFixesFrom(const std::vector<StoreBookmark>& bookmarks,
                              const std::vector<std::optional<LinkFacts>>& facts, const FixPlanInput& input)
{
    FixPlan plan;
    // Both refusals return before any bookmark is looked at, so duplicates are not removed in such
    // a run either.
    if (input.networkSeemedDown) {
        plan.refusal = "the network seemed to be down during the check; no bookmark is changed on its results";
        return plan;
    }
    if (MostGotNoAnswer(facts)) {
        plan.refusal = "most links got no answer during the check (is the network down?); no bookmark is changed "
                       "on its results";
        return plan;
    }
    std::unordered_set<std::string> seen;  // dedupe: the links kept so far, ASCII case folded
    for (size_t i = 0; i < bookmarks.size(); ++i) {
        const StoreBookmark& bookmark = bookmarks[i];
        // A facts list shorter than the bookmarks counts as "not in the table" for the rest. The
        // conditional yields a temporary copy, which the reference keeps alive for this round of
        // the loop.
        const std::optional<LinkFacts>& fact = i < facts.size() ? facts[i] : std::nullopt;
        FixChange change;
        change.bookmarkId = bookmark.id;
        change.oldUrl = bookmark.url;
        change.title = bookmark.title;
        change.folderPath = bookmark.folderPath;
        change.row = fact ? fact->row : -1;
        bool planned = false;
        std::string finalUrl = bookmark.url;

        // A success 82,800 seconds ago (23 hours) still shields the link; at exactly 86,400 it no
        // longer does. The shield covers only the broken verdict: a permanent redirect is still
        // applied.
        const bool recentlyWorked = fact && fact->lastOk && input.now - *fact->lastOk < kRecentlyWorkedSeconds;
        const bool brokenAtAll = fact && fact->verdictClass == VerdictClass::Broken && !recentlyWorked;
        const bool broken = brokenAtAll && ProvesGone(fact->proof);
        // Whether the chosen actions would have touched this bookmark had its page been proven
        // gone. With dedupe alone nothing would have, so nothing is listed as kept.
        const bool wouldRemove = (input.actions & (kFixDeleteBroken | kFixMoveBroken)) ||
                                 ((input.actions & kFixApplyRedirects) && input.useArchivedCopies && fact &&
                                  fact->archived);
        std::optional<FixChange> kept;
        // Copied before the branches below fill in change, so the kept entry carries just the
        // bookmark, its row and the reason. Bookmarks already in the broken-links folder are not
        // listed again on each run.
        if (brokenAtAll && !broken && wouldRemove && !InBrokenLinksFolder(bookmark.folderPath)) {
            kept = change;
            kept->reason = KeptReason(*fact);
        }
        // The first branch that fits wins: an archived copy saves the bookmark from deletion, and
        // deletion goes before moving when both actions are set.
        if (broken && (input.actions & kFixApplyRedirects) && input.useArchivedCopies && fact->archived &&
            IsWebLink(fact->archived->url)) {
            change.kind = FixChangeKind::Replace;
            change.newUrl = fact->archived->url;
            change.reason = "archived copy";
            planned = true;
        } else if (broken && (input.actions & kFixDeleteBroken)) {
            change.kind = FixChangeKind::Delete;
            change.reason = "broken";
            planned = true;
        } else if (broken && (input.actions & kFixMoveBroken) && !InBrokenLinksFolder(bookmark.folderPath)) {
            // Reached only for bookmarks outside the broken-links folder; otherwise a second run
            // would move them again, under a name built from their new place.
            change.kind = FixChangeKind::Move;
            change.targetFolder = BrokenSubfolderName(bookmark.folderPath);
            change.reason = "broken";
            planned = true;
        } else if (fact && (input.actions & kFixApplyRedirects) && IsWebLink(fact->redirect) &&
                   fact->redirect != bookmark.url) {
            // 301 and 308 are HTTP's permanent redirects, so their target is taken wherever it
            // leads.
            if (fact->code == 301 || fact->code == 308) {
                change.kind = FixChangeKind::Replace;
                change.newUrl = fact->redirect;
                change.reason = std::to_string(fact->code);
                planned = true;
            } else if (fact->code >= 300 && fact->code < 400 && IsHttpsUpgradeOf(bookmark.url, fact->redirect)) {
                // Other 3xx codes, such as 302 or 307, are temporary; they are followed only when
                // nothing but the scheme changes.
                change.kind = FixChangeKind::Replace;
                change.newUrl = fact->redirect;
                change.reason = "https";
                planned = true;
            }
        }
        // Duplicates are judged by the new link: if one bookmark is replaced by the link that a
        // later one already has, the later one goes.
        if (planned && change.kind == FixChangeKind::Replace)
            finalUrl = change.newUrl;
        // A moved bookmark stays in the store, so it is a copy kept like any other: a later
        // copy goes now, not in the next run.
        const bool removed = planned && change.kind == FixChangeKind::Delete;
        // A bookmark being deleted must not claim its link, or a later copy would be called a
        // duplicate of something that is gone. Links other than http and https are never
        // deduplicated.
        if (!removed && (input.actions & kFixDedupe) && IsWebLink(finalUrl)) {
            if (!seen.insert(AsciiLower(finalUrl)).second) {
                // A later copy of a link already kept goes, whatever else was planned for it.
                change.kind = FixChangeKind::Delete;
                // A move or replacement may have been filled in above; its leftovers are cleared
                // so the change reads as a plain deletion, and row -1 prints as "-".
                change.newUrl.clear();
                change.targetFolder.clear();
                change.reason = "duplicate";
                change.row = -1;
                planned = true;
                // Without this the same bookmark would be listed both as kept and as deleted.
                kept.reset();
            }
        }
        if (kept)
            plan.kept.push_back(std::move(*kept));
        if (!planned)
            continue;
        // Counted by the final kind, after the duplicate check, and before change is moved into
        // the list. The text "duplicate" is what tells those deletions apart, so it must match the
        // reason set above.
        switch (change.kind) {
        case FixChangeKind::Move: ++plan.moves; break;
        case FixChangeKind::Delete:
            ++plan.deletions;
            if (change.reason == "duplicate")
                ++plan.duplicates;
            break;
        case FixChangeKind::Replace: ++plan.replacements; break;
        }
        plan.changes.push_back(std::move(change));
    }
    return plan;
}

// Fields are separated by tabs: action, row, old link, detail. Rows are printed from 1, so row 0
// shows as 1. Kept bookmarks follow all the changes, and the counts are the last line even for an
// empty plan. A plan's refusal is not printed here; the caller has to show it.
std::vector<std::string> FixPlanLines(const FixPlan& plan)
{
    std::vector<std::string> lines;
    for (const FixChange& change : plan.changes) {
        const std::string row = change.row >= 0 ? std::to_string(change.row + 1) : "-";
        switch (change.kind) {
        case FixChangeKind::Move:
            lines.push_back("move\t" + row + "\t" + change.oldUrl + "\t" + std::string(kBrokenLinksFolderName) + "/" +
                            change.targetFolder);
            break;
        case FixChangeKind::Delete:
            lines.push_back("delete\t" + row + "\t" + change.oldUrl + "\t" + change.reason + " in " + change.folderPath);
            break;
        case FixChangeKind::Replace:
            lines.push_back("replace\t" + row + "\t" + change.oldUrl + "\t" + change.newUrl + " (" + change.reason + ")");
            break;
        }
    }
    for (const FixChange& kept : plan.kept)
        lines.push_back("keep\t" + (kept.row >= 0 ? std::to_string(kept.row + 1) : std::string("-")) + "\t" +
                        kept.oldUrl + "\t" + kept.reason);
    // Duplicates are part of the deletions, not added to them: two broken links and one duplicate
    // give "3 deleted (1 duplicates)".
    std::string counts = std::to_string(plan.moves) + " moved, " + std::to_string(plan.deletions) + " deleted (" +
                         std::to_string(plan.duplicates) + " duplicates), " + std::to_string(plan.replacements) +
                         " replaced";
    if (!plan.kept.empty())
        counts += ", " + std::to_string(plan.kept.size()) + " broken kept without proof";
    lines.push_back(std::move(counts));
    return lines;
}

}  // namespace zarvel
