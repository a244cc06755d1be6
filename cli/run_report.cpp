#include "cli/run_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/file_descriptor.h"
#include "verdict/parking_list.h"
#include "table/results_table.h"
#include "cli/check_output.h"
#include "report/output_formats.h"
#include "store/replace_file.h"
#include "store/session_file.h"

namespace zarvel::cli {

namespace {

constexpr const char* kAsBefore = "it is as it was before the run";

// Holds the save until a test lets it go: with ZARVEL_TEST_SAVE_GATE naming a fifo, the
// writer's open tells the test that the program is in its save, the writer's close lets the
// save go on. Without the variable, or without a fifo there, it goes on at once.
void WaitAtTestGate()
{
    const char* gate = std::getenv("ZARVEL_TEST_SAVE_GATE");
    if (gate == nullptr || *gate == '\0')
        return;
    const FileDescriptor fifo(open(gate, O_RDONLY | O_CLOEXEC));
    if (!fifo.valid())
        return;
    std::array<char, 64> dropped{};
    for (;;) {
        const ssize_t count = read(fifo.get(), dropped.data(), dropped.size());
        if (count == 0 || (count < 0 && errno != EINTR))
            return;
    }
}

// The rows the run decided in a row format (CSV, JSON lines), handed to `write` a row at a
// time.
template <typename Write>
void ForEachDecidedRowLine(const RunResults& results, OutputFormat format, Write&& write)
{
    const ResultsTable& table = results.Table();
    write(std::string(report::EntryOf(format).header));
    for (int row = 0; row < table.RowCount(); ++row)
        if (results.IsDecided(row))
            write(RowLineOfRun(table, row, format, results.IsKept(row)));
}

}  // namespace

std::string BuildOutputText(const RunResults& results, OutputFormat format, const report::ReportOptions& options)
{
    const report::OutputFormatEntry& entry = report::EntryOf(format);
    if (!entry.WritesRows())
        return entry.buildReport(*results.ReportTable(), options);
    std::string text;
    ForEachDecidedRowLine(results, format, [&](const std::string& line) { text += line; });
    return text;
}

void ChooseDefaultFormat(Options& options, bool outputIsTerminal)
{
    if (!options.formatGiven && !options.outputFile && outputIsTerminal && CrawlsASite(options))
        options.format = OutputFormat::Compact;
}

bool PrintsWhileRunning(const Options& options)
{
    // A crawl's rows wait for the end, when every page that holds each link is known.
    return !options.outputFile && !CrawlsASite(options) && report::EntryOf(options.format).WritesRows();
}

bool WriteRunOutputs(const Options& options, RunResults& results, bool saveSession, std::FILE* out, std::FILE* err,
                     const UnsavedOutputs& unsaved, bool crawlCut)
{
    // What is still to be written, in the order it is written, for a program ended meanwhile.
    std::vector<std::string> left;
    if (!PrintsWhileRunning(options)) {
        left.push_back(options.outputFile ? *options.outputFile + " was not written; " + kAsBefore
                                          : std::string("standard output was cut short"));
    }
    const bool savesSession = saveSession && options.sessionFile;
    if (savesSession)
        left.push_back("the session " + *options.sessionFile + " was not saved; " + kAsBefore);
    const auto tell = [&] {
        if (unsaved)
            unsaved(left);
    };
    const auto oneWritten = [&] {
        left.erase(left.begin());
        tell();
    };
    tell();
    WaitAtTestGate();

    bool written = true;
    const bool rowLines = report::EntryOf(options.format).WritesRows();
    if (!PrintsWhileRunning(options) && !options.outputFile && rowLines) {
        // A crawl's rows, printed at its end: a row at a time, so a large site's output is
        // never held whole in memory.
        ForEachDecidedRowLine(results, options.format,
                              [&](const std::string& line) { std::fwrite(line.data(), 1, line.size(), out); });
        std::fflush(out);
        oneWritten();
    } else if (!PrintsWhileRunning(options)) {
        const std::string text =
            BuildOutputText(results, options.format, report::ReportOptions{.allPlaces = options.allPlaces});
        if (options.outputFile) {
            std::error_code error;
            if (!WriteFileReplacing(*options.outputFile, text, &error, NewFileMode::Shared)) {
                std::fprintf(err, "zarvel-check: cannot write %s: %s\n", options.outputFile->c_str(),
                             error.message().c_str());
                written = false;
            }
        } else {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fflush(out);
        }
        oneWritten();
    }
    if (savesSession) {
        // Links the run did not reach keep what the session had for them.
        results.PrepareAll();
        if (crawlCut)
            results.KeepSessionRowsNotReached();
        if (!SaveSession(results.Table(), *options.sessionFile)) {
            std::fprintf(err, "zarvel-check: cannot write the session file %s; it stays as it was\n",
                         options.sessionFile->c_str());
            written = false;
        }
        oneWritten();
    }
    return written;
}

void ApplyParkingListOption(const Options& options, std::FILE* err)
{
    if (!options.parkingList)
        return;
    std::optional<ParkingList> list = LoadParkingListFile(*options.parkingList);
    if (!list) {
        std::fprintf(err, "zarvel-check: %s is not a list of parking services; parked domains are not checked\n",
                     options.parkingList->c_str());
        SetParkingList(nullptr);
        return;
    }
    SetParkingList(std::make_shared<const ParkingList>(std::move(*list)));
}

}  // namespace zarvel::cli
