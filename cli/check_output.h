#pragma once
// zarvel-check's output while a run goes on: rows are decided out of order but printed in the
// order of the links, each as soon as every row before it has been printed, in the format of
// the window's CSV export or as JSON lines. On a terminal, standard error shows one progress
// line; at the end, a summary by verdict class.

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "check/row_check.h"
#include "table/row_record.h"
#include "table/verdict_summary.h"
#include "cli/options.h"

namespace zarvel::cli {

class OrderedRowOutput {
public:
    // Writes the CSV header line to `out` at once (JSON lines have none).
    OrderedRowOutput(std::FILE* out, OutputFormat format);

    // Row `row` (from 0) is decided; prints it and every decided row behind it that may go.
    void RowDecided(int row, const std::string& url, const std::string& host, const RowStatusCells& cells);
    // The same for a link found on pages: the first page goes into the Referer cell, and every
    // place into the JSON line's "sources".
    void RowDecided(int row, const std::string& url, const std::string& host, const RowStatusCells& cells,
                    std::vector<LinkPlace> places);
    // Prints the decided rows still held back (an interrupted run: rows not decided are left out).
    void PrintTheRest();
    void Flush();

    [[nodiscard]] int Decided() const noexcept { return m_decided; }
    [[nodiscard]] int Broken() const noexcept { return m_counts.Of(VerdictClass::Broken); }
    // The decided rows by verdict class (rows not decided are not counted).
    [[nodiscard]] const VerdictCounts& Counts() const noexcept { return m_counts; }

private:
    std::FILE* m_out;
    OutputFormat m_format;
    VerdictCounts m_counts;
    int m_nextToPrint = 0;
    int m_decided = 0;
    std::map<int, std::string> m_waiting;  // decided rows behind one that is not, as lines
};

// True when the code cell is a number from 0 to 399.
[[nodiscard]] bool IsAnsweredBelow400(const std::string& code);

// The progress line on standard error, when that is a terminal: done/total, broken so far,
// links per second. Redrawn at most ten times a second.
class ProgressLine {
public:
    explicit ProgressLine(int total);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(int done, int broken, bool force = false);
    // A crawl finds its links as it goes: the total grows.
    void SetTotal(int total) noexcept { m_total = total; }

private:
    const bool m_enabled;
    int m_total;
    const std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastShown{};
    bool m_shownSomething = false;
};

}  // namespace zarvel::cli
