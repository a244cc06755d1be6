#include "app/zarvel_app.h"

#include <QApplication>

#include "app/app_icon.h"
#include "app/check_run_settings.h"
#include "app/main_window.h"
#include "check/check_url_probe.h"
#include "store/session_file.h"

namespace zarvel {

CZarvelApp::CZarvelApp(int& argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("zarvel"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(MainWindow::kCaption));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    // Lets the desktop match the window to zarvel.desktop and its icon.
    QApplication::setDesktopFileName(QStringLiteral("zarvel"));
    m_app = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(AppIcon());
}

CZarvelApp::~CZarvelApp() = default;

int CZarvelApp::InitInstance()
{
    MainWindow window(std::make_unique<CCheckUrlProbe>(), DefaultSessionPath());
    window.Logic().SetCheckRunLimits(LoadCheckRunSettings());
    window.exec();
    return 0;
}

}  // namespace zarvel
