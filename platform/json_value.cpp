/*
 * Parses a JSON text by recursive descent into a tree of JsonValue. JsonValue::Parse creates a
 * JsonParser, whose ParseWhole reads one value and accepts only blanks behind it; ParseValue and
 * the array and object readers call each other, one depth step per level. They share the position
 * m_at, which only moves forward, and a value that fails to parse ends the whole parse without a
 * result. LoadJsonFile puts a file check and a size limit in front.
 */
#include "platform/json_value.h"

#include <system_error>

#include "platform/code_page.h"
#include "platform/text.h"
#include "platform/whole_file.h"

namespace zarvel {

// Holds only a view, so the text has to outlive the parser. JsonValue names it a friend so that it
// can fill the private fields.
class JsonParser {
public:
    JsonParser(std::string_view text, size_t start, int depthLimit) : m_text(text), m_at(start), m_depthLimit(depthLimit) {}

    std::optional<JsonValue> ParseWhole()
    {
        JsonValue value;
        if (!ParseValue(value, 0))
            return std::nullopt;
        SkipBlanks();
        // Anything left over, such as the second value in "1 2", makes the whole text invalid.
        if (m_at != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    void SkipBlanks()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    bool Consume(char expected)
    {
        SkipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == expected) {
            ++m_at;
            return true;
        }
        return false;
    }

    bool ConsumeWord(std::string_view word)
    {
        // At the end of the text substr returns fewer bytes, so a cut-off "tru" compares unequal
        // and nothing is read past the end. The byte behind the word is left to the caller:
        // "truex" stops at the x, which is then refused there.
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool ParseValue(JsonValue& value, int depth)
    {
        // The outermost value has depth 0 and scalars count as well: with a limit of 1, [[]]
        // passes and [[1]] does not. The check bounds the recursion, and with it the stack a
        // deeply nested text can use.
        if (depth > m_depthLimit)
            return false;
        SkipBlanks();
        if (m_at >= m_text.size())
            return false;
        value.m_sourceBegin = m_at;
        const bool parsed = ParseValueAtStart(value, depth);
        value.m_sourceEnd = m_at;
        return parsed;
    }

    bool ParseValueAtStart(JsonValue& value, int depth)
    {
        switch (m_text[m_at]) {
        case '{':
            return ParseObject(value, depth);
        case '[':
            return ParseArray(value, depth);
        case '"':
            value.m_kind = JsonValue::Kind::String;
            return ParseString(value.m_text);
        case 't':
            value.m_kind = JsonValue::Kind::Boolean;
            value.m_text = "true";
            return ConsumeWord("true");
        case 'f':
            value.m_kind = JsonValue::Kind::Boolean;
            value.m_text = "false";
            return ConsumeWord("false");
        case 'n':
            value.m_kind = JsonValue::Kind::Null;
            return ConsumeWord("null");
        default:
            return ParseNumber(value);
        }
    }

    bool ParseNumber(JsonValue& value)
    {
        const size_t start = m_at;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')
                ++m_at;
            else
                break;
        }
        // No number character at all means that no value starts here; this is how stray bytes are
        // refused.
        if (m_at == start)
            return false;
        value.m_kind = JsonValue::Kind::Number;
        // Kept as text, so long numbers lose no digits and no range applies here.
        value.m_text = std::string(m_text.substr(start, m_at - start));
        return true;
    }

    bool ParseArray(JsonValue& value, int depth)
    {
        value.m_kind = JsonValue::Kind::Array;
        ++m_at;  // '['
        // The empty array is dealt with before the loop, so a value must follow each comma and
        // [1,] is refused.
        if (Consume(']'))
            return true;
        for (;;) {
            JsonValue element;
            if (!ParseValue(element, depth + 1))
                return false;
            value.m_elements.push_back(std::move(element));
            if (Consume(']'))
                return true;
            if (!Consume(','))
                return false;
        }
    }

    bool ParseObject(JsonValue& value, int depth)
    {
        value.m_kind = JsonValue::Kind::Object;
        ++m_at;  // '{'
        if (Consume('}'))
            return true;
        for (;;) {
            SkipBlanks();
            // Checked here because ParseString steps over the opening quote without looking at it.
            if (m_at >= m_text.size() || m_text[m_at] != '"')
                return false;
            std::string name;
            if (!ParseString(name) || !Consume(':'))
                return false;
            JsonValue member;
            if (!ParseValue(member, depth + 1))
                return false;
            // Repeated names are all kept, in order; Find then returns the first.
            value.m_members.emplace_back(std::move(name), std::move(member));
            if (Consume('}'))
                return true;
            if (!Consume(','))
                return false;
        }
    }

    bool ReadHexUnit(char16_t& unit)
    {
        // m_at never passes the end of the text, so the subtraction cannot wrap, and the four
        // reads below need no bounds check of their own.
        if (m_text.size() - m_at < 4)
            return false;
        unsigned number = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            number <<= 4;
            if (c >= '0' && c <= '9')
                number |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                number |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                number |= static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
        }
        unit = static_cast<char16_t>(number);
        return true;
    }

