// The dialog that asks for a web page: its texts, the scheme rules of its OK button, and the
// error box for an empty text.

#include "app/input_url_dlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "gui_test_support.h"

namespace zarvel {
namespace {

using testing::AnswerPopup;
using testing::Utf8;

TEST(InputUrlDialog, HasItsCaptionEditBoxAndDefaultButton)
{
    CInputURLDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), Utf8("从网页中提取网址"));
    EXPECT_EQ(dialog.OkButton()->text(), Utf8("确定"));
    EXPECT_TRUE(dialog.OkButton()->isDefault());
    EXPECT_TRUE(dialog.UrlEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.Url().empty());
    // The edit box sits left of the button, both on one line.
    EXPECT_LT(dialog.UrlEdit()->geometry().right(), dialog.OkButton()->geometry().left());
    // The dialog is never shown in this test, so both positions must already be set when the
    // constructor returns.
    EXPECT_EQ(dialog.UrlEdit()->geometry().top(), dialog.OkButton()->geometry().top());
}

TEST(InputUrlDialog, OkPutsTheSchemeInFront)
{
    const struct {
        const char* typed;
        const char* url;
    } cases[] = {
        {"example.com/a", "http://example.com/a"},
        {"https://example.com", "https://example.com"},
        {"://example.com", "http://example.com"},
        {"ftp://example.com", "httpftp://example.com"},
        {"例子.中国/页", "http://例子.中国/页"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new dialog for each row, because an accepted one keeps its result and its rewritten
        // text.
        CInputURLDlg dialog;
        dialog.show();
        dialog.UrlEdit()->setText(Utf8(c.typed));
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Url(), c.url);
        // OK also writes the completed address back into the edit box.
        EXPECT_EQ(dialog.UrlEdit()->text(), Utf8(c.url));
    }
}

TEST(InputUrlDialog, EmptyTextShowsTheErrorBoxAndStaysOpen)
{
    CInputURLDlg dialog;
    dialog.show();
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The click returns only after the box has closed, so the answer copies out what the checks
    // below need while the box still exists.
    EXPECT_TRUE(AnswerPopup([&] { dialog.OkButton()->click(); },
                            [&](QWidget* popup) {
                                auto* box = qobject_cast<QMessageBox*>(popup);
                                ASSERT_NE(box, nullptr);
                                text = box->text();
                                title = box->windowTitle();
                                icon = box->icon();
                                box->close();
                            }));
    EXPECT_EQ(text, Utf8("请输入一个有效的URL"));
    EXPECT_EQ(title, Utf8("错误"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Url().empty());
}

TEST(InputUrlDialog, RunsModallyAndHandsBackTheUrl)
{
    std::optional<std::string> url;
    // The dialog itself is the pop-up here: it runs its own modal loop, and the answer fills it in
    // from inside that loop.
    EXPECT_TRUE(AnswerPopup([&] { url = RunInputUrlDialog(nullptr); },
                            [](QWidget* popup) {
                                auto* dialog = qobject_cast<CInputURLDlg*>(popup);
                                ASSERT_NE(dialog, nullptr);
                                dialog->UrlEdit()->setText(QStringLiteral("example.com"));
                                dialog->OkButton()->click();
                            }));
    EXPECT_EQ(url, "http://example.com");

    // A leftover value, so that the nullopt expected below can only come from the second call,
    // whose dialog is closed without OK.
    url = "old";
    EXPECT_TRUE(AnswerPopup([&] { url = RunInputUrlDialog(nullptr); }, [](QWidget* popup) { popup->close(); }));
    EXPECT_EQ(url, std::nullopt);
}

}  // namespace
}  // namespace zarvel
