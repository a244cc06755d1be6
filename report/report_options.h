#pragma once
// What a report may be asked for beyond the table: zarvel-check's --all-places.

namespace zarvel::report {

struct ReportOptions {
    bool allPlaces = false;  // list every place of a problem, not the first kPlacesShown
};

}  // namespace zarvel::report
