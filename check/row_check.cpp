/*
 * Checks one link in a fixed order: host, status, then, for a 200 page when made-up paths are
 * given, whether the page says it is not there. The findings are gathered into RowStatusCells and
 * DecideRowVerdict turns them into a verdict. An empty result means the row ended early, through a
 * hook, the stop flag or a cancelled probe; a dead host or a missing answer is still a full
 * result.
 */
#include "check/row_check.h"

#include "probe/link_probe.h"
#include "verdict/parking_list.h"

namespace zarvel {

void DecideRowVerdict(std::string_view url, RowStatusCells& cells, const ParkingList* parking)
{
    // The input only borrows: its views and pointers lead into url and cells, which must stay
    // unchanged until DecideVerdict returns.
    VerdictInput input;
    input.url = url;
    input.code = cells.statusCode;
    input.redirect = cells.redirection ? std::string_view(*cells.redirection) : std::string_view{};
    input.status = &cells.evidence;
    input.host = &cells.hostEvidence;
    input.parking = parking;
    input.notFoundPage = cells.notFoundPage ? &*cells.notFoundPage : nullptr;
    cells.verdict = DecideVerdict(input);
}

namespace {

// What a 200 page says about itself, and when it says it is not there, how its host answers
// a made-up path.
std::optional<NotFoundPageFinding> FindNotFoundPage(std::string_view url, const StatusEvidence& evidence,
                                                    MadeUpPathAnswers& madeUpPaths, LinkProbe& probe,
                                                    const CancelFlag& stop)
{
    const PageStart page{evidence.pageStart, evidence.contentType};
    std::optional<NotFoundSign> sign = FindNotFoundSign(page);
    if (!sign)
        return std::nullopt;
    NotFoundPageFinding finding;
    finding.sign = std::move(*sign);
    // When the question is cut short the finding goes back with the sign alone; CheckOneRow then
    // sees the stop and drops the row.
    if (const std::optional<MadeUpPathAnswer> answer = madeUpPaths.Ask(url, probe, stop)) {
        finding.madeUpUrl = answer->url;
        finding.madeUpCode = answer->code;
        if (answer->code == 200)
            finding.sharedText = SharedPageText(page, PageStart{answer->page, answer->contentType}, url, answer->url);
    }
    return finding;
}

}  // namespace

std::optional<RowStatusCells> CheckOneRow(std::string_view url, const KnownHost& reusable, LinkProbe& probe,
                                          const RowCheckHooks& hooks)
{
    // Static, so that stop can refer to a real flag when the hooks bring none.
    static const CancelFlag kNeverRaised;
    const CancelFlag& stop = hooks.stop != nullptr ? *hooks.stop : kNeverRaised;
    KnownHost host;
    // The cell and its evidence are taken over together, so the verdict rests on the findings
    // behind the reused text.
    if (!reusable.cell.empty()) {
        host = reusable;
    } else {
        std::optional<HostEvidence> found = probe.ProbeHost(url, stop);
        // Nothing here means the probe was cut short. A host found dead does have a value, and its
        // row goes on to the status probe.
        if (!found)
            return std::nullopt;
        host.evidence = std::move(*found);
        host.cell = host.evidence.alive ? kHostAlive : kHostDead;
    }
    if (hooks.hostKnown && !hooks.hostKnown(host))
        return std::nullopt;

    // With made-up paths to ask, the start of a 200 page comes back too.
    std::optional<StatusAnswer> probed =
        hooks.madeUpPaths != nullptr ? probe.ProbeStatusAndPage(url, stop) : probe.ProbeStatus(url, stop);
    if (!probed)
        return std::nullopt;
    const int code = probed->code;
    std::string& redirect = probed->redirect;
    if (hooks.stopAfterStatus && hooks.stopAfterStatus())
        return std::nullopt;
    std::optional<NotFoundPageFinding> notFoundPage;
    if (code == 200 && hooks.madeUpPaths != nullptr) {
        notFoundPage = FindNotFoundPage(url, probed->evidence, *hooks.madeUpPaths, probe, stop);
        if (stop.IsRaised() || probe.IsCancelled())
            return std::nullopt;  // the made-up path's answer may be missing: no verdict
    }
    // The page has served its purpose; rows wait in memory for their turn without it.
    std::string().swap(probed->evidence.pageStart);

    RowStatusCells cells;
    // Without an answer redirection stays unset, and the writer leaves that column alone. With an
    // answer it is set even when empty, so the writer replaces an older target.
    if (code == -1) {
        cells.code = kNoAnswerCode;
        cells.status = kNoAnswerStatus;
    } else {
        cells.code = std::to_string(code);
        cells.status = probe.GetReasonPhrase(code);
        cells.redirection = std::move(redirect);
    }
    cells.statusCode = code;
    cells.evidence = std::move(probed->evidence);
    cells.hostEvidence = std::move(host.evidence);
    cells.notFoundPage = std::move(notFoundPage);
    // Comes after the fields above are filled, because the verdict is read from the cells and no
    // longer from probed or host, which have been moved from.
    DecideRowVerdict(url, cells, CurrentParkingList().get());
    // A time other than 0 tells the writer to date the history by this check and not by the moment
    // of writing.
    cells.checkedAt = CheckTimeNow();
    return cells;
}

}  // namespace zarvel
