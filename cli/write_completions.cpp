// Writes zarvel-check's completion scripts for the build to install:
//   write_completions bash|zsh FILE

#include <fstream>
#include <iostream>
#include <string>

#include "cli/completion_scripts.h"

// Picks the script by the first argument and writes it unchanged to the path in the second. Wrong
// arguments return 2 before anything is opened; a failed write returns 1.
int main(int argc, char** argv)
{
    const std::string shell = argc == 3 ? argv[1] : "";
    if (shell != "bash" && shell != "zsh") {
        std::cerr << "usage: write_completions bash|zsh FILE\n";
        return 2;
    }
    const std::string script = shell == "bash" ? zarvel::cli::BashCompletion() : zarvel::cli::ZshCompletion();
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << script;
    // Closing flushes buffered text, so a late write error shows in the test below.
    file.close();
    if (!file) {
        std::cerr << "write_completions: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
