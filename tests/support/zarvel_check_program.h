#pragma once
// Runs zarvel-check, the program of this build, for the suites that define
// ZARVEL_CHECK_PROGRAM (tests/cli): with a home of its own, so that no config file of the
// machine counts.

#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/scoped_temp_dir.h"

namespace zarvel::testing {

inline ProgramResult RunZarvelCheck(const std::vector<std::string>& arguments)
{
    static const ScopedTempDir home;
    std::vector<std::string> texts = {ZARVEL_CHECK_PROGRAM};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    return RunProgram(std::move(texts), home.Path());
}

}  // namespace zarvel::testing
