// Label: threaded
// zarvel-check's side of a run, driven in-process with scripted probes: rows printed in link
// order as they are decided, rows the rules leave out, what each check found, the exit status.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "cli/command_line_run.h"
#include "cli/run_report.h"
#include "support/fake_link_probe.h"

namespace zarvel::cli {
namespace {

using testing::FakeLinkProbe;

// Returns the stream's whole content from its start, wherever the writer left the position. The
// rewind is also what C requires between writing to a stream and reading from it. Reading moves
// the position to the end, so a later write would append.
std::string ReadAll(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    char chunk[4096];
    // A short read still counts: exactly the bytes received are appended, so embedded NULs survive
    // and stale bytes from the previous chunk do not. The loop stops on a count of zero.
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, got);
    return text;
}

// Owns everything a CommandLineRun is given, with the output going to a temporary file that
// ReadAll can read back. Members are built in declaration order: error comes before rules because
// Make writes to it in the initializer list, and run comes last so that it is destroyed first,
// while the objects it was handed still exist.
struct RunFixture {
    explicit RunFixture(std::vector<std::string> urls, std::vector<std::string> excludes = {})
        : rules(*LinkRules::Make({}, excludes, error))
    {
        for (const std::string& url : urls)
            links.AddTextLink(url);
        // The list is filled before this point, so results and run are both created with all the
        // links present. The null argument means there is no earlier session.
        results = std::make_unique<RunResults>(links, nullptr, std::nullopt, CheckTimeNow());
        run = std::make_unique<CommandLineRun>(links, interrupted, options, rules, *results, out.get());
    }

