/*
 * Lets a test step block in a modal box or menu: a timer set up beforehand keeps firing in the
 * nested event loop and hands the open pop-up to the next answer, in order. The step's return ends
 * the polling, and the count of answers used goes back to the caller. The fixture's window is
 * built here too, over a fake probe.
 */
#include "gui_test_support.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zarvel::testing {

int AnswerPopups(const std::function<void()>& step, std::vector<PopupAnswer> answers)
{
    size_t next = 0;
    QPointer<QWidget> last;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) {
            popup = QApplication::activeModalWidget();
        }
        // An answered pop-up may still be open at the next tick and must not use up a second
        // answer. The QPointer turns null once the widget is destroyed.
        if (popup == nullptr || popup == last) {
            return;
        }
        if (next >= answers.size()) {
            // A pop-up nobody expected would hold the test for good: fail and close it.
            ADD_FAILURE() << "unexpected pop-up: " << popup->metaObject()->className();
            last = popup;
            popup->close();
            return;
        }
        last = popup;
        answers[next++](popup);
    });
    poll.start();
    step();
    poll.stop();
    return static_cast<int>(next);
}

PopupAnswer PressButton(QMessageBox::StandardButton button, QString* text)
{
    return [button, text](QWidget* popup) {
        auto* box = qobject_cast<QMessageBox*>(popup);
        if (box == nullptr) {
            return;
        }
        if (text != nullptr) {
            *text = box->text();
        }
        if (QAbstractButton* pressed = box->button(button)) {
            pressed->click();
        }
    };
}

void ChooseMenuItem(QWidget* menu, const QString& text)
{
    auto* qmenu = qobject_cast<QMenu*>(menu);
    if (qmenu == nullptr) {
        return;
    }
    for (QAction* action : qmenu->actions()) {
        if (action->text() == text) {
            QMetaObject::invokeMethod(
                qmenu,
                [qmenu, action] {
                    qmenu->setActiveAction(action);
                    QTest::keyClick(qmenu, Qt::Key_Return);
                },
                Qt::QueuedConnection);
            return;
        }
    }
    // Without a matching item, closing the menu still ends its loop, so the step can return.
    menu->close();
}

MainWindowFixture::MainWindowFixture()
{
    MakeWindow();
}

MainWindowFixture::~MainWindowFixture() = default;

void MainWindowFixture::MakeWindow()
{
    // The old window is destroyed first, so two never share the session file.
    m_window.reset();
    auto probe = std::make_unique<FakeLinkProbe>();
    m_probe = probe.get();
    m_window = std::make_unique<MainWindow>(std::move(probe), SessionPath());
}

}  // namespace zarvel::testing
