/*
 * Starts a child process with its standard output and error redirected to two files in a temporary
 * folder, polls it until it ends or its time limit passes, then reads the files back. Because the
 * output goes to files and not pipes, a child that writes a lot cannot block on a full pipe while
 * the parent is only polling. One RunProgram overload merely builds a ProgramSetting for the
 * other.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "support/argument_vector.h"
#include "support/scoped_temp_dir.h"

extern char** environ;

namespace zarvel::testing {

ProgramResult RunProgram(std::vector<std::string> arguments, const std::optional<std::filesystem::path>& home,
                         std::chrono::seconds limit)
{
    ProgramSetting setting;
    if (home) {
        setting.environment.emplace("HOME", home->string());
        // An inherited XDG_CONFIG_HOME would still lead a program that honours it to the test
        // user's own configuration, whatever HOME says.
        setting.unset.push_back("XDG_CONFIG_HOME");
    }
    setting.limit = limit;
    return RunProgram(std::move(arguments), setting);
}

ProgramResult RunProgram(std::vector<std::string> arguments, const ProgramSetting& setting)
{
    ProgramResult result;
    ScopedTempDir capture;
    const std::string outPath = (capture.Path() / "out").string();
    const std::string errPath = (capture.Path() / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (setting.workingFolder)
        posix_spawn_file_actions_addchdir_np(&actions, setting.workingFolder->c_str());
    std::vector<char*> argv = ArgumentVector(arguments);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        // Inherited entries about to be replaced are skipped, so a name does not appear twice. A
        // name both set and listed in `unset` ends up set, since the settings are appended
        // afterwards.
        if (!setting.environment.contains(name) &&
            std::find(setting.unset.begin(), setting.unset.end(), name) == setting.unset.end())
            environment.push_back(entry);
    }
    for (const auto& [name, value] : setting.environment)
        environment.push_back(name + "=" + value);
    std::vector<char*> envp = ArgumentVector(environment);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + setting.limit;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0)
            return result;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // The second wait blocks until the killed child is reaped, so no zombie remains.
            // Output written before the kill is still collected below.
            waitpid(child, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The -1 marker is tested before the wait macros, which expect a real wait status. An exit
    // with 3 gives 3, while death by a signal gives -1.
    result.exitStatus = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadWholeFile(outPath);
    result.errors = ReadWholeFile(errPath);
    return result;
}

std::vector<std::string> OutputLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Without a final line end, `end` is npos and the count is huge, which substr cuts to the
        // rest of the text. So "a\n\nb" gives "a", "" and "b", and "a\n" gives just "a".
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

}  // namespace zarvel::testing
