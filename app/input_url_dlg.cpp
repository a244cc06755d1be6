#include "app/input_url_dlg.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/dialog_units.h"
#include "sources/url_input_rules.h"

namespace zarvel {

CInputURLDlg::CInputURLDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("inputUrlDialog"));
    setWindowTitle(QString::fromUtf8(kInputUrlCaption));
    const DialogUnits units(font());

    m_urlEdit = new QLineEdit(this);
    m_urlEdit->setObjectName(QStringLiteral("pageUrlBox"));
    m_urlEdit->setGeometry(units.Rect(7, 7, 327, 14));

    m_okButton = new QPushButton(QString::fromUtf8(kInputUrlOkText), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setGeometry(units.Rect(339, 7, 50, 14));
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &CInputURLDlg::OnOk);

    setFixedSize(units.X(396), units.Y(28));
    m_urlEdit->setFocus();
}

void CInputURLDlg::OnOk()
{
    const std::optional<std::string> url = ApplyUrlInputRules(m_urlEdit->text().toStdString());
    if (!url) {
        QMessageBox::critical(this, QString::fromUtf8(kInputUrlErrorCaption),
                              QString::fromUtf8(kInputUrlErrorText));
        return;
    }
    m_strUrl = *url;
    m_urlEdit->setText(QString::fromStdString(m_strUrl));
    accept();
}

std::optional<std::string> CInputURLDlg::Ask(QWidget* parent)
{
    CInputURLDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted || dialog.Url().empty()) {
        return std::nullopt;
    }
    return dialog.Url();
}

}  // namespace zarvel
