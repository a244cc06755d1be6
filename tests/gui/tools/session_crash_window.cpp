// The window process that the session crash tests start, kill and signal: the program's own
// application set-up, window, session keeping and signal handling, over the session file named
// on the command line, with a check of the whole table started at once.
//
//   session_crash_window SESSION_FILE AUTOSAVE_INTERVAL_MS

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QTimer>

#include "app/logic/command_ids.h"
#include "app/logic/zarvel_dlg.h"
#include "app/main_window.h"
#include "app/zarvel_app.h"
#include "probe/check_url_probe.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    // Read before Qt looks at the arguments.
    const std::filesystem::path sessionPath = argv[1];
    const std::chrono::milliseconds interval(std::strtol(argv[2], nullptr, 10));

    zarvel::CZarvelApp app(argc, argv);
    zarvel::MainWindow window(std::make_unique<zarvel::CCheckUrlProbe>(), sessionPath);
    window.Logic().SetAutosaveIntervalForTesting(interval);
    QTimer::singleShot(0, &window, [&window] { window.Logic().OnCommand(zarvel::command::kRecheck); });
    return zarvel::CZarvelApp::RunWindow(window);
}
