#include "store/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/file_descriptor.h"
namespace zarvel {

namespace {

bool WriteAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Gives the new file the mode of the file it replaces, and its owner and group where this
// process may (root may set any owner; anyone may keep their own uid and pick one of their
// groups). A failure to change the owner leaves the file owned by this process.
bool TakeOverAttributes(int fd, const struct stat& old)
{
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        return false;
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
        (void)::fchown(fd, old.st_uid, old.st_gid);
    // fchown may clear the set-id bits; set the mode again once the owner is final.
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// Makes the rename itself durable; a failure here no longer endangers either file.
void SyncFolder(const std::filesystem::path& folder)
{
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        (void)::fsync(fd.get());
}

}  // namespace

bool WriteFileReplacing(const std::filesystem::path& path, std::string_view content, std::error_code* error,
                        NewFileMode newFileMode)
{
    static std::atomic<unsigned> serial{0};
    const auto fail = [error](int code) {
        if (error != nullptr)
            *error = std::error_code(code, std::generic_category());
        return false;
    };
    if (error != nullptr)
        error->clear();
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";

    // The file being replaced, if any; its mode and owner go over to the new one.
    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        // A replacement is owner only until it takes the old file's mode, which may be
        // narrower than the umask allows; a new shared file gets what the umask leaves of 0666.
        const mode_t mode = newFileMode == NewFileMode::Shared && !replacing ? 0666 : 0600;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);
    FileDescriptor file(fd);

    int code = 0;
    if (replacing && !TakeOverAttributes(file.get(), old))
        code = errno;
    if (code == 0 && !WriteAll(file.get(), content))
        code = errno;
    if (code == 0 && ::fsync(file.get()) != 0)
        code = errno;
    if (!file.Close() && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.c_str());
        return fail(code);
    }
    SyncFolder(folder);
    return true;
}

}  // namespace zarvel
