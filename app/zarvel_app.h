#pragma once
// The application object: sets up Qt, shows the main window and ends when it closes.

#include <memory>
#include <optional>
#include <string>

class QApplication;

namespace zarvel {

class CZarvelApp {
public:
    CZarvelApp(int& argc, char** argv);
    ~CZarvelApp();
    CZarvelApp(const CZarvelApp&) = delete;
    CZarvelApp& operator=(const CZarvelApp&) = delete;

    // Shows the main window modally; returns the process exit code once it has closed.
    // `startFile`, when given, is imported as soon as the window is up.
    int InitInstance(const std::optional<std::string>& startFile = std::nullopt);

private:
    std::unique_ptr<QApplication> m_app;
};

}  // namespace zarvel
