/*
 * Copies a file, with any companions that share its name plus a suffix, into a fresh temporary
 * folder that lives as long as the returned object. The object owns the folder: moving hands it
 * on, and destruction or assignment deletes it with its contents. A failure with the main file
 * gives an empty object, while a failed companion is just left out.
 */
#include "sources/private_file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "platform/file_descriptor.h"
namespace zarvel {

namespace {

// write may take only part of the data: if 40000 of 65536 bytes go out, the loop continues with
// the other 25536. An interrupted call is repeated.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies the regular file at `source` to the new file `target`. The source is opened without
// blocking, so a FIFO put in place of a bookmark file cannot make the copy wait forever.
bool CopyRegularFile(const std::filesystem::path& source, const std::filesystem::path& target)
{
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!in.valid())
        return false;
    struct stat status {};
    // Checks the opened descriptor, not the path, so the file tested is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // A regular file never blocks; reading on in ordinary mode keeps the loop below simple.
    const int flags = ::fcntl(in.get(), F_GETFL);
    if (flags != -1)
        ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK);

    // O_EXCL makes an existing target an error instead of overwriting it, and 0600 keeps other
    // users out.
    FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out.valid())
        return false;
    std::string chunk(size_t{1} << 16, '\0');
    for (;;) {
        const ssize_t got = ::read(in.get(), chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        if (!WriteAll(out.get(), chunk.data(), static_cast<size_t>(got)))
            return false;
    }
    return out.Close();
}

}  // namespace

PrivateFileCopy::PrivateFileCopy(PrivateFileCopy&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_file(std::move(other.m_file))
{
    // A moved-from path has an unspecified value; clearing it keeps the other object's destructor
    // from deleting the folder handed over.
    other.m_folder.clear();
    other.m_file.clear();
}

PrivateFileCopy& PrivateFileCopy::operator=(PrivateFileCopy&& other) noexcept
{
    // Without this test, self-assignment would delete the folder still in use.
    if (this != &other) {
        Remove();
        m_folder = std::move(other.m_folder);
        m_file = std::move(other.m_file);
        other.m_folder.clear();
        other.m_file.clear();
    }
    return *this;
}

PrivateFileCopy::~PrivateFileCopy()
{
    Remove();
}

void PrivateFileCopy::Remove() noexcept
{
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    m_folder.clear();
    m_file.clear();
}

PrivateFileCopy PrivateFileCopy::Make(const std::filesystem::path& source,
                                      const std::vector<std::string_view>& companionSuffixes)
{
    PrivateFileCopy copy;
    std::error_code error;
    if (source.empty() || !std::filesystem::is_regular_file(source, error) || !source.has_filename())
        return copy;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error)
        temporary = "/tmp";
    std::string folderTemplate = (temporary / "zarvel-bookmarks-XXXXXX").string();
    if (::mkdtemp(folderTemplate.data()) == nullptr)
        return copy;
    // mkdtemp has put the real name in place of the X's. From here on the copy owns the folder, so
    // each early return deletes it.
    copy.m_folder = folderTemplate;

    const std::filesystem::path target = copy.m_folder / source.filename();
    if (!CopyRegularFile(source, target))
        return PrivateFileCopy();  // `copy` removes its folder on the way out
    for (const std::string_view suffix : companionSuffixes) {
        // The suffix is appended without a separator: "a.db" with "-x" gives "a.db-x", next to the
        // main copy under the same name.
        std::filesystem::path companion = source;
        companion += suffix;
        std::filesystem::path companionTarget = target;
        companionTarget += suffix;
        // Removes what a broken-off copy left, so no partial companion stays beside the main file.
        if (std::filesystem::is_regular_file(companion, error) && !CopyRegularFile(companion, companionTarget))
            std::filesystem::remove(companionTarget, error);
    }
    // Set last, so a non-empty file path means the main file was copied whole.
    copy.m_file = target;
    return copy;
}

}  // namespace zarvel
