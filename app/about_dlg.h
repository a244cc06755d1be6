#pragma once
// The About box: the program's name and version, the maker's notice and the icon. It has no
// button; Esc or its close box closes it.

#include <QDialog>

namespace zarvel {

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "About QANT";
    static constexpr const char* kVersionLine = "Velmora v1.0";
    static constexpr const char* kMakerLine = "Copyright \u00A9 Korvath Studio. Checks that your links are alive.";

    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace zarvel
