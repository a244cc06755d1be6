// The session reader on hostile text, and the round trip: the rows read, written again and
// read back, are the same rows (line breaks in a cell are kept as spaces, Ids renumbered).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/results_table.h"
#include "fuzz_support.h"
#include "platform/text.h"
#include "store/ini_file.h"
#include "store/session_file.h"

using namespace zarvel;

namespace {

// Models what writing does to a cell, so the round trip can be compared exactly. CR LF counts as
// one break: "a", CR LF, LF, "b" becomes "a", two spaces, "b".
std::string LineBreaksAsSpaces(std::string_view text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            result += ' ';
        } else {
            result += text[i];
        }
    }
    return result;
}

// Looks up each section by its own name, then asks for keys that may be absent, including an empty
// one.
void ReadEveryValue(const IniDocument& document)
{
    for (const IniDocument::Section& section : document.Sections()) {
        (void)document.FindSection(section.name);
        for (const std::string_view key : {"URL", "Title", "COUNT", ""})
            (void)document.Value(section, key);
    }
    (void)document.IntValue("RESULT", "COUNT", -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        const IniDocument document(text);
        ReadEveryValue(document);
    }
    (void)ParseProfileInt(text);

    // No value means the text is not taken as a session, which ends the run; an empty list of rows
    // still goes on to the round trip.
    const auto rows = ParseSessionText(text);
    if (!rows)
        return 0;
    for (const RowCells& cells : *rows) {
        fuzz::Require(!cells[static_cast<size_t>(ResultColumn::Url)].empty(), "a row read has a URL");
        for (const std::string& cell : cells)
            fuzz::Require(IsValidUtf8(cell), "a cell read is UTF-8");
    }

    ResultsTable table;
    table.ReplaceAllRows(*rows);
    const auto again = ParseSessionText(BuildSessionText(table));
    if (rows->empty()) {
        // With no rows to write, the built text must parse to no value at all, not to an empty
        // list.
        fuzz::Require(!again, "a session without rows reads back as nothing");
        return 0;
    }
    // The sizes must match before the loop below indexes both lists with the same r.
    fuzz::Require(again && again->size() == rows->size(), "every row comes back");
    for (size_t r = 0; r < rows->size(); ++r) {
        const RowCells& before = (*rows)[r];
        const RowCells& after = (*again)[r];
        fuzz::Require(after[static_cast<size_t>(ResultColumn::Id)] == std::to_string(r + 1), "Ids are renumbered");
        // Starts past the first cell: the Id is checked above against its new number, so its old
        // value is not expected back.
        for (size_t c = 1; c < before.size(); ++c)
            fuzz::Require(after[c] == LineBreaksAsSpaces(before[c]), "a cell comes back as it was written");
    }
    return 0;
}
