#pragma once
// The command line of the window program: `zarvel [FILE]`, with --help and --version.

#include <optional>
#include <string>

#include <QStringList>

namespace zarvel {

struct StartOptions {
    enum class Action { ShowWindow, ShowHelp, ShowVersion, Refuse };

    Action action = Action::ShowWindow;
    // A file to import once the window is up (a local path; "file:" URLs are turned into one).
    std::optional<std::string> file;
    // For ShowHelp, ShowVersion and Refuse: what to print (to standard output for the first two,
    // to standard error for Refuse, which ends the program with status 2).
    std::string text;
};

// `arguments` with the program's name first. --help and --version win over everything else
// (so they can be answered before Qt's window system starts, when Qt's own options such as
// -platform are still in the list); otherwise an option Qt has not taken out is refused.
[[nodiscard]] StartOptions ParseStartOptions(const QStringList& arguments);

// The arguments of main() as a list.
[[nodiscard]] QStringList ArgumentList(int argc, char** argv);

}  // namespace zarvel
