#pragma once
// The window's check-run settings (how many links at once, how many per host, a second try
// for links without an answer), kept in the user's settings file through QSettings; the
// session file never holds them.

#include <string>

#include "archive/availability_answer.h"
#include "check/check_run_engine.h"

namespace zarvel {

// The settings as saved, the window's defaults where none are (32 at once, 4 per host, second
// try on). Values out of range fall back to the defaults.
[[nodiscard]] CheckRunLimits LoadCheckRunSettings();
void SaveCheckRunSettings(const CheckRunLimits& limits);

// The archive's availability service for "Find Archived Copy 查找存档": the settings' key
// archive/endpoint when it holds an http or https URL, else the archive's own service.
[[nodiscard]] std::string LoadArchiveEndpointSetting();

}  // namespace zarvel
