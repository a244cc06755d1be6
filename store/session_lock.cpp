/*
 * Tries once, without waiting, to take an flock on a file beside the session file. The constructor
 * does all the work and leaves the outcome in m_state, which stays Unavailable if neither open
 * succeeds.
 */
#include "store/session_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <system_error>

namespace zarvel {

std::filesystem::path SessionLock::LockPathFor(const std::filesystem::path& sessionPath)
{
    std::filesystem::path lockPath = sessionPath;
    lockPath += ".lock";
    return lockPath;
}

SessionLock::SessionLock(const std::filesystem::path& sessionPath)
{
    if (sessionPath.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(sessionPath.parent_path(), ignored);
    }
    const std::filesystem::path lockPath = LockPathFor(sessionPath);
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor and holding
    // the lock on.
    m_file = FileDescriptor(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!m_file.valid())
        m_file = FileDescriptor(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));  // a read-only folder
    if (!m_file.valid())
        return;
    int result = 0;
    do {
        result = ::flock(m_file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_state = State::Held;
        return;
    }
    // errno is read before the descriptor is closed, since closing may change it.
    m_state = errno == EWOULDBLOCK ? State::InUse : State::Unavailable;
    m_file = FileDescriptor(-1);
}

}  // namespace zarvel
