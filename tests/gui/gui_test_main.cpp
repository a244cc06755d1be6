// Runs a GUI suite inside a QApplication. Without a display the suite uses Qt's offscreen
// platform, so test discovery at build time works on a machine without one.

#include <cstdlib>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The suites' settings (the choosers' folders, Qt's own file-dialog state) go to a folder
    // of their own, never into the user's.
    const QTemporaryDir configFolder;
    if (configFolder.isValid()) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder.path()));
    }
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
