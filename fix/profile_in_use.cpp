/*
 * Finds the process that holds a browser profile, from the locks the browser leaves in the file
 * system. Firefox's fcntl lock decides when it can be queried, otherwise its symlink does;
 * Chromium has the symlink alone. A process number read from a symlink counts only while that
 * process runs, so a stale link reads as free.
 */
#include "fix/profile_in_use.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "platform/file_descriptor.h"

namespace zarvel {

namespace {

bool ProcessRuns(long pid)
{
    // ParsePid gives 0 for unreadable text, and kill with 0 would address the caller's own process
    // group and succeed.
    if (pid <= 0)
        return false;
    // Signal 0 only tests for the process; EPERM means that it exists under another user.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

long ParsePid(std::string_view text)
{
    long pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    return error == std::errc() && end == text.data() + text.size() ? pid : 0;
}

std::string LinkTarget(const std::filesystem::path& link)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    return error ? std::string() : target.string();
}

std::string ThisHostName()
{
    std::string name(256, '\0');
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    name.resize(name.find('\0'));
    return name;
}

}  // namespace

std::string FirefoxProfileHolder(const std::filesystem::path& profileFolder)
{
    const std::filesystem::path parentLock = profileFolder / ".parentlock";
    FileDescriptor fd(open(parentLock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.valid()) {
        struct flock query = {};
        // F_GETLK takes no lock: it fills query with a lock that stands in the way, or sets
        // F_UNLCK. Asking for a write lock finds read locks too.
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        if (fcntl(fd.get(), F_GETLK, &query) == 0) {
            if (query.l_type != F_UNLCK)
                return "process " + std::to_string(query.l_pid);
            return {};  // the lock file is there and nobody holds it: a lock left by a crash
        }
    }
    // Without the lock file, the symlink "IP:+PID" decides.
    const std::string target = LinkTarget(profileFolder / "lock");
    const size_t plus = target.rfind(":+");
    if (plus != std::string::npos) {
        const long pid = ParsePid(std::string_view(target).substr(plus + 2));
        if (ProcessRuns(pid))
            return "process " + std::to_string(pid);
    }
    return {};
}

std::string ChromiumProfileHolder(const std::filesystem::path& userDataFolder)
{
    const std::string target = LinkTarget(userDataFolder / "SingletonLock");
    // A host name may hold dashes itself: "my-host-1234" splits into "my-host" and 1234.
    const size_t dash = target.rfind('-');
    if (dash == std::string::npos)
        return {};
    if (target.substr(0, dash) != ThisHostName())
        return {};
    const long pid = ParsePid(std::string_view(target).substr(dash + 1));
    return ProcessRuns(pid) ? "process " + std::to_string(pid) : std::string();
}

}  // namespace zarvel
