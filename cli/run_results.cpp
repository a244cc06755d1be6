/*
 * Grows a results table row by row from the list of links, filling each new row from the session
 * row with the same URL if there is one. Two flag vectors run parallel to the table and say which
 * rows were kept and which were decided, so whatever appends a row must also append to both. A row
 * has to be prepared before it can be marked as decided. The functions at the end load a session
 * under its lock and turn its rows into links.
 */
#include "cli/run_results.h"

#include "platform/whole_file.h"
#include "store/session_file.h"
#include "table/fresh_rows.h"

namespace zarvel::cli {

// The list is held by reference: it must outlive this object, and links added to it later are seen
// by the next Prepare.
RunResults::RunResults(const LinkList& links, std::unique_ptr<ResultsTable> session,
                       std::optional<std::chrono::seconds> maxAge, CheckTime now)
    : m_links(links), m_session(std::move(session)), m_maxAge(maxAge), m_now(now)
{
}

// Rows are made without gaps, so row n belongs to link n. With 2 rows made and 10 links,
// Prepare(4) makes rows 2, 3 and 4; a later Prepare(1) makes nothing and only answers from the
// flag. A row past the end of the list stops at the last link and gives false.
bool RunResults::Prepare(int row)
{
    while (m_table.RowCount() <= row && m_table.RowCount() < m_links.Count()) {
        const int next = m_table.RowCount();
        RowCells cells;
        cells[ColumnIndex(ResultColumn::Id)] = std::to_string(next + 1);
        cells[ColumnIndex(ResultColumn::Url)] = m_links.Url(next);
        const int earlier = m_session ? m_session->FindRowByUrl(m_links.Url(next)) : -1;
        bool kept = false;
        if (earlier >= 0) {
            // The session's results stay in the row until the run decides it anew.
            const RowCells stored = m_session->RowText(earlier);
            // Id and Url are left out: they come from this run's list, whose order and spelling
            // may differ from the session's.
            for (const ResultColumn column : {ResultColumn::Host, ResultColumn::Code, ResultColumn::Status,
                                              ResultColumn::Redirection, ResultColumn::Title, ResultColumn::Referer})
                cells[ColumnIndex(column)] = stored[ColumnIndex(column)];
            // Without a maximum age nothing is kept, however recent the stored check is.
            kept = m_maxAge && IsFreshOkRow(*m_session, earlier, m_now, *m_maxAge);
        }
        const int made = m_table.AppendRow(std::move(cells));
        // The record is copied for rows to be checked again as well, since their history continues
        // from it.
        if (earlier >= 0)
            m_table.SetRecord(made, m_session->Record(earlier));
        // A kept row also starts undecided. It needs SetDecided like a checked one, or the row
        // output skips it and the report shows it without results.
        m_kept.push_back(kept ? 1 : 0);
        m_decided.push_back(0);
        if (kept)
            ++m_keptCount;
    }
    return IsKept(row);
}

void RunResults::PrepareAll()
{
    if (m_links.Count() > 0)
        (void)Prepare(m_links.Count() - 1);
}

// Call this once the list is final and the output has been built. The rows added here have no link
// at their index, which Prepare relies on, and ReportTable would include them. With 3 links and 2
// session rows not among them, the new rows get Ids 4 and 5.
void RunResults::KeepSessionRowsNotReached()
{
    if (!m_session)
        return;
    PrepareAll();
    for (int row = 0; row < m_session->RowCount(); ++row) {
        if (m_table.FindRowByUrl(m_session->Cell(row, ResultColumn::Url)) >= 0)
            continue;
        RowCells cells = m_session->RowText(row);
        cells[ColumnIndex(ResultColumn::Id)] = std::to_string(m_table.RowCount() + 1);
        const int made = m_table.AppendRow(std::move(cells));
        m_table.SetRecord(made, m_session->Record(row));
        m_kept.push_back(0);
        m_decided.push_back(0);
    }
}

bool RunResults::IsKept(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_kept.size() && m_kept[static_cast<size_t>(row)] != 0;
}

// A row not made yet is ignored silently, so Prepare has to come first.
void RunResults::SetDecided(int row)
{
    if (row >= 0 && static_cast<size_t>(row) < m_decided.size())
        m_decided[static_cast<size_t>(row)] = 1;
}

bool RunResults::IsDecided(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_decided.size() && m_decided[static_cast<size_t>(row)] != 0;
}

// Works on copies, so blanking an undecided row here leaves its earlier results in the table that
// is saved. Title, Referer and the rest of the record stay; only the verdict is reset.
std::unique_ptr<ResultsTable> RunResults::ReportTable() const
{
    std::vector<RowCells> rows;
    std::vector<RowRecord> records;
    rows.reserve(static_cast<size_t>(m_table.RowCount()));
    records.reserve(static_cast<size_t>(m_table.RowCount()));
    for (int row = 0; row < m_table.RowCount(); ++row) {
        RowCells cells = m_table.RowText(row);
        RowRecord record = m_table.Record(row);
        if (!IsDecided(row)) {
            for (const ResultColumn column :
                 {ResultColumn::Host, ResultColumn::Code, ResultColumn::Status, ResultColumn::Redirection})
                cells[ColumnIndex(column)].clear();
            record.verdict = Verdict{};
        }
        rows.push_back(std::move(cells));
        records.push_back(std::move(record));
    }
    auto report = std::make_unique<ResultsTable>();
    report->ReplaceAllRows(std::move(rows), std::move(records));
    return report;
}

std::optional<RunSession> OpenRunSession(const std::filesystem::path& path, std::string& error)
{
    RunSession session;
    session.path = path;
    // The lock is taken before the file is read, and even when there is no file yet. It lives in
    // the returned session, which must therefore be held until the run has saved.
    session.lock = std::make_unique<SessionLock>(path);
    if (session.lock->GetState() == SessionLock::State::InUse) {
        error = "the session file " + path.string() + " is open in a Zarvel window; close it first";
        return std::nullopt;
    }
    session.table = std::make_unique<ResultsTable>();
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored))
        return session;  // the first run writes it
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        error = "cannot read the session file " + path.string();
        return std::nullopt;
    }
    std::vector<RowRecord> records;
    std::optional<std::vector<RowCells>> rows = ParseSessionText(*text, &records);
    if (rows)
        session.table->ReplaceAllRows(std::move(*rows), std::move(records));
    return session;
}

bool AddSessionLinks(const RunSession& session, LinkList& links, std::string& error)
{
    for (int row = 0; row < session.table->RowCount(); ++row)
        links.AddTextLink(session.table->Cell(row, ResultColumn::Url));
    // The test is on the whole list, so links that were already in it count too.
    if (links.Count() == 0) {
        error = "no links given, and the session file " + session.path.string() + " holds none";
        return false;
    }
    return true;
}

}  // namespace zarvel::cli
