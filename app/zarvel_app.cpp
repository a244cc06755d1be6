#include "app/zarvel_app.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include "app/app_icon.h"
#include "app/check_run_settings.h"
#include "app/logic/zarvel_dlg.h"
#include "app/main_window.h"
#include "app/termination_signals.h"
#include "probe/check_url_probe.h"
#include "store/session_file.h"

namespace zarvel {

void CZarvelApp::SetApplicationNames()
{
    QApplication::setApplicationName(QStringLiteral("zarvel"));
    // Names the user's settings file, which QSettings() finds by these two names:
    // ~/.config/zarvel/zarvel.conf.
    QApplication::setOrganizationName(QStringLiteral("zarvel"));
    // No display name: Qt would append it to every window's caption ("Tips 提示 — Velmora"),
    // and the captions are exactly their own texts.
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationVersion(QStringLiteral(ZARVEL_VERSION));
    // Lets the desktop match the window to zarvel.desktop and its icon.
    QApplication::setDesktopFileName(QStringLiteral("zarvel"));
}

CZarvelApp::CZarvelApp(int& argc, char** argv)
{
    SetApplicationNames();
    m_app = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(AppIcon());
}

CZarvelApp::~CZarvelApp() = default;

int CZarvelApp::InitInstance(const std::optional<std::string>& startFile)
{
    MainWindow window(std::make_unique<CCheckUrlProbe>(), DefaultSessionPath());
    window.Logic().SetCheckRunLimits(LoadCheckRunSettings());
    window.Logic().SetArchiveEndpoint(LoadArchiveEndpointSetting());
    // The user's settings file keeps the window's size and place, its columns, sort and filter.
    window.RememberLayoutIn(std::make_unique<QSettings>());
    if (startFile) {
        // Once the event loop runs, the window is on the screen and shows the import's progress.
        QTimer::singleShot(0, &window, [&window, path = *startFile] { window.Logic().OpenFileAtStart(path); });
    }
    return RunWindow(window);
}

int CZarvelApp::RunWindow(MainWindow& window)
{
    if (window.Logic().IsClosing())
        return 0;  // closed while starting (the session file was in use and not opened)
    int exitCode = 0;
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::Received, &window, [&](int signalNumber) {
        if (exitCode == 0)
            exitCode = 128 + signalNumber;
        window.CloseForTermination();
    });
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window,
                     [&](QSessionManager&) { window.Logic().SaveSession(); });
#endif
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, [&] {
        if (!window.Logic().IsClosing())
            window.Logic().SaveSession();
    });
    window.exec();
    return exitCode;
}

}  // namespace zarvel
