#include "app/main_window.h"

#include <optional>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/hyperlink.h"

namespace zarvel {
namespace {

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Calls `inspect` on the first modal widget or pop-up that `action` opens, then closes it.
template <typename Action, typename Inspect>
bool WithPopup(Action action, Inspect inspect)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) {
            popup = QApplication::activeModalWidget();
        }
        if (popup != nullptr && !seen) {
            seen = true;
            inspect(popup);
            popup->close();
        }
    });
    poll.start();
    action();
    poll.stop();
    return seen;
}

class MainWindowTest : public testing::Test {
protected:
    MainWindow m_window;
};

TEST_F(MainWindowTest, ShowsItsControlsWithTheirTextsInTabOrder)
{
    EXPECT_EQ(m_window.windowTitle(), Utf8("Velmora"));
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {
        {"addButton", "添加检查"},   {"importButton", "导入列表"}, {"exportButton", "导出结果"},
        {"recheckButton", "重新检查"}, {"clearButton", "清除结果"},  {"stopButton", "停止检查"},
        {"exitButton", "退出"},
    };
    QWidget* previous = m_window.UrlBox();
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = m_window.findChild<QPushButton*>(Utf8(b.name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), Utf8(b.text));
        EXPECT_EQ(previous->nextInFocusChain(), button);
        previous = button;
    }
    EXPECT_EQ(previous->nextInFocusChain(), m_window.ResultsList());
    EXPECT_TRUE(m_window.findChild<QPushButton*>(Utf8("addButton"))->isDefault());

    EXPECT_EQ(m_window.findChild<QLabel*>(Utf8("urlLabel"))->text(), Utf8("网址"));
    EXPECT_EQ(m_window.Link()->text(), Utf8("Powered By Korvath Studio"));
    EXPECT_EQ(m_window.Link()->GetTarget(), Utf8(MainWindow::kMakerHomePage));
    EXPECT_EQ(m_window.Link()->GetUnderlineMode(), CHyperLink::kUnderlineAlways);
    EXPECT_TRUE(m_window.StatusLine()->text().isEmpty());
    // An empty bar, not Qt's busy indicator.
    EXPECT_GT(m_window.Progress()->maximum(), m_window.Progress()->minimum());
    EXPECT_EQ(m_window.Progress()->value(), m_window.Progress()->minimum());
}

TEST_F(MainWindowTest, ResizingFollowsTheAnchors)
{
    m_window.show();
    const QSize start = m_window.size();
    EXPECT_EQ(m_window.minimumSize(), start);
    const auto geometryOf = [&](const char* name) {
        return m_window.findChild<QWidget*>(Utf8(name))->geometry();
    };
    const char* names[] = {"urlBox",       "addButton",   "importButton", "exportButton",
                           "recheckButton", "clearButton", "stopButton",   "exitButton",
                           "resultsList",  "urlLabel",    "progressBar",  "poweredByLink",
                           "statusLine"};
    std::map<std::string, QRect> before;
    for (const char* name : names) {
        before[name] = geometryOf(name);
    }
    const int dx = 200;
    const int dy = 120;
    m_window.resize(start + QSize(dx, dy));

    struct Expect {
        const char* name;
        int moveX, moveY, growX, growY;
    };
    const Expect expectations[] = {
        {"urlBox", 0, 0, dx, 0},       {"addButton", dx, 0, 0, 0},     {"importButton", dx, 0, 0, 0},
        {"exportButton", dx, 0, 0, 0}, {"recheckButton", dx, 0, 0, 0}, {"clearButton", dx, 0, 0, 0},
        {"stopButton", dx, 0, 0, 0},   {"exitButton", dx, 0, 0, 0},    {"resultsList", 0, 0, dx, dy},
        {"urlLabel", 0, 0, 0, 0},      {"progressBar", 0, 0, 0, 0},    {"poweredByLink", dx, dy, 0, 0},
        {"statusLine", 0, dy, dx, 0},
    };
    for (const Expect& e : expectations) {
        SCOPED_TRACE(e.name);
        const QRect was = before[e.name];
        const QRect now = geometryOf(e.name);
        EXPECT_EQ(now.topLeft(), was.topLeft() + QPoint(e.moveX, e.moveY));
        EXPECT_EQ(now.size(), was.size() + QSize(e.growX, e.growY));
    }

    // Back to the start size, everything is where it began; smaller is refused.
    m_window.resize(start);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(geometryOf(name), before[name]);
    }
    m_window.resize(start - QSize(50, 50));
    EXPECT_EQ(m_window.size(), start);
}

TEST_F(MainWindowTest, ControlsStayInsideTheWindowAndDoNotOverlap)
{
    const QRect client = m_window.rect();
    const QWidget* list = m_window.ResultsList();
    for (QWidget* child : m_window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->objectName().isEmpty()) {
            continue;  // the size grip
        }
        SCOPED_TRACE(child->objectName().toStdString());
        EXPECT_TRUE(client.contains(child->geometry())) << child->geometry().x() << ","
                                                        << child->geometry().width();
        if (child != list && child->geometry().top() >= list->geometry().top()) {
            // Below the list: the status line and the link share the bottom strip.
            EXPECT_GE(child->geometry().top(), list->geometry().bottom());
        }
    }
    EXPECT_LT(m_window.StatusLine()->geometry().right(), m_window.Link()->geometry().left() + 1);
}

TEST_F(MainWindowTest, AboutBoxFromTheBackgroundMenuAndF1)
{
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));

    std::optional<QString> aboutCaption;
    std::optional<QString> version;
    const auto inspectAbout = [&](QWidget* box) {
        aboutCaption = box->windowTitle();
        if (auto* line = box->findChild<QLabel*>(Utf8("aboutVersion"))) {
            version = line->text();
        }
    };
    EXPECT_TRUE(WithPopup([&] { QTest::keyClick(&m_window, Qt::Key_F1); }, inspectAbout));
    EXPECT_EQ(aboutCaption, Utf8("About QANT"));
    EXPECT_EQ(version, Utf8("Velmora v1.0"));

    // A right click on the window's background offers the About item.
    QStringList items;
    const QPoint background = m_window.Progress()->geometry().bottomLeft() + QPoint(0, 2);
    EXPECT_TRUE(WithPopup(
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, background,
                                    m_window.mapToGlobal(background));
            QApplication::sendEvent(&m_window, &event);
        },
        [&](QWidget* popup) {
            for (QAction* action : popup->actions()) {
                items << action->text();
            }
        }));
    EXPECT_EQ(items, QStringList{Utf8("About QANT(&A)...")});
}

}  // namespace
}  // namespace zarvel
