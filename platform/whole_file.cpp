#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/file_descriptor.h"

namespace zarvel {

namespace {

constexpr std::size_t kReadBlockBytes = 64 * 1024;

enum class ReadEnd { EndOfFile, Bound, Error };

// Appends what `fd` gives to `text` until the file ends, a read fails or `text` holds
// `mostBytes`. The text grows as it is read, so a generous bound costs nothing for a small file.
ReadEnd ReadUpTo(int fd, std::size_t mostBytes, std::string& text)
{
    const auto block = std::make_unique_for_overwrite<char[]>(kReadBlockBytes);
    while (text.size() < mostBytes) {
        const ssize_t got = ::read(fd, block.get(), std::min(kReadBlockBytes, mostBytes - text.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ReadEnd::Error;
        if (got == 0)
            return ReadEnd::EndOfFile;
        text.append(block.get(), static_cast<std::size_t>(got));
    }
    return ReadEnd::Bound;
}

}  // namespace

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
    switch (ReadUpTo(file.get(), mostBytes, text)) {
    case ReadEnd::EndOfFile: return text;
    case ReadEnd::Error: return fail(WholeFileFailure::Unreadable);
    case ReadEnd::Bound: break;
    }
    // As many bytes as the bound allows: whole only when nothing follows.
    std::string next;
    switch (ReadUpTo(file.get(), 1, next)) {
    case ReadEnd::EndOfFile: return text;
    case ReadEnd::Error: return fail(WholeFileFailure::Unreadable);
    case ReadEnd::Bound: break;
    }
    return fail(WholeFileFailure::TooLarge);
}

std::optional<std::string> ReadFileFront(const std::filesystem::path& path, std::size_t mostBytes)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::string text;
    (void)ReadUpTo(file.get(), mostBytes, text);
    return text;
}

}  // namespace zarvel
