#pragma once

#include <string>
#include <vector>

namespace zarvel::testing {

// The argument vector posix_spawn takes for `texts`: pointers into them, then a null pointer.
// It is valid for as long as `texts` is, unchanged.
inline std::vector<char*> ArgumentVector(std::vector<std::string>& texts)
{
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    return argv;
}

}  // namespace zarvel::testing
