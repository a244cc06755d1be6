#pragma once
// Runs a program with an argument vector (no shell), standard input from /dev/null, and
// collects its exit status and output. A program that outlives its time limit is killed.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zarvel::testing {

struct ProgramResult {
    int exitStatus = -1;  // -1 when it did not start, was killed or timed out
    std::string output;
    std::string errors;
};

// How a program is started: its working folder, and its environment as the test's with these
// variables set (replacing the test's) and those named in `unset` left out.
struct ProgramSetting {
    std::optional<std::filesystem::path> workingFolder;
    std::map<std::string, std::string> environment;
    std::vector<std::string> unset;
    std::chrono::seconds limit{120};
};

// `arguments[0]` is the program's path, or a name looked up in $PATH.
[[nodiscard]] ProgramResult RunProgram(std::vector<std::string> arguments, const ProgramSetting& setting);

// `arguments[0]` is the program's path. `home`, when given, replaces $HOME (and drops
// $XDG_CONFIG_HOME) for the program.
[[nodiscard]] ProgramResult RunProgram(std::vector<std::string> arguments,
                                       const std::optional<std::filesystem::path>& home = std::nullopt,
                                       std::chrono::seconds limit = std::chrono::seconds(120));

// The lines of a program's output without their line ends; a last line without one counts too.
[[nodiscard]] std::vector<std::string> OutputLines(const std::string& text);

}  // namespace zarvel::testing
