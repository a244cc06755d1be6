// Label: threaded
// zarvel-check --session interrupted: the save at the end goes to its end however long it
// takes, and an interrupt during the save ends the program at once, says what was not written
// and leaves the files as they were. The program is held in its save at a fifo
// (ZARVEL_TEST_SAVE_GATE), so the tests know where it is without timing it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/interrupt_watcher.h"
#include "store/session_file.h"
#include "support/argument_vector.h"
#include "support/http_test_server.h"
#include "support/scoped_temp_dir.h"

extern char** environ;

namespace zarvel {
namespace {

using std::chrono::milliseconds;
using testing::ReadWholeFile;

// zarvel-check with its standard output and error in pipes and the save gate set. Killed when
// the test leaves it running.
class ProgramAtTheGate {
public:
    ProgramAtTheGate(std::vector<std::string> arguments, const std::filesystem::path& gate) : m_gate(gate)
    {
        EXPECT_EQ(mkfifo(gate.c_str(), 0600), 0);
        std::array<int, 2> output{};
        std::array<int, 2> errors{};
        EXPECT_EQ(pipe2(output.data(), O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(errors.data(), O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        std::vector<std::string> texts = {ZARVEL_CHECK_PROGRAM};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = testing::ArgumentVector(texts);
        std::vector<std::string> environment = {"ZARVEL_TEST_SAVE_GATE=" + gate.string()};
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (!std::string_view(*variable).starts_with("ZARVEL_TEST_SAVE_GATE="))
                environment.emplace_back(*variable);
        std::vector<char*> envp = testing::ArgumentVector(environment);
        EXPECT_EQ(posix_spawn(&m_child, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        close(errors[1]);
        m_output = output[0];
        m_errors = errors[0];
    }
    ~ProgramAtTheGate()
    {
        if (m_gateEnd >= 0)
            close(m_gateEnd);
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        close(m_output);
        close(m_errors);
    }
    ProgramAtTheGate(const ProgramAtTheGate&) = delete;
    ProgramAtTheGate& operator=(const ProgramAtTheGate&) = delete;

    // Reads standard output until it holds `lines` lines; false at its end.
    bool WaitForLines(size_t lines)
    {
        std::array<char, 4096> chunk{};
        while (static_cast<size_t>(std::count(m_printed.begin(), m_printed.end(), '\n')) < lines) {
            const ssize_t count = read(m_output, chunk.data(), chunk.size());
            if (count <= 0)
                return false;
            m_printed.append(chunk.data(), static_cast<size_t>(count));
        }
        return true;
    }

    // Waits until the program has come to its save and waits at the gate, and holds it there.
    // False when the program ended first, or after a minute.
    [[nodiscard]] bool WaitAtTheGate()
    {
        for (int i = 0; i < 6000; ++i) {
            // Without a reader the open fails at once; the program's open makes one.
            m_gateEnd = open(m_gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (m_gateEnd >= 0)
                return true;
            if (errno != ENXIO || Ended())
                return false;
            std::this_thread::sleep_for(milliseconds(10));  // polls the fifo
        }
        return false;
    }

    // Lets the save go on.
    void OpenTheGate()
    {
        close(m_gateEnd);
        m_gateEnd = -1;
    }

    void Interrupt(int signal) const { kill(m_child, signal); }

    // Waits for the end (a minute at most, then -1) and reads standard error whole.
    int ExitStatus()
    {
        for (int i = 0; i < 6000 && !Ended(); ++i)
            std::this_thread::sleep_for(milliseconds(10));  // polls the process
        if (m_child > 0)
            return -1;
        std::array<char, 4096> chunk{};
        ssize_t count = 0;
        while ((count = read(m_errors, chunk.data(), chunk.size())) > 0)
            m_errorText.append(chunk.data(), static_cast<size_t>(count));
        return m_status;
    }

    [[nodiscard]] const std::string& Errors() const noexcept { return m_errorText; }

private:
    bool Ended()
    {
        int status = 0;
        if (m_child <= 0 || waitpid(m_child, &status, WNOHANG) != m_child)
            return m_child <= 0;
        m_child = 0;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    std::filesystem::path m_gate;
    pid_t m_child = 0;
    int m_output = -1;
    int m_errors = -1;
    int m_gateEnd = -1;
    int m_status = -1;
    std::string m_printed;
    std::string m_errorText;
};

// A server whose /ok/ links answer at once and whose /slow link never does.
class SlowAndQuickServer {
public:
    SlowAndQuickServer()
    {
        m_server.SetHandler([this](testing::HttpTestConnection& connection) {
            if (connection.Request().Target().starts_with("/ok/")) {
                connection.Send("HTTP/1.0 200 OK\r\n\r\n");
                return;
            }
            m_slowAsked = true;
            connection.WaitForClientToClose();
        });
    }

    [[nodiscard]] std::string Url(std::string_view path) const { return m_server.Url(path); }
    [[nodiscard]] bool WaitForTheSlowLink() const
    {
        for (int i = 0; i < 6000 && !m_slowAsked; ++i)
            std::this_thread::sleep_for(milliseconds(10));  // polls the handler's flag
        return m_slowAsked;
    }

private:
    std::atomic<bool> m_slowAsked{false};
    testing::HttpTestServer m_server;
};

// A session whose every link failed four times before.
std::string SessionOfFailedLinks(const std::vector<std::string>& urls)
{
    std::string text = "[RESULT]\r\nCOUNT=" + std::to_string(urls.size()) + "\r\n";
    for (size_t i = 0; i < urls.size(); ++i)
        text += "[" + std::to_string(i + 1) + "]\r\nURL=\"" + urls[i] +
                "\"\r\nCode=\"404\"\r\nVerdict=\"broken\"\r\nChecks=\"4\"\r\n";
    return text;
}

struct SavedRow {
    std::string code;
    int checks = 0;
};

std::vector<SavedRow> ReadSession(const std::filesystem::path& path)
{
    std::vector<RowRecord> records;
    std::vector<SavedRow> saved;
    if (const auto rows = ParseSessionText(ReadWholeFile(path), &records))
        for (size_t i = 0; i < rows->size(); ++i)
            saved.push_back({(*rows)[i][ColumnIndex(ResultColumn::Code)], records.at(i).history.checks});
    return saved;
}

// The save is held at the gate for twice the run's grace after the interrupt, which used to
// end it whatever it was doing; it must go to its end and save every row decided.
TEST(ZarvelCheckInterruptedSave, TheSaveGoesToItsEndHoweverLongItTakes)
{
    struct Case {
        const char* name;
        bool interruptInTheRun;  // else the run ends and the interrupt comes in the save
    };
    for (const Case c : {Case{"interrupted while checking", true}, Case{"interrupted while saving", false}}) {
        SCOPED_TRACE(c.name);
        SlowAndQuickServer server;
        testing::ScopedTempDir folder;
        std::vector<std::string> urls = {server.Url("/ok/1"), server.Url("/ok/2")};
        if (c.interruptInTheRun)
            urls.push_back(server.Url("/slow"));
        const auto session = folder.WriteFile("s.ini", SessionOfFailedLinks(urls));
        ProgramAtTheGate program({"-j", "4", "--session", session.string(), "--format", "json"},
                                 folder.Path() / "gate");
        if (c.interruptInTheRun) {
            ASSERT_TRUE(program.WaitForLines(2));  // the quick links are decided and printed
            ASSERT_TRUE(server.WaitForTheSlowLink());
            program.Interrupt(SIGINT);
            ASSERT_TRUE(program.WaitAtTheGate());
        } else {
            ASSERT_TRUE(program.WaitAtTheGate());
            program.Interrupt(SIGINT);
        }
        std::this_thread::sleep_for(2 * cli::kInterruptGrace);
        program.OpenTheGate();
        EXPECT_EQ(program.ExitStatus(), 130) << program.Errors();

        const std::vector<SavedRow> saved = ReadSession(session);
        ASSERT_EQ(saved.size(), urls.size());
        for (size_t row = 0; row < 2; ++row) {
            EXPECT_EQ(saved[row].code, "200") << row;  // decided in this run
            EXPECT_EQ(saved[row].checks, 5) << row;
        }
        if (c.interruptInTheRun) {
            EXPECT_EQ(saved[2].code, "404");  // not decided: as it was
            EXPECT_EQ(saved[2].checks, 4);
        }
    }
}

// Interrupted while checking, then again while waiting at the gate: the program ends at once
// with the first interrupt's status, says what it did not write, and the files are whole, as
// they were before the run, with nothing left beside them.
TEST(ZarvelCheckInterruptedSave, AnInterruptDuringTheSaveEndsItAndLeavesTheFilesAsTheyWere)
{
    struct Case {
        const char* name;
        int first;
        int second;
        int status;
        bool report;  // an HTML report written to a file at the end as well
    };
    const Case cases[] = {
        {"Ctrl-C twice", SIGINT, SIGINT, 130, false},
        {"SIGTERM, then Ctrl-C, with a report", SIGTERM, SIGINT, 143, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlowAndQuickServer server;
        testing::ScopedTempDir folder;
        const std::string before = SessionOfFailedLinks({server.Url("/ok/1"), server.Url("/slow")});
        const auto session = folder.WriteFile("s.ini", before);
        const auto report = folder.WriteFile("report.html", "the last run's report");
        std::vector<std::string> arguments = {"-j", "4", "--session", session.string()};
        if (c.report)
            arguments.insert(arguments.end(), {"--format", "html", "--output", report.string()});
        ProgramAtTheGate program(arguments, folder.Path() / "gate");
        ASSERT_TRUE(server.WaitForTheSlowLink());
        program.Interrupt(c.first);
        ASSERT_TRUE(program.WaitAtTheGate());
        program.Interrupt(c.second);
        EXPECT_EQ(program.ExitStatus(), c.status);

        std::string expected;
        if (c.report)
            expected += "zarvel-check: interrupted again: " + report.string() +
                        " was not written; it is as it was before the run\n";
        expected += "zarvel-check: interrupted again: the session " + session.string() +
                    " was not saved; it is as it was before the run\n";
        EXPECT_EQ(program.Errors(), expected);
        EXPECT_EQ(ReadWholeFile(session), before);
        EXPECT_EQ(ReadWholeFile(report), "the last run's report");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"gate", "report.html", "s.ini", "s.ini.lock"}));
    }
}

}  // namespace
}  // namespace zarvel