    std::string error;
    Options options;
    LinkRules rules;
    LinkList links;
    CancelFlag interrupted;
    std::unique_ptr<std::FILE, decltype(&std::fclose)> out{std::tmpfile(), &std::fclose};
    std::unique_ptr<RunResults> results;
    std::unique_ptr<CommandLineRun> run;
};

// Shared by the tests that call Run. Checks have to overlap for the order test to mean anything:
// later links must be decided while the first still sleeps.
constexpr CheckRunLimits kFourAtOnce{4, 2, false, false, false};

TEST(CommandLineRun, PrintsDecidedRowsInLinkOrderAndLeavesOutExcludedOnes)
{
    RunFixture fixture({"http://slow.test/a", "http://fast.test/skip-me", "http://fast.test/gone",
                        "http://fast.test/ok"},
                       {"skip-me"});
    FakeLinkProbe probe;
    probe.SetAnswer("http://fast.test/gone", {true, 404, "", TransferFailure::None});
    // The first link is decided last: everything behind it waits to be printed in order.
    probe.OnStatusProbe("http://slow.test/a", [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    fixture.run->Run(probe, kFourAtOnce);

    const std::string csv = ReadAll(fixture.out.get());
    const size_t slow = csv.find("http://slow.test/a");
    const size_t gone = csv.find("http://fast.test/gone");
    const size_t ok = csv.find("http://fast.test/ok");
    // A missing URL gives npos, the largest size_t, which would pass as the right side of the
    // order checks below. Presence is therefore asserted first, with the CSV as the message.
    ASSERT_NE(slow, std::string::npos) << csv;
    ASSERT_NE(gone, std::string::npos) << csv;
    ASSERT_NE(ok, std::string::npos) << csv;
    EXPECT_LT(slow, gone);
    EXPECT_LT(gone, ok);
    EXPECT_EQ(csv.find("skip-me"), std::string::npos) << "a left-out link is not a CSV row";
    // The rules decide without a request.
    for (const std::string& url : probe.StatusProbes())
        EXPECT_EQ(url.find("skip-me"), std::string::npos);

    const auto& facts = fixture.run->Facts();
    // Facts has one entry per link, in link order, left-out links included. With four links, index
    // 1 is the excluded one and holds no value, while index 2 is the scripted 404.
    ASSERT_EQ(facts.size(), 4u);
    EXPECT_FALSE(facts[1].has_value());
    ASSERT_TRUE(facts[2].has_value());
    EXPECT_EQ(facts[2]->code, 404);
    EXPECT_EQ(facts[2]->verdictClass, VerdictClass::Broken);
    EXPECT_EQ(fixture.run->Counts().Of(VerdictClass::Broken), 1);
    // One broken link is enough for status 1 even without strict.
    EXPECT_EQ(fixture.run->ExitStatus(false), 1);
}

TEST(CommandLineRun, ExitStatusCountsLeftOutRowsAsGoodAndUndecidedOnesAsNotUnderStrict)
{
    struct Case {
        const char* name;
        bool interruptFirst;
        int exitStatus;
        int strictExitStatus;
    };
    // Each case has one link to check and one left out. When all is decided, the left-out link
    // does not spoil even the strict status, so both are 0. When interrupted first, the link to
    // check stays undecided, which only strict turns into 1.
    for (const Case& c : {Case{"all decided", false, 0, 0}, Case{"interrupted before any check", true, 0, 1}}) {
        SCOPED_TRACE(c.name);
        RunFixture fixture({"http://a.test/", "http://a.test/left-out"}, {"left-out"});
        FakeLinkProbe probe;
        if (c.interruptFirst) {
            fixture.interrupted.Raise();
            // End is called without Run, so no link is ever probed and the status rests on
            // undecided rows alone.
            fixture.run->End();
        } else {
            fixture.run->Run(probe, kFourAtOnce);
        }
        EXPECT_EQ(fixture.run->ExitStatus(false), c.exitStatus);
        EXPECT_EQ(fixture.run->ExitStatus(true), c.strictExitStatus);
    }
}

// Without a --format, a crawl on a terminal says where each broken link is; a pipe, a file or a
// format given keeps the CSV bytes.
TEST(CommandLineRun, TheDefaultFormatOfACrawlOnATerminalIsTheCompactLines)
{
    struct Case {
        const char* name;
        bool crawl;
        bool terminal;
        std::optional<OutputFormat> given;
        bool toFile;
        OutputFormat chosen;
    };
    // The first case meets every condition for the compact lines; each later one changes a single
    // condition and falls back to CSV.
    const Case cases[] = {
        {"crawl on a terminal", true, true, std::nullopt, false, OutputFormat::Compact},
        {"crawl into a pipe", true, false, std::nullopt, false, OutputFormat::Csv},
        {"crawl with --format csv", true, true, OutputFormat::Csv, false, OutputFormat::Csv},
        {"crawl with --output", true, true, std::nullopt, true, OutputFormat::Csv},
        {"links on a terminal", false, true, std::nullopt, false, OutputFormat::Csv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        if (c.crawl)
            options.sources.push_back({LinkSourceKind::Crawl, "http://site.test/"});
        if (c.given) {
            options.format = *c.given;
            // The flag is what tells an explicit choice of CSV from no choice at all; the format
            // value alone could not.
            options.formatGiven = true;
        }
        if (c.toFile)
            options.outputFile = "out.csv";
        ChooseDefaultFormat(options, c.terminal);
        EXPECT_EQ(options.format, c.chosen);
    }
}

// An interrupted crawl has not found every link yet: the session it saves still holds the links
// it did not reach, with what they had.
TEST(CommandLineRun, ACutCrawlKeepsTheSessionsLinksItHadNotFound)
{
    auto session = std::make_unique<ResultsTable>();
    for (const char* url : {"http://site.test/", "http://site.test/later", "http://elsewhere.test/"}) {
        RowCells cells;
        // The count is read before the row is appended, so the ids run "1", "2", "3".
        cells[ColumnIndex(ResultColumn::Id)] = std::to_string(session->RowCount() + 1);
        cells[ColumnIndex(ResultColumn::Url)] = url;
        cells[ColumnIndex(ResultColumn::Status)] = "OK";
        session->AppendRow(std::move(cells));
    }
    LinkList links;
    // Only the first of the three session URLs is found by this crawl, so rows 1 and 2 can come
    // only from the session.
    links.AddCrawlRow("http://site.test/");
    RunResults results(links, std::move(session), std::nullopt, CheckTimeNow());
    results.KeepSessionRowsNotReached();

    const ResultsTable& table = results.Table();
    ASSERT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.Cell(1, ResultColumn::Url), "http://site.test/later");
    EXPECT_EQ(table.Cell(1, ResultColumn::Status), "OK");
    EXPECT_EQ(table.Cell(2, ResultColumn::Id), "3");
    // The kept "OK" is the session's verdict, not one of this run, so the row still counts as
    // undecided.
    EXPECT_FALSE(results.IsDecided(2));
}

}  // namespace
}  // namespace zarvel::cli
