// The CSV writer's quoting: a standard CSV reader (RFC 4180) reads each row line back into
// the cells it was made of, less the commas of the fields that drop them.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/results_table.h"
#include "fuzz_support.h"
#include "store/csv_export.h"

using namespace zarvel;

namespace {

// Reads one record ended by CR LF from the start of `text`; nothing when it is not well formed.
// `rest` gets what follows the record.
std::optional<std::vector<std::string>> ReadCsvRecord(std::string_view text, std::string_view& rest)
{
    std::vector<std::string> fields;
    size_t i = 0;
    for (;;) {
        std::string field;
        if (i < text.size() && text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= text.size())
                    return std::nullopt;  // unterminated quoted field
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                if (text[i] == '"')
                    return std::nullopt;  // a quote inside an unquoted field
                field += text[i++];
            }
        }
        fields.push_back(std::move(field));
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (text.substr(i, 2) != "\r\n")
            return std::nullopt;
        rest = text.substr(i + 2);
        return fields;
    }
}

std::string WithoutCommas(std::string text)
{
    std::erase(text, ',');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    RowCells cells;
    // The Id is the table's own row number.
    cells[static_cast<size_t>(ResultColumn::Id)] = std::to_string(provider.ConsumeIntegral<std::uint32_t>());
    for (const ResultColumn column : {ResultColumn::Url, ResultColumn::Host, ResultColumn::Code, ResultColumn::Status,
                                      ResultColumn::Redirection, ResultColumn::Title, ResultColumn::Referer})
        cells[static_cast<size_t>(column)] = provider.ConsumeRandomLengthString(4096);

    const std::string line = CsvRowLine(cells);
    std::string_view rest;
    const auto fields = ReadCsvRecord(line, rest);
    fuzz::Require(fields.has_value(), "a row line is one well-formed CSV record");
    fuzz::Require(rest.empty(), "a row line holds one record only");
    fuzz::Require(fields->size() == 6, "a row line has six fields");
    const auto cell = [&](ResultColumn column) { return cells[static_cast<size_t>(column)]; };
    fuzz::Require((*fields)[0] == cell(ResultColumn::Id), "the Id reads back");
    fuzz::Require((*fields)[1] == cell(ResultColumn::Url), "the Url reads back whole");
    fuzz::Require((*fields)[2] == WithoutCommas(cell(ResultColumn::Host)), "the Host reads back");
    fuzz::Require((*fields)[3] == WithoutCommas(cell(ResultColumn::Code)), "the Code reads back");
    fuzz::Require((*fields)[4] == WithoutCommas(cell(ResultColumn::Status)), "the Status reads back");
    fuzz::Require((*fields)[5] == WithoutCommas(cell(ResultColumn::Redirection)), "the Redirection reads back");

    // The header line is a record of six fields too.
    std::string_view afterHeader;
    const auto header = ReadCsvRecord(kCsvHeaderLine, afterHeader);
    fuzz::Require(header && header->size() == 6 && afterHeader.empty(), "the header line is one record");
    return 0;
}
