/*
 * Builds the JSON form of one result row by hand, as a single line without a line break at its
 * end. JsonString quotes each text, BuildJsonLine joins the table's cells with the verdict,
 * archive and source details, and MarkKeptJsonLine adds a member to a finished line, relying on
 * the closing brace being its last character.
 */
#include "cli/json_output.h"

#include <array>

#include "table/results_table.h"
#include "platform/text.h"

namespace zarvel::cli {

namespace {

struct CellKey {
    const char* key;
    ResultColumn column;
};

// The order here is the order of the members in the output. A new column needs an entry: a missing
// one would leave a null key, which JsonString cannot take.
constexpr std::array<CellKey, kResultColumnCount> kCellKeys{{
    {"id", ResultColumn::Id},
    {"url", ResultColumn::Url},
    {"host", ResultColumn::Host},
    {"code", ResultColumn::Code},
    {"status", ResultColumn::Status},
    {"redirection", ResultColumn::Redirection},
    {"title", ResultColumn::Title},
    {"referer", ResultColumn::Referer},
}};

}  // namespace

std::string JsonString(std::string_view text)
{
    const std::string valid = IsValidUtf8(text) ? std::string(text) : ToValidUtf8(text);
    std::string out;
    out.reserve(valid.size() + 2);
    out += '"';
    for (const char c : valid) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

std::string BuildJsonLine(const ResultsTable& table, int row)
{
    const RowRecord& record = table.Record(row);
    std::string line = "{";
    for (const CellKey& cell : kCellKeys) {
        line += JsonString(cell.key);
        line += ':';
        line += JsonString(table.Cell(row, cell.column));
        // The comma can follow every cell because "class" is always written next.
        line += ',';
    }
    const std::string_view className = VerdictClassName(record.verdict.verdictClass);
    line += "\"class\":" + JsonString(className.empty() ? "unchecked" : className);
    line += ",\"detail\":" + JsonString(record.verdict.detail);
    line += ",\"evidence\":{\"kind\":" + JsonString(record.verdict.kind) + ",\"facts\":[";
    for (size_t i = 0; i < record.verdict.evidence.size(); ++i) {
        if (i != 0)
            line += ',';
        line += JsonString(record.verdict.evidence[i]);
    }
    line += "]}";
    // "archived" and "sources" are left out when there is nothing to tell, not written as null or
    // empty, so a reader must expect them to be absent.
    if (record.archived) {
        line += ",\"archived\":{\"url\":" + JsonString(record.archived->url) +
                ",\"timestamp\":" + JsonString(record.archived->timestamp) + "}";
    }
    if (!record.places.empty()) {
        // Every page the link was found on, in the order found.
        line += ",\"sources\":[";
        for (size_t i = 0; i < record.places.size(); ++i) {
            const LinkPlace& place = record.places[i];
            if (i != 0)
                line += ',';
            line += "{\"page\":" + JsonString(place.page) + ",\"line\":" + std::to_string(place.line) +
                    ",\"text\":" + JsonString(place.text) + "}";
        }
        line += ']';
    }
    line += "}";
    return line;
}

// Turns {"id":"1"} into {"id":"1","kept":true}. The object must already have a member, as
// BuildJsonLine's always does, for the comma to be valid. Text that does not end in a brace comes
// back unchanged.
std::string MarkKeptJsonLine(std::string line)
{
    if (!line.empty() && line.back() == '}') {
        line.pop_back();
        line += ",\"kept\":true}";
    }
    return line;
}

}  // namespace zarvel::cli
