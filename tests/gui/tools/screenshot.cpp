// Takes a picture of the screen with Zarvel's main window on it, as a person would see it:
//   xvfb-run -a -s "-screen 0 1280x800x24" screenshot OUTPUT.png
// It shows the window, waits until the window system has drawn it, then grabs the whole
// screen through QScreen::grabWindow and crops the picture to the window and its frame.

#include <cstdio>

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "app/app_icon.h"
#include "app/main_window.h"

int main(int argc, char* argv[])
{
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot OUTPUT.png\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QApplication::setWindowIcon(zarvel::AppIcon());
    zarvel::MainWindow window;
    window.move(40, 40);
    window.show();

    int result = 1;
    QTimer::singleShot(1500, [&] {
        QScreen* screen = window.screen();
        const QRect frame = window.frameGeometry().adjusted(-8, -8, 8, 8);
        const QPixmap shot = screen->grabWindow(0).copy(frame);
        result = shot.save(output) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
