#pragma once
// Helpers shared by the widget suites: a main window over scripted probes and a private
// session file, and a way to look into the modal boxes and menus that a step opens.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "support/fake_link_probe.h"
#include "support/scoped_temp_dir.h"

namespace zarvel::testing {

inline QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Runs the event loop until `condition` holds; false when it still does not after `timeout`.
template <typename Condition>
[[nodiscard]] bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

using PopupAnswer = std::function<void(QWidget*)>;

// Runs `step`; the modal boxes and pop-up menus that open meanwhile are handed, one after the
// other, to `answers`, each of which must close its pop-up (CloseIt, PressButton,
// ChooseMenuItem). Returns how many were answered.
int AnswerPopups(const std::function<void()>& step, std::vector<PopupAnswer> answers);

inline bool AnswerPopup(const std::function<void()>& step, const PopupAnswer& answer)
{
    return AnswerPopups(step, {answer}) == 1;
}

// Closes a pop-up after a look at it.
inline void CloseIt(QWidget* popup)
{
    popup->close();
}

// An answer that keeps the box's text and presses one of its buttons.
PopupAnswer PressButton(QMessageBox::StandardButton button, QString* text = nullptr);

// The texts of a menu's items; a separator reads "-".
inline QStringList MenuTexts(const QWidget* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// Chooses the item with this text in an open menu, the way a user does with the keyboard,
// once the answer has returned (what the item does may open the next pop-up).
void ChooseMenuItem(QWidget* menu, const QString& text);

class MainWindowFixture {
public:
    MainWindowFixture();
    virtual ~MainWindowFixture();

    void MakeWindow();
    // The session file the window loads and saves.
    [[nodiscard]] std::filesystem::path SessionPath() const { return m_dir.Path() / "QANT.ini"; }

    ScopedTempDir m_dir;
    FakeLinkProbe* m_probe = nullptr;  // owned by the window
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace zarvel::testing
