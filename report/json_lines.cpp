/*
 * Turns one table row into a JSON object by appending its parts to a string in a fixed order: the
 * cells, the verdict with its evidence, then the parts that only some rows have. Values pass
 * through JsonString, which supplies quotes and escapes. A finished line can afterwards be marked
 * as kept without being built again.
 */
#include "report/json_lines.h"

#include <array>

#include "platform/json_string.h"
#include "table/results_table.h"

namespace zarvel::report {

namespace {

struct CellKey {
    const char* key;
    ResultColumn column;
};

// The order here is the order of the keys in the line.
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

std::string BuildJsonLine(const ResultsTable& table, int row)
{
    const RowRecord& record = table.Record(row);
    std::string line = "{";
    for (const CellKey& cell : kCellKeys) {
        line += JsonString(cell.key);
        line += ':';
        line += JsonString(table.Cell(row, cell.column));
        // No check for the last cell is needed, as "class" always follows.
        line += ',';
    }
    const std::string_view className = VerdictClassName(record.verdict.verdictClass);
    // A class without a name still gets a value, so the key is never empty.
    line += "\"class\":" + JsonString(className.empty() ? "unchecked" : className);
    line += ",\"detail\":" + JsonString(record.verdict.detail);
    line += ",\"evidence\":{\"kind\":" + JsonString(KindName(record.verdict)) + ",\"facts\":[";
    for (size_t i = 0; i < record.verdict.evidence.size(); ++i) {
        if (i != 0)
            line += ',';
        line += JsonString(record.verdict.evidence[i]);
    }
    line += "]}";
    // "archived" and "sources" are left out altogether when there is nothing to tell, not written
    // as null or an empty array.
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

std::string MarkKeptJsonLine(std::string line)
{
    // Reopens the object by its last brace: {"a":1} becomes {"a":1,"kept":true}. A line that ends
    // in anything else, a line break included, comes back unchanged.
    if (!line.empty() && line.back() == '}') {
        line.pop_back();
        line += ",\"kept\":true}";
    }
    return line;
}

}  // namespace zarvel::report
