#pragma once
// Which bookmarks a fix changes, decided from the checked table before any store is touched.
//
// A bookmark is only ever moved, deleted or replaced by an archived copy for a link whose
// latest check says broken and proves its page gone (a 404 or 410 or a dead page answering
// 200 that a second request confirmed, a domain its registry does not know, a name its own
// name servers deny, a parked domain), and not when its history says it answered well within
// the last day. A broken link without such proof (no answer, a time-out, a TLS failure, a 5xx)
// is listed as kept and left where it is. Nothing is planned at all for a run in which the
// network seemed down, or in which most links got no answer. Planning again on the same
// verdicts after the plan was applied finds nothing more to do.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/row_record.h"
#include "verdict/link_history.h"
#include "verdict/verdict.h"

namespace zarvel {

class ResultsTable;

enum FixAction : unsigned {
    kFixMoveBroken = 1u << 0,
    kFixDeleteBroken = 1u << 1,
    kFixApplyRedirects = 1u << 2,
    kFixDedupe = 1u << 3,
};

// The actions' names, in the order of their flags (the first is 1u << 0).
inline constexpr std::string_view kFixActionNames[] = {"move-broken", "delete-broken", "apply-redirects", "dedupe"};

// "move-broken,apply-redirects" → the flags; nothing for an empty list or an unknown name
// (whose text goes to `unknown`).
[[nodiscard]] std::optional<unsigned> ParseFixActions(std::string_view text, std::string* unknown = nullptr);

// The folder broken bookmarks are moved into, below "Other bookmarks".
inline constexpr std::string_view kBrokenLinksFolderName = "Broken links 失效链接";
// A link that worked this recently is left alone whatever its latest check said.
inline constexpr CheckTime kRecentlyWorkedSeconds = 24 * 60 * 60;

// One bookmark of a store, in the browser's own order (depth first, as its tree shows it).
struct StoreBookmark {
    std::string id;          // the store's own id (Chromium's "id", Firefox's moz_bookmarks.id)
    std::string url;
    std::string title;
    std::string folderPath;  // "Bookmarks bar/News": the folders that hold it, root first
};

// What the check found for one link.
struct LinkFacts {
    int row = -1;
    VerdictClass verdictClass = VerdictClass::None;
    int code = -1;               // the status code, -1 when none came
    std::string redirect;        // the redirect's target, when the answer was one
    std::optional<CheckTime> lastOk;
    std::optional<ArchivedCopy> archived;
    GoneProof proof = GoneProof::None;  // what the verdict proves about the page being gone
};

// The facts of `url` in the table (the first row with that link, ASCII case ignored), or
// nothing when the table does not hold it.
[[nodiscard]] std::optional<LinkFacts> LinkFactsFromTable(const ResultsTable& table, std::string_view url);

enum class FixChangeKind { Move, Delete, Replace };

struct FixChange {
    FixChangeKind kind = FixChangeKind::Delete;
    std::string bookmarkId;
    int row = -1;                // the table's row of the link; -1 for a duplicate's removal
    std::string oldUrl;
    std::string newUrl;          // Replace: the new link
    std::string title;
    std::string folderPath;      // where the bookmark is now
    std::string targetFolder;    // Move: the sub-folder of the broken-links folder ("Bookmarks bar › News")
    std::string reason;          // "broken", "301", "https", "duplicate", "archived copy"
};

struct FixPlan {
    std::vector<FixChange> changes;  // in the store's order
    std::vector<FixChange> kept;     // broken without proof, left as they are: only the bookmark and
                                     // the reason (why) are filled in
    int moves = 0;
    int deletions = 0;
    int replacements = 0;
    int duplicates = 0;              // of the deletions, those that were duplicates
    std::string refusal;             // why nothing is planned (network down), else empty
};

struct FixPlanInput {
    unsigned actions = 0;
    bool networkSeemedDown = false;  // the run found most links failing the same local way
    CheckTime now = 0;
    bool useArchivedCopies = false;  // apply-redirects: a broken link with an archived copy gets it
};

// The changes for `bookmarks` (a store's bookmarks in its order); `facts` answers for a link.
template <typename FactsOf>
[[nodiscard]] FixPlan PlanBookmarkFixes(const std::vector<StoreBookmark>& bookmarks, const FixPlanInput& input,
                                        FactsOf&& facts);

// The same with facts from the table.
[[nodiscard]] FixPlan PlanBookmarkFixes(const std::vector<StoreBookmark>& bookmarks, const FixPlanInput& input,
                                        const ResultsTable& table);

// The planner itself, over facts already gathered (nullopt: the table does not hold the link).
[[nodiscard]] FixPlan PlanBookmarkFixesFrom(const std::vector<StoreBookmark>& bookmarks,
                                            const std::vector<std::optional<LinkFacts>>& facts,
                                            const FixPlanInput& input);

template <typename FactsOf>
FixPlan PlanBookmarkFixes(const std::vector<StoreBookmark>& bookmarks, const FixPlanInput& input, FactsOf&& facts)
{
    std::vector<std::optional<LinkFacts>> gathered;
    gathered.reserve(bookmarks.size());
    for (const StoreBookmark& bookmark : bookmarks)
        gathered.push_back(facts(bookmark.url));
    return PlanBookmarkFixesFrom(bookmarks, gathered, input);
}

// The sub-folder name that keeps a moved bookmark's old place visible: "Bookmarks bar › News".
[[nodiscard]] std::string BrokenSubfolderName(std::string_view folderPath);

// The http → https upgrade of the same host and path: true when `target` is `url` with only
// its scheme changed from http to https (an explicit :80 may become none).
[[nodiscard]] bool IsHttpsUpgradeOf(std::string_view url, std::string_view target);

// One line per change and a last line of counts, as `--dry-run` prints them.
[[nodiscard]] std::vector<std::string> FixPlanLines(const FixPlan& plan);

}  // namespace zarvel
