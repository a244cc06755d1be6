/*
 * Creates a uniquely named folder and ties its lifetime to an object, so paths handed out by
 * WriteFile are good only while that object exists.
 */
#include "support/scoped_temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/whole_file.h"

namespace zarvel::testing {

ScopedTempDir::ScopedTempDir()
{
    // mkdtemp overwrites the six X characters in place, so the string must be writable and
    // afterwards holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "zarvel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

ScopedTempDir::~ScopedTempDir()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path ScopedTempDir::WriteFile(std::string_view relativePath, std::string_view bytes) const
{
    const std::filesystem::path path = m_path / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    // The qualification is needed: the bare name would find this function itself.
    return zarvel::ReadWholeFile(path).value_or(std::string());
}

}  // namespace zarvel::testing
