#pragma once
// A small JSON reader for the browsers' own files (Chromium's `Local State` and `Bookmarks`)
// and the archive's answers.
//
// The files come from outside and may be damaged or hostile: a text that is not JSON, nests
// deeper than the depth limit or is larger than the caller allows gives no value, never a
// crash. Strings come back as UTF-8 with escapes decoded; invalid sequences become U+FFFD.
// Every value knows the bytes of the parsed text it was read from, so that a writer can keep
// everything it does not change exactly as it was.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvel {

inline constexpr int kJsonDepthLimit = 400;

class JsonValue {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] bool IsObject() const noexcept { return m_kind == Kind::Object; }
    [[nodiscard]] bool IsArray() const noexcept { return m_kind == Kind::Array; }
    [[nodiscard]] bool IsString() const noexcept { return m_kind == Kind::String; }

    // The text of a string, the digits of a number, "true"/"false"; empty otherwise.
    [[nodiscard]] const std::string& text() const noexcept { return m_text; }
    // The elements of an array; empty otherwise.
    [[nodiscard]] const std::vector<JsonValue>& elements() const noexcept { return m_elements; }
    // The members of an object in the order of the text; empty otherwise.
    [[nodiscard]] const std::vector<std::pair<std::string, JsonValue>>& members() const noexcept { return m_members; }

    // The value's own bytes in the text given to Parse: from its first byte to one past its
    // last (quotes and brackets included, blanks around it not).
    [[nodiscard]] std::size_t sourceBegin() const noexcept { return m_sourceBegin; }
    [[nodiscard]] std::size_t sourceEnd() const noexcept { return m_sourceEnd; }

    // The first member of that name, or null when there is none or this is not an object.
    [[nodiscard]] const JsonValue* Find(std::string_view name) const noexcept;
    // The text of member `name` when it is a string; empty otherwise.
    [[nodiscard]] std::string StringMember(std::string_view name) const;

    // The value of a whole JSON text (blanks and a leading byte-order mark around it allowed),
    // or nothing; arrays and objects nested deeper than `depthLimit` give nothing too.
    [[nodiscard]] static std::optional<JsonValue> Parse(std::string_view text, int depthLimit = kJsonDepthLimit);

private:
    friend class JsonParser;

    Kind m_kind = Kind::Null;
    std::string m_text;
    std::vector<JsonValue> m_elements;
    std::vector<std::pair<std::string, JsonValue>> m_members;
    std::size_t m_sourceBegin = 0;
    std::size_t m_sourceEnd = 0;
};

// Reads and parses a JSON file of at most `byteLimit` bytes; nothing when it cannot be read,
// is larger or is not JSON.
[[nodiscard]] std::optional<JsonValue> LoadJsonFile(const std::filesystem::path& path, std::size_t byteLimit);

}  // namespace zarvel
