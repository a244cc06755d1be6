#pragma once
// Keeps two windows from writing the same session file: the first one holds an exclusive lock
// on "<session file>.lock" beside it for as long as it lives. The lock belongs to the open
// file, so the system releases it when the process ends in any way (kill -9 included); a lock
// file left behind by a crash locks nothing.

#include <filesystem>

#include "platform/file_descriptor.h"

namespace zarvel {

class SessionLock {
public:
    enum class State {
        Held,         // this object holds the lock
        InUse,        // another window (process or object) holds it
        Unavailable,  // no lock could be made (e.g. a read-only folder); nobody can write there
    };

    explicit SessionLock(const std::filesystem::path& sessionPath);

    [[nodiscard]] State GetState() const noexcept { return m_state; }
    [[nodiscard]] static std::filesystem::path LockPathFor(const std::filesystem::path& sessionPath);

private:
    FileDescriptor m_file{-1};  // closing it releases the lock; the file stays for the next window
    State m_state = State::Unavailable;
};

}  // namespace zarvel