    // The string starting at the opening quote under m_at.
    bool ParseString(std::string& out)
    {
        ++m_at;  // opening quote
        std::string raw;
        std::u16string units;  // a run of \u escapes, converted together so that pairs join
        std::string converted;
        const auto flushUnits = [&] {
            if (units.empty())
                return;
            WideToAnsi(units, converted);
            raw += converted;
            units.clear();
        };
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') {
                flushUnits();
                // Bytes outside escapes were copied unchecked, so the whole string is validated
                // once here.
                out = ToValidUtf8(raw);
                return true;
            }
            if (c != '\\') {
                flushUnits();
                raw += c;
                continue;
            }
            if (m_at >= m_text.size())
                return false;
            const char escaped = m_text[m_at++];
            if (escaped == 'u') {
                char16_t unit = 0;
                if (!ReadHexUnit(unit))
                    return false;
                units += unit;
                continue;
            }
            flushUnits();
            switch (escaped) {
            case '"': raw += '"'; break;
            case '\\': raw += '\\'; break;
            case '/': raw += '/'; break;
            case 'b': raw += '\b'; break;
            case 'f': raw += '\f'; break;
            case 'n': raw += '\n'; break;
            case 'r': raw += '\r'; break;
            case 't': raw += '\t'; break;
            default: return false;
            }
        }
        return false;
    }

    std::string_view m_text;
    size_t m_at = 0;
    int m_depthLimit = kJsonDepthLimit;
};

const JsonValue* JsonValue::Find(std::string_view name) const noexcept
{
    for (const auto& [memberName, value] : m_members)
        if (memberName == name)
            return &value;
    return nullptr;
}

// A missing member, one of another kind and an empty string give the same result; Find tells them
// apart.
std::string JsonValue::StringMember(std::string_view name) const
{
    const JsonValue* member = Find(name);
    return member != nullptr && member->IsString() ? member->text() : std::string();
}

std::optional<JsonValue> JsonValue::Parse(std::string_view text, int depthLimit)
{
    // A byte-order mark is not JSON, but some tools write one. It is stepped over rather than
    // cut off, so that the byte ranges count from the start of the text as given.
    const size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    return JsonParser(text, start, depthLimit).ParseWhole();
}

std::optional<JsonValue> LoadJsonFile(const std::filesystem::path& path, std::size_t byteLimit)
{
    std::error_code error;
    // The overload with an error_code returns false for a path it cannot examine instead of
    // throwing. Directories are turned away here too, before any read.
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const std::optional<std::string> text = ReadWholeFile(path, byteLimit);
    return text ? JsonValue::Parse(*text) : std::nullopt;
}

}  // namespace zarvel
