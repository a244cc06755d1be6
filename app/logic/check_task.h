#pragma once
// The record a command hands to the check worker.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check/check_run_engine.h"

namespace zarvel {

class CheckRunOwner;
class SiteCrawl;

// A link whose try has lasted this long counts as slow: once only slow links are left, the
// status line says how many the run waits for instead of naming one of them.
inline constexpr std::chrono::milliseconds kSlowLinkAfter = std::chrono::seconds(3);

struct CheckTask {
    CheckTask() = default;
    CheckTask(CheckRunOwner* taskOwner, int firstRow, std::string url)
        : owner(taskOwner), startRow(firstRow), singleUrl(std::move(url))
    {
    }

    CheckRunOwner* owner = nullptr;  // the window whose table, controls and run state the run uses
    int startRow = 0;                // first row of the run
    std::string singleUrl;           // not empty: check only row startRow, probing this URL
    // How many rows at once, and how politely; the sequential run unless the window says else.
    CheckRunLimits limits = SequentialCheckRun();
    // Rows from startRow on that a stopped run already finished: a continued run skips them
    // (ascending). Empty after a sequential run, which finishes rows only in order.
    std::vector<int> rowsToSkip;
    // When a try counts as slow (kSlowLinkAfter; tests shorten it).
    std::chrono::milliseconds slowLinkAfter = kSlowLinkAfter;

    // A whole-site check: the rows are the crawl's, row for row the table's, appended as the
    // crawl finds them (startRow, singleUrl and rowsToSkip do not apply).
    std::shared_ptr<SiteCrawl> crawl;
    bool crawlPrepared = false;        // its robots.txt and sitemaps have been read
    std::vector<int> crawlRowsToRedo;  // rows a stopped run of it had begun: checked first
    int crawlRowsDecided = 0;          // rows its earlier runs decided
};

// Where a whole-site check's run left its crawl, for a run that goes on with it.
struct CrawlRunEnd {
    bool prepared = false;
    bool stopped = false;
    std::vector<int> rowsToRedo;  // ascending
    int rowsDecided = 0;
};

}  // namespace zarvel
