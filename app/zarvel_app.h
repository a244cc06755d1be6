#pragma once
// The application object: sets up Qt, shows the main window and ends when it closes.

#include <memory>

class QApplication;

namespace zarvel {

class CZarvelApp {
public:
    CZarvelApp(int& argc, char** argv);
    ~CZarvelApp();
    CZarvelApp(const CZarvelApp&) = delete;
    CZarvelApp& operator=(const CZarvelApp&) = delete;

    // Shows the main window modally; returns the process exit code once it has closed.
    int InitInstance();

private:
    std::unique_ptr<QApplication> m_app;
};

}  // namespace zarvel
