#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_descriptor.h"

namespace zarvel {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::size_t mostBytes,
                                         WholeFileFailure* why)
{
    const auto fail = [why](WholeFileFailure failure) -> std::optional<std::string> {
        if (why != nullptr)
            *why = failure;
        return std::nullopt;
    };
    if (why != nullptr)
        *why = WholeFileFailure::None;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || S_ISDIR(info.st_mode))
        return fail(WholeFileFailure::Unreadable);
    // The size is a hint only: the file may grow or shrink while it is read, and some files
    // (pipes, /proc) say 0.
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > mostBytes)
        return fail(WholeFileFailure::TooLarge);
    std::string text;
    if (info.st_size > 0)
        text.reserve(static_cast<std::size_t>(info.st_size));
    std::string block(64 * 1024, '\0');
    for (;;) {
        const ssize_t read = ::read(file.get(), block.data(), block.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return fail(WholeFileFailure::Unreadable);
        if (read == 0)
            break;
        if (static_cast<std::size_t>(read) > mostBytes - std::min(mostBytes, text.size()))
            return fail(WholeFileFailure::TooLarge);
        text.append(block.data(), static_cast<std::size_t>(read));
    }
    return text;
}

}  // namespace zarvel
