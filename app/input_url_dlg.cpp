/*
 * Shows a small fixed-size prompt for a URL, laid out in units that follow the dialog's font, and
 * keeps the address that comes out of the input rules. The OK click runs accept, which closes the
 * dialog only once the rules have given a URL, so a refused text leaves it open for another try.
 * RunInputUrlDialog wraps the modal run and copies the URL out before its local dialog is
 * destroyed.
 */
#include "app/input_url_dlg.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "sources/url_input_rules.h"

namespace zarvel {

namespace {

// The dialog's layout in dialog units of its font: a quarter of the average character width
// across, an eighth of the character height down.
struct DialogUnitScale {
    explicit DialogUnitScale(const QFont& font)
        : across(QFontMetrics(font).averageCharWidth()), down(QFontMetrics(font).height()) {}
    // Adding half the divisor rounds to the nearest pixel: with an average width of 6, X(7) is (42
    // + 2) / 4 = 11, where plain division would give 10.
    [[nodiscard]] int X(int units) const { return (units * across + 2) / 4; }
    [[nodiscard]] int Y(int units) const { return (units * down + 4) / 8; }
    int across;
    int down;
};

}  // namespace

CInputURLDlg::CInputURLDlg(QWidget* parent)
    : QDialog(parent), m_edit(new QLineEdit(this)), m_ok(new QPushButton(QString::fromUtf8(kInputUrlOkText), this))
{
    setWindowTitle(QString::fromUtf8(kInputUrlCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const DialogUnitScale units(font());
    setFixedSize(units.X(396), units.Y(28));
    m_edit->setObjectName("urlEdit");
    m_edit->setGeometry(units.X(7), units.Y(7), units.X(327), units.Y(14));
    m_ok->setObjectName("okButton");
    m_ok->setGeometry(units.X(339), units.Y(7), units.X(50), units.Y(14));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &CInputURLDlg::accept);
    m_edit->setFocus();
}

void CInputURLDlg::accept()
{
    const QByteArray typed = m_edit->text().toUtf8();
    const std::optional<std::string> url = ApplyUrlInputRules(std::string_view(typed.constData(), typed.size()));
    if (!url) {
        QMessageBox::critical(this, QString::fromUtf8(kInputUrlErrorCaption), QString::fromUtf8(kInputUrlErrorText));
        return;
    }
    m_strUrl = *url;
    m_edit->setText(QString::fromStdString(m_strUrl));
    // Ends exec() with Accepted, so m_strUrl has to be set before this call.
    QDialog::accept();
}

std::optional<std::string> RunInputUrlDialog(QWidget* parent)
{
    CInputURLDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted || dialog.Url().empty())
        return std::nullopt;
    return dialog.Url();
}

}  // namespace zarvel
