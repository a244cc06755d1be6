#pragma once
// The record a command hands to the check worker.

#include <string>

namespace zarvel {

class CheckRunOwner;

struct CheckTask {
    CheckRunOwner* owner = nullptr;  // the window whose table, controls and run state the run uses
    int startRow = 0;                // first row of the run
    std::string singleUrl;           // not empty: check only row startRow, probing this URL
};

}  // namespace zarvel
