#include "cli/run_report.h"

#include <memory>

#include "verdict/parking_list.h"
#include "table/results_table.h"
#include "table/verdict_summary.h"
#include "cli/json_output.h"
#include "store/csv_export.h"

namespace zarvel::cli {

int ExitStatusOfVerdicts(const ResultsTable& table, bool strict)
{
    for (int row = 0; row < table.RowCount(); ++row) {
        switch (table.Record(row).verdict.verdictClass) {
        case VerdictClass::Broken:
            return 1;
        case VerdictClass::Blocked:
        case VerdictClass::Transient:
        case VerdictClass::Unknown:
        case VerdictClass::None:
            if (strict)
                return 1;
            break;
        case VerdictClass::Ok:
        case VerdictClass::Redirect:
            break;
        }
    }
    return 0;
}

int WriteRunReport(const ResultsTable& table, const Options& options, std::FILE* out, std::FILE* err)
{
    const std::string text = options.format == OutputFormat::Json ? BuildJsonText(table) : BuildCsvText(table);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
    const std::string summary = VerdictLegendText(CountVerdicts(table)) + "\n";
    std::fwrite(summary.data(), 1, summary.size(), err);
    return ExitStatusOfVerdicts(table, options.strict);
}

void ApplyParkingListOption(const Options& options, std::FILE* err)
{
    if (!options.parkingList)
        return;
    std::optional<ParkingList> list = LoadParkingListFile(*options.parkingList);
    if (!list) {
        std::fprintf(err, "zarvel-check: %s is not a list of parking services; parked domains are not checked\n",
                     options.parkingList->c_str());
        SetParkingList(nullptr);
        return;
    }
    SetParkingList(std::make_shared<const ParkingList>(std::move(*list)));
}

}  // namespace zarvel::cli
