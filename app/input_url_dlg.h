#pragma once
// The dialog that asks for the web page whose links are imported ("从网页中提取网址"): one
// edit box and the default button "确定". OK puts a scheme in front of the typed text by the
// rules of ApplyUrlInputRules; an empty text is refused with an error box.

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace zarvel {

class CInputURLDlg : public QDialog {
    Q_OBJECT

public:
    explicit CInputURLDlg(QWidget* parent = nullptr);

    // The URL accepted by OK (UTF-8); empty before that.
    [[nodiscard]] const std::string& Url() const noexcept { return m_strUrl; }

    [[nodiscard]] QLineEdit* UrlEdit() const noexcept { return m_edit; }
    [[nodiscard]] QPushButton* OkButton() const noexcept { return m_ok; }

public slots:
    // The click on "确定" (and Enter in the edit box).
    void accept() override;

private:
    QLineEdit* m_edit;
    QPushButton* m_ok;
    std::string m_strUrl;
};

// Runs the dialog modally; the URL when it ended with OK and a non-empty text.
[[nodiscard]] std::optional<std::string> RunInputUrlDialog(QWidget* parent);

}  // namespace zarvel
