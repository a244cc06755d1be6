#include "app/zarvel_app.h"

#include <QApplication>
#include <QTimer>

#include "app/app_icon.h"
#include "app/check_run_settings.h"
#include "app/logic/zarvel_dlg.h"
#include "app/main_window.h"
#include "check/check_url_probe.h"
#include "store/session_file.h"

namespace zarvel {

CZarvelApp::CZarvelApp(int& argc, char** argv)
{
    QApplication::setApplicationName(QStringLiteral("zarvel"));
    // Names the user's settings file, which QSettings() finds by these two names:
    // ~/.config/zarvel/zarvel.conf.
    QApplication::setOrganizationName(QStringLiteral("zarvel"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(MainWindow::kCaption));
    QApplication::setApplicationVersion(QStringLiteral(ZARVEL_VERSION));
    // Lets the desktop match the window to zarvel.desktop and its icon.
    QApplication::setDesktopFileName(QStringLiteral("zarvel"));
    m_app = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(AppIcon());
}

CZarvelApp::~CZarvelApp() = default;

int CZarvelApp::InitInstance(const std::optional<std::string>& startFile)
{
    MainWindow window(std::make_unique<CCheckUrlProbe>(), DefaultSessionPath());
    window.Logic().SetCheckRunLimits(LoadCheckRunSettings());
    if (startFile) {
        // Once the event loop runs, the window is on the screen and shows the import's progress.
        QTimer::singleShot(0, &window, [&window, path = *startFile] { window.Logic().OpenFileAtStart(path); });
    }
    window.exec();
    return 0;
}

}  // namespace zarvel
