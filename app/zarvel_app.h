#pragma once
// The application object: sets up Qt, shows the main window and ends when it closes.

#include <memory>
#include <optional>
#include <string>

class QApplication;

namespace zarvel {

class MainWindow;

class CZarvelApp {
public:
    CZarvelApp(int& argc, char** argv);
    ~CZarvelApp();
    CZarvelApp(const CZarvelApp&) = delete;
    CZarvelApp& operator=(const CZarvelApp&) = delete;

    // Shows the main window modally; returns the process exit code once it has closed.
    // `startFile`, when given, is imported as soon as the window is up.
    int InitInstance(const std::optional<std::string>& startFile = std::nullopt);

    // The names Qt and the desktop know the program by (before or after QApplication exists).
    static void SetApplicationNames();

    // Runs `window` until it closes, saving its session on SIGTERM, SIGHUP and SIGINT (which
    // then close it) and when the desktop session ends. Returns the process exit code:
    // 0, or 128 + the number of the signal that closed the window.
    static int RunWindow(MainWindow& window);

private:
    std::unique_ptr<QApplication> m_app;
};

}  // namespace zarvel
