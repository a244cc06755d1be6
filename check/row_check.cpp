#include "check/row_check.h"

#include "probe/link_probe.h"
#include "verdict/parking_list.h"

namespace zarvel {

void DecideRowVerdict(std::string_view url, RowStatusCells& cells, const ParkingList* parking)
{
    VerdictInput input;
    input.url = url;
    input.code = cells.statusCode;
    input.redirect = cells.redirection ? std::string_view(*cells.redirection) : std::string_view{};
    input.status = &cells.evidence;
    input.host = &cells.hostEvidence;
    input.parking = parking;
    cells.verdict = DecideVerdict(input);
}

std::optional<RowStatusCells> CheckOneRow(std::string_view url, const KnownHost& reusable, LinkProbe& probe,
                                          const RowCheckHooks& hooks)
{
    static const CancelFlag kNeverRaised;
    const CancelFlag& stop = hooks.stop != nullptr ? *hooks.stop : kNeverRaised;
    KnownHost host;
    if (!reusable.cell.empty()) {
        host = reusable;
    } else {
        std::optional<HostEvidence> found = probe.ProbeHost(url, stop);
        if (!found)
            return std::nullopt;
        host.evidence = std::move(*found);
        host.cell = host.evidence.alive ? kHostAlive : kHostDead;
    }
    if (hooks.hostKnown && !hooks.hostKnown(host))
        return std::nullopt;

    std::optional<StatusAnswer> probed = probe.ProbeStatus(url, stop);
    if (!probed)
        return std::nullopt;
    const int code = probed->code;
    std::string& redirect = probed->redirect;
    if (hooks.stopAfterStatus && hooks.stopAfterStatus())
        return std::nullopt;

    RowStatusCells cells;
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
    DecideRowVerdict(url, cells, CurrentParkingList().get());
    cells.checkedAt = CheckTimeNow();
    return cells;
}

}  // namespace zarvel
