#include "check/row_check.h"

#include "check/link_probe.h"

namespace zarvel {

std::optional<RowStatusCells> CheckOneRow(std::string_view url, std::string_view reusableHost, LinkProbe& probe,
                                          const RowCheckHooks& hooks)
{
    std::string host;
    if (!reusableHost.empty()) {
        host = reusableHost;
    } else {
        const bool alive = probe.ProbeHost(url);
        if (probe.IsCancelled())
            return std::nullopt;
        host = alive ? kHostAlive : kHostDead;
    }
    if (hooks.hostKnown && !hooks.hostKnown(host))
        return std::nullopt;

    std::string redirect;
    StatusEvidence evidence;
    const int code = probe.ProbeStatus(url, redirect, evidence);
    if (probe.IsCancelled())
        return std::nullopt;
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
    cells.evidence = std::move(evidence);
    return cells;
}

}  // namespace zarvel
