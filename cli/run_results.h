#pragma once
// The results of one zarvel-check run as a results table: one row per link, in the order of
// the links, made as the run reaches them (a source may still be adding links).
//
// With a session file, a link the session holds (same URL, ASCII letter case ignored) starts
// from that row: its history, its Title and Referer cells, and its earlier results. With a
// maximum age, a link whose last check there was OK within that age keeps its cells and record
// and is not checked again ("kept"); every other link is checked, and a checked link's history
// counts the new check.
//
// Rows the run decided (checked or kept) are the run's results; a row not decided (the run
// was interrupted) keeps what the session had for it, so that saving loses nothing.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/link_list.h"
#include "store/session_lock.h"
#include "table/results_table.h"

namespace zarvel::cli {

class RunResults {
public:
    // `session`: the rows of the session file (null or empty for none). `now` is the time
    // the maximum age is counted back from.
    RunResults(const LinkList& links, std::unique_ptr<ResultsTable> session,
               std::optional<std::chrono::seconds> maxAge, CheckTime now);

    // Makes the rows up to `row` (which must be a link of the list); true when that row keeps
    // its results from the session and needs no check.
    bool Prepare(int row);
    // Makes a row for every link of the list.
    void PrepareAll();
    // An interrupted crawl had not found every link yet: the session's rows of links it did not
    // reach are added after the run's, as the session had them, so that saving loses nothing.
    void KeepSessionRowsNotReached();

    [[nodiscard]] ResultsTable& Table() noexcept { return m_table; }
    [[nodiscard]] const ResultsTable& Table() const noexcept { return m_table; }
    [[nodiscard]] bool IsKept(int row) const;
    [[nodiscard]] int KeptCount() const noexcept { return m_keptCount; }

    void SetDecided(int row);
    [[nodiscard]] bool IsDecided(int row) const;

    // The table the reports show: every row made so far, those not decided without results
    // (they count as unchecked).
    [[nodiscard]] std::unique_ptr<ResultsTable> ReportTable() const;

private:
    const LinkList& m_links;
    std::unique_ptr<ResultsTable> m_session;
    std::optional<std::chrono::seconds> m_maxAge;
    CheckTime m_now;
    ResultsTable m_table;
    std::vector<char> m_kept;     // per row made
    std::vector<char> m_decided;  // per row made
    int m_keptCount = 0;
};

// The session file of --session, read before the run. The lock a Zarvel window holds on its
// session file is taken for the whole run, so a window and a run never write it both.
struct RunSession {
    std::filesystem::path path;
    std::unique_ptr<SessionLock> lock;
    std::unique_ptr<ResultsTable> table;  // empty when the file does not exist yet
};

// Nothing (with `error` set) when a window has the file open, or it exists but cannot be read.
[[nodiscard]] std::optional<RunSession> OpenRunSession(const std::filesystem::path& path, std::string& error);

// Adds the session's links to the list, in its order: what a run with no other source checks.
// False (with `error` set) when the session holds no link.
[[nodiscard]] bool AddSessionLinks(const RunSession& session, LinkList& links, std::string& error);

}  // namespace zarvel::cli
