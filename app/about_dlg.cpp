/*
 * Builds a fixed-size box from a square icon and two plain-text labels, all placed in dialog units
 * taken from the dialog's font.
 */
#include "app/about_dlg.h"

#include <QLabel>

#include "app/app_icon.h"
#include "app/dialog_units.h"

namespace zarvel {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const DialogUnits units(font());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    const QRect iconRect = units.Rect(11, 18, 20, 20);
    // Horizontal and vertical units differ in pixels: with an average character width of 7 and a
    // height of 15, 20 by 20 units give 35 by 38, so the shorter side keeps the pixmap square and
    // within the label.
    const int iconSide = std::min(iconRect.width(), iconRect.height());
    icon->setPixmap(AppIcon().pixmap(iconSide, iconSide));
    icon->setGeometry(iconRect);

    auto* version = new QLabel(QString::fromUtf8(kVersionLine), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setTextFormat(Qt::PlainText);
    version->setGeometry(units.Rect(38, 15, 154, 8));

    auto* maker = new QLabel(QString::fromUtf8(kMakerLine), this);
    maker->setObjectName(QStringLiteral("aboutMaker"));
    maker->setTextFormat(Qt::PlainText);
    maker->setGeometry(units.Rect(38, 30, 220, 8));

    setFixedSize(units.X(267), units.Y(55));
}

}  // namespace zarvel
