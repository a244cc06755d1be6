#pragma once
// The dialog that asks for the web page whose links are imported.

#include <optional>
#include <string>

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zarvel {

class CInputURLDlg : public QDialog {
    Q_OBJECT

public:
    explicit CInputURLDlg(QWidget* parent = nullptr);

    // The URL that the dialog was closed with (after OK), with "http://" put in front where
    // the typed text needed it.
    [[nodiscard]] const std::string& Url() const { return m_strUrl; }

    QLineEdit* UrlBox() const { return m_urlEdit; }

    // Runs the dialog; the URL when it ended with OK, nothing otherwise.
    [[nodiscard]] static std::optional<std::string> Ask(QWidget* parent);

private:
    void OnOk();

    QLineEdit* m_urlEdit = nullptr;
    QPushButton* m_okButton = nullptr;
    std::string m_strUrl;
};

}  // namespace zarvel
