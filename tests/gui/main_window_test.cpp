/*
 * Checks the main window's own behaviour without a check run: its controls and layout, menus,
 * tooltips, selection, progress bar and the small URL dialog. Rows are put straight into the
 * logic's table, and the tests then look at what the model and the list make of them. Menus and
 * message boxes are answered by handlers passed to AnswerPopup or AnswerPopups, which go with the
 * action that opens them. Changes made in the list reach the table at once, while changes made in
 * the table reach the list only when the event loop runs, so tests wait or process events before
 * reading the list.
 */
#include "app/main_window.h"

#include <map>
#include <optional>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "app/hyperlink.h"
#include "app/input_url_dlg.h"
#include "app/logic/zarvel_dlg.h"
#include "app/results_list_view.h"
#include "app/results_model.h"
#include "app/zarvel_app.h"
#include "gui_test_support.h"

namespace zarvel::testing {
namespace {

class MainWindowTest : public ::testing::Test, public MainWindowFixture {
protected:
    MainWindow& Window() { return *m_window; }

    // Ids continue from the rows already present, while host numbers start at 0 in each call. On
    // an empty table AddRows(3) gives Ids 1 to 3 with host0 to host2, so row 2 holds host2.
    void AddRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            RowCells cells;
            cells[0] = std::to_string(Window().Logic().Table().RowCount() + 1);
            cells[1] = "http://host" + std::to_string(i) + ".example/";
            Window().Logic().Table().AppendRow(std::move(cells));
        }
    }

    // Right-clicks the list at a row (or below the rows for -1) and returns the menu's texts;
    // nothing when no menu opened.
    // The point of a row in the list's viewport; below the last row for -1.
    QPoint RowPoint(int row)
    {
        QTableView* list = Window().ResultsList();
        // Column 1 is used because a click anywhere in a row selects all of it. The point for -1
        // lies 3 pixels above the viewport's lower edge and meets no row only while the rows leave
        // that space free.
        return row >= 0 ? list->visualRect(Window().Model().index(row, 1)).center()
                        : QPoint(5, list->viewport()->height() - 3);
    }

    // Right-clicks the list the way the mouse does: the press selects, then the list asks for
    // its menu.
    void RightClick(int row)
    {
        QTableView* list = Window().ResultsList();
        QTest::mousePress(list->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(row));
        QTest::mouseRelease(list->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(row));
        // The signal is emitted by hand because synthetic mouse events do not make the platform's
        // context menu request.
        emit list->customContextMenuRequested(RowPoint(row));
    }

    // Right-clicks a row (or below the rows for -1) and returns the menu's texts, choosing
    // `choose` if given; nothing when no menu opened.
    std::optional<QStringList> RightClickList(int row, const QString& choose = {})
    {
        // Stays without a value unless the handler runs, which keeps "no menu opened" apart from
        // "a menu without entries".
        std::optional<QStringList> texts;
        AnswerPopup([&] { RightClick(row); },
                    [&](QWidget* menu) {
                        // The texts are read first, because both branches below end the menu.
                        texts = MenuTexts(menu);
                        if (choose.isEmpty()) {
                            menu->close();
                        } else {
                            ChooseMenuItem(menu, choose);
                        }
                    });
        return texts;
    }
};

TEST_F(MainWindowTest, ShowsItsControlsWithTheirTextsInTabOrder)
{
    EXPECT_EQ(Window().windowTitle(), Utf8("Velmora"));
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {
        {"addButton", "添加检查"},   {"importButton", "导入列表"}, {"exportButton", "导出结果"},
        {"recheckButton", "重新检查"}, {"clearButton", "清除结果"},  {"stopButton", "停止检查"},
        {"exitButton", "退出"},
    };
    // Walks the focus chain from the URL box: each button must directly follow the one before it,
    // so a focusable or even a passive widget put in between breaks the test.
    QWidget* previous = Window().UrlBox();
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        auto* button = Window().findChild<QPushButton*>(Utf8(b.name));
        // The pointer is used right below, so a missing button has to end the test here.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), Utf8(b.text));
        EXPECT_EQ(previous->nextInFocusChain(), button);
        previous = button;
    }
    EXPECT_EQ(previous->nextInFocusChain(), Window().ResultsList());
    // In a QDialog, Enter presses the default button, which is how Enter in the URL box adds a
    // link.
    EXPECT_TRUE(Window().findChild<QPushButton*>(Utf8("addButton"))->isDefault());

    EXPECT_EQ(Window().findChild<QLabel*>(Utf8("urlLabel"))->text(), Utf8("网址"));
    EXPECT_EQ(Window().Link()->text(), Utf8("Powered By Korvath Studio"));
    EXPECT_EQ(Window().Link()->GetTarget(), Utf8(MainWindow::kMakerHomePage));
    EXPECT_EQ(Window().Link()->GetUnderlineMode(), CHyperLink::kUnderlineAlways);
    EXPECT_TRUE(Window().StatusLine()->text().isEmpty());
    // An empty bar, not Qt's busy indicator.
    EXPECT_GT(Window().Progress()->maximum(), Window().Progress()->minimum());
    EXPECT_EQ(Window().Progress()->value(), Window().Progress()->minimum());
}

TEST_F(MainWindowTest, ListHasTheEightColumnsAndDetailLeftAligned)
{
    const QTableView* list = Window().ResultsList();
    const QAbstractItemModel* model = list->model();
    const struct {
        const char* heading;
        int width;
    } columns[] = {
        {"Id 序号", 60},         {"Url 链接", 120},   {"Host 主机", 80},  {"Code 代码", 80},
        {"Status 状态", 100},    {"Redirection 重定向", 120}, {"Title 标题", 80}, {"Referer 来源", 80},
        {"Detail 详情", 260},
    };
    // An assertion, because the loop below reads a heading and a width for each of nine columns.
    ASSERT_EQ(model->columnCount(), 9);
    for (int c = 0; c < 9; ++c) {
        SCOPED_TRACE(columns[c].heading);
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), Utf8(columns[c].heading));
        EXPECT_EQ(list->horizontalHeader()->sectionSize(c), columns[c].width);
        // The mask removes the vertical part, so left combined with vertical centring passes too.
        EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                      Qt::AlignHorizontal_Mask,
                  Qt::AlignLeft);
    }
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(MainWindowTest, ResizingFollowsTheAnchors)
{
    Window().show();
    // Taken after show(), when the layout has settled. This size is also the minimum, so the
    // window can only grow from here.
    const QSize start = Window().size();
    EXPECT_EQ(Window().minimumSize(), start);
    EXPECT_TRUE(Window().isSizeGripEnabled());
    const auto geometryOf = [&](const char* name) {
        return Window().findChild<QWidget*>(Utf8(name))->geometry();
    };
    const char* names[] = {"urlBox",       "addButton",   "importButton", "exportButton",
                           "recheckButton", "clearButton", "stopButton",   "exitButton",
                           "resultsList",  "urlLabel",    "progressBar",  "poweredByLink",
                           "statusLine"};
    // Geometries are relative to the window, so moving the window on the screen does not disturb
    // the comparison.
    std::map<std::string, QRect> before;
    for (const char* name : names) {
        before[name] = geometryOf(name);
    }
    const int dx = 200;
    const int dy = 120;
    Window().resize(start + QSize(dx, dy));

    // How far a control's top left corner moves and how much its size grows when the window gets
    // dx wider and dy taller.
    struct Expect {
        const char* name;
        int moveX, moveY, growX, growY;
    };
    // With dx 200 and dy 120 the list keeps its corner and grows by both, the buttons only move
    // 200 to the right, the link moves by both, and the status line moves 120 down while growing
    // 200 wider.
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
    Window().resize(start);
    // Going back must restore the exact rectangles, so rounding or drift that builds up over
    // repeated resizing would show here.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(geometryOf(name), before[name]);
    }
    Window().resize(start - QSize(50, 50));
    // Qt limits resize() to the minimum size, so the request for 50 pixels less in each direction
    // leaves the window as it was.
    EXPECT_EQ(Window().size(), start);
}

TEST_F(MainWindowTest, ControlsStayInsideTheWindowAndDoNotOverlap)
{
    const QRect client = Window().rect();
    const QWidget* list = Window().ResultsList();
    // Only direct children have geometry in the window's own coordinates; the parts inside the
    // list would be measured against their parent.
    for (QWidget* child : Window().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->objectName().isEmpty()) {
            continue;  // the size grip
        }
        SCOPED_TRACE(child->objectName().toStdString());
        EXPECT_TRUE(client.contains(child->geometry()));
        // Controls that start above the list's top edge are left out. The others have to lie under
        // the list, not beside or over it.
        if (child != list && child->geometry().top() >= list->geometry().top()) {
            EXPECT_GE(child->geometry().top(), list->geometry().bottom());
        }
    }
    // The status line and the link share the area under the list, and the status line grows with
    // the window, so it must end before the link starts.
    EXPECT_LT(Window().StatusLine()->geometry().right(), Window().Link()->geometry().left());
}

TEST_F(MainWindowTest, AboutBoxFromTheBackgroundMenuAndF1)
{
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));

    // Optional values tell "the box never opened" or "it has no version label" apart from an empty
    // text.
    std::optional<QString> caption;
    std::optional<QString> version;
    EXPECT_TRUE(AnswerPopup([&] { QTest::keyClick(&Window(), Qt::Key_F1); },
                            [&](QWidget* box) {
                                caption = box->windowTitle();
                                if (auto* line = box->findChild<QLabel*>(Utf8("aboutVersion"))) {
                                    version = line->text();
                                }
                                box->close();
                            }));
    EXPECT_EQ(caption, Utf8("About QANT"));
    EXPECT_EQ(version, Utf8("Velmora v1.0"));

    // A right click on the window's background offers the About item, which opens the box.
    std::optional<QStringList> items;
    // Two pixels below the progress bar's last row, a spot of the window that the bar does not
    // cover.
    const QPoint background = Window().Progress()->geometry().bottomLeft() + QPoint(0, 2);
    // Cleared so that the caption left by F1 cannot satisfy the second check.
    caption.reset();
    const int answered = AnswerPopups(
        [&] {
            // The event carries the same point twice, in window coordinates and in screen
            // coordinates, and sendEvent delivers it directly without going through the mouse.
            QContextMenuEvent event(QContextMenuEvent::Mouse, background,
                                    Window().mapToGlobal(background));
            QApplication::sendEvent(&Window(), &event);
        },
        {[&](QWidget* menu) {
             items = MenuTexts(menu);
             // Menu texts are compared in raw form, with the ampersand that marks the shortcut
             // letter.
             ChooseMenuItem(menu, Utf8("About QANT(&A)..."));
         },
         [&](QWidget* box) {
             caption = box->windowTitle();
             box->close();
         }});
    // Two popups in a row: the menu, then the box that its item opens.
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(items, (QStringList{Utf8("About QANT(&A)..."), Utf8("Links Checked at Once 同时检查的链接数...")}));
    EXPECT_EQ(caption, Utf8("About QANT"));
}

TEST_F(MainWindowTest, ContextMenuHoldsItsFifteenEntriesInOrderThenUseRedirectTarget)
{
    // An empty table offers no menu.
    EXPECT_FALSE(RightClickList(-1).has_value());

    // Rows are added only after the check of the empty table, since the menu depends on there
    // being at least one.
    AddRows(3);
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    // The order matters, and "-" stands for a separator. A new command has to be added here in its
    // place.
    const QStringList expected = {
        Utf8("Open 打开"),
        Utf8("从网页中导入链接"),
        Utf8("Pages Linking Here 引用此链接的页面"),
        Utf8("-"),
        Utf8("Copy 拷贝链接"),
        Utf8("Copy 拷贝本行"),
        Utf8("-"),
        Utf8("All 全选"),
        Utf8("Reverse 反选"),
        Utf8("-"),
        Utf8("Reflash Selected Item 刷新当前选中的项"),
        Utf8("Reflash All Selected Items 刷新全部选中的项"),
        Utf8("Check Failed or Old Links 只检查失败或过期的"),
        Utf8("-"),
        Utf8("Remove Selected Item 删除当前选中的项"),
        Utf8("Remove All Selected Items 删除全部选中的项"),
        Utf8("Remove All 删除所有项"),
        Utf8("-"),
        Utf8("Use redirect target 采用重定向"),
        Utf8("-"),
        Utf8("导出书签文件 Export bookmarks"),
        Utf8("-"),
        Utf8("Find Archived Copy 查找存档"),
        Utf8("-"),
        Utf8("修复浏览器书签 Fix Browser Bookmarks..."),
        Utf8("Undo 撤销"),
        Utf8("-"),
        Utf8("Undo Import 撤销导入"),
    };
    EXPECT_EQ(RightClickList(1), expected);
    // The row under the mouse is remembered for commands that act on one row, apart from the
    // selection.
    EXPECT_EQ(Window().Logic().ContextRow(), 1);
    // Below the last row: the same menu, with no row to act on.
    EXPECT_EQ(RightClickList(-1), expected);
    EXPECT_EQ(Window().Logic().ContextRow(), -1);
}

TEST_F(MainWindowTest, ContextMenuCommandsReachTheLogic)
{
    AddRows(3);
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    std::vector<QUrl> opened;
    // Collects the addresses so that no browser starts during the test.
    Window().SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });

    RightClickList(2, Utf8("Open 打开"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://host2.example/")));

    RightClickList(0, Utf8("All 全选"));
    // The table's flags change at once, but the list follows through the event loop, hence the
    // wait on the next line.
    EXPECT_EQ(Window().Logic().Table().SelectedCount(), 3);
    EXPECT_TRUE(WaitUntil([&] { return Window().ResultsList()->selectionModel()->selectedRows().size() == 3; }));

    // Removing asks first: No keeps the row, Yes removes it and renumbers the Ids.
    QString question;
    const QString remove = Utf8("Remove Selected Item 删除当前选中的项");
    const auto chooseRemove = [&](QWidget* menu) { ChooseMenuItem(menu, remove); };
    // Two popups are answered: the menu, then the question raised by the chosen item.
    EXPECT_EQ(AnswerPopups([&] { RightClick(0); }, {chooseRemove, PressButton(QMessageBox::No, &question)}), 2);
    EXPECT_EQ(question, Utf8("Remove Selected Item 删除当前选中的项?"));
    EXPECT_EQ(Window().Logic().Table().RowCount(), 3);
    EXPECT_EQ(AnswerPopups([&] { RightClick(0); }, {chooseRemove, PressButton(QMessageBox::Yes)}), 2);
    // One row goes although "All" was chosen before: this command removes the clicked row, not the
    // whole selection.
    ASSERT_EQ(Window().Logic().Table().RowCount(), 2);
    // The former second row is now first, so its Id changed from 2 to 1 while its address stayed
    // host1.
    EXPECT_EQ(Window().Model().index(0, 0).data().toString(), Utf8("1"));
    EXPECT_EQ(Window().Model().index(0, 1).data().toString(), Utf8("http://host1.example/"));
}

TEST_F(MainWindowTest, ImportMenuOpensBelowItsButton)
{
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QPushButton* button = Window().ImportButton();
    QStringList texts;
    QPoint menuTopLeft;
    EXPECT_TRUE(AnswerPopup([&] { button->click(); },
                            [&](QWidget* menu) {
                                texts = MenuTexts(menu);
                                // Read while the menu is open. A popup menu is a window of its
                                // own, so its geometry is in screen coordinates.
                                menuTopLeft = menu->geometry().topLeft();
                                menu->close();
                            }));
    EXPECT_EQ(texts, (QStringList{Utf8("从文本文件中导入链接"), Utf8("从HTML文件中导入链接"),
                                  Utf8("从网页中导入链接"), Utf8("检查网站 Check a Whole Site..."), Utf8("-"),
                                  Utf8("导入 Internet Explorer 书签"), Utf8("导入 Mozilla Firefox 书签"),
                                  Utf8("导入 Opera 书签"), Utf8("导入 Google Chrome 书签"), Utf8("-"),
                                  Utf8("其他浏览器 Other browsers")}));
    // The button's lower left corner is converted to screen coordinates to match the menu's.
    EXPECT_EQ(menuTopLeft, button->mapToGlobal(QPoint(0, button->height())));
}

TEST_F(MainWindowTest, ACellTooNarrowForItsTextShowsItAsATooltip)
{
    RowCells cells;
    cells[0] = "1";
    cells[1] = "http://a-rather-long-host-name.example/with/a/long/path?and=query";
    cells[2] = "<b>正常</b>";  // outside text is never shown as markup
    Window().Logic().Table().AppendRow(cells);
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    ResultsListView* list = Window().ResultsList();
    // Sends the tooltip request straight to the viewport, so there is no hover delay to wait for.
    // The tip is hidden again after reading, or the next call could pick up the old text.
    const auto tipAt = [&](int column) {
        const QRect cell = list->visualRect(Window().Model().index(0, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list->viewport(), &help);
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return text;
    };
    EXPECT_TRUE(tipAt(0).isEmpty()) << "the Id fits";
    // Contains rather than equals, which leaves room for markup that the tip may put around the
    // text.
    EXPECT_TRUE(tipAt(1).contains(Utf8("http://a-rather-long-host-name.example/with/a/long/path?and=query")));
    // At 12 pixels even this short text is cut off, so the tip has to appear.
    list->horizontalHeader()->resizeSection(2, 12);
    // QToolTip renders text that looks like HTML. The escaped form shows that the tags are
    // displayed as characters and not applied.
    EXPECT_TRUE(tipAt(2).contains(Utf8("&lt;b&gt;正常&lt;/b&gt;")));
}

TEST_F(MainWindowTest, RowsStreamingInAreShownOnceTheyPause)
{
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    // All 50 rows arrive without a return to the event loop, so the list meets them as one burst.
    AddRows(50);
    // Rows that came one right after the other hold the list's repaint for a moment only.
    EXPECT_TRUE(WaitUntil([&] { return Window().ResultsList()->updatesEnabled(); }));
    EXPECT_EQ(Window().Model().rowCount(), 50);
}

TEST(InputUrlDialog, AnEmptyAddressIsRefusedAndATypedOneGetsItsScheme)
{
    CInputURLDlg dialog;
    // Shown without exec(), so the test keeps control and can read the result after each key
    // press.
    dialog.show();
    QString error;
    QString caption;
    EXPECT_TRUE(AnswerPopup([&] { QTest::keyClick(dialog.UrlEdit(), Qt::Key_Return); },
                            [&](QWidget* box) {
                                caption = box->windowTitle();
                                PressButton(QMessageBox::Ok, &error)(box);
                            }));
    EXPECT_EQ(error, Utf8("请输入一个有效的URL"));
    EXPECT_EQ(caption, Utf8("错误"));
    // A refused address must leave the dialog open for another try.
    EXPECT_TRUE(dialog.isVisible());

    QTest::keyClicks(dialog.UrlEdit(), QStringLiteral("example.com/page"));
    QTest::keyClick(dialog.UrlEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Url(), "http://example.com/page");
}

TEST_F(MainWindowTest, SelectionsMeetWithoutFeedingBack)
{
    AddRows(6);
    ResultsTable& table = Window().Logic().Table();
    QItemSelectionModel* selection = Window().ResultsList()->selectionModel();
    // The list shows the logic's changes once the event loop has run.
    const auto viewRows = [&] {
        // Delivers the pending updates, so the rows read below reflect the table's latest state.
        QCoreApplication::processEvents();
        std::vector<int> rows;
        for (const QModelIndex& index : selection->selectedRows()) {
            rows.push_back(index.row());
        }
        // selectedRows() promises no order, so the rows are sorted before they are compared.
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const auto selectInView = [&](int row, QItemSelectionModel::SelectionFlags flags) {
        // The Rows flag widens the single index in column 0 to the whole row, as a click in the
        // list does.
        selection->select(Window().Model().index(row, 0), flags | QItemSelectionModel::Rows);
    };

    // The user's selection reaches the table's flags at once.
    selectInView(1, QItemSelectionModel::ClearAndSelect);
    selectInView(4, QItemSelectionModel::Select);
    // Read without processing events first: this direction does not wait for the event loop.
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{1, 4}));

    // The logic's changes reach the list, and do not come back as changes of their own.
    Window().Logic().InvertSelection();
    // Inverting 1 and 4 among six rows leaves 0, 2, 3 and 5.
    EXPECT_EQ(viewRows(), (std::vector<int>{0, 2, 3, 5}));
    // Checked again after events have run, because a change sent back by the list would have
    // altered the flags by now.
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{0, 2, 3, 5}));
    Window().Logic().InvertSelection();
    EXPECT_EQ(viewRows(), (std::vector<int>{1, 4}));
    Window().Logic().SelectAllRows();
    EXPECT_EQ(viewRows().size(), 6u);
    // Three changes before the list catches up: it has to end with rows 1 and 3, whatever states
    // lay in between.
    table.SetAllSelected(false);
    table.SetSelected(1, true);
    table.SetSelected(3, true);
    EXPECT_EQ(viewRows(), (std::vector<int>{1, 3}));

    // Ctrl+A over a selection in pieces, and a gesture that comes before the list has caught
    // up with the logic: the table's flags decide.
    Window().ResultsList()->selectAll();
    EXPECT_EQ(table.SelectedCount(), 6);
    table.SetSelected(0, false);
    // The list still shows row 0 as selected at this moment. Only the change to row 5 may be
    // passed on; copying the list's whole selection would select row 0 again.
    selectInView(5, QItemSelectionModel::Deselect);
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(viewRows(), (std::vector<int>{1, 2, 3, 4}));

    // Rows removed by the logic take their selection with them, on both sides.
    table.SetAllSelected(false);
    table.SetSelected(2, true);
    table.SetSelected(3, true);
    EXPECT_EQ(table.DeleteSelectedRows(), 2);
    EXPECT_EQ(table.RowCount(), 4);
    // The former rows 4 and 5 move up to 2 and 3, the places of the deleted ones, and must not
    // inherit their selection.
    EXPECT_TRUE(viewRows().empty());
    // Row 3 is now the last row, so this also shows that both sides agree on row numbers after the
    // removal.
    selectInView(3, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(table.SelectedRows(), (std::vector<int>{3}));
}

}  // namespace
}  // namespace zarvel::testing

namespace zarvel::testing {
namespace {

TEST(ApplicationNames, CaptionsAreNotGivenTheApplicationsName)
{
    CZarvelApp::SetApplicationNames();
    // Qt's platform windows append the display name to every caption that does not already
    // end with it ("Tips 提示 — Velmora").
    for (const char* caption : {"Tips 提示", "Error 错误", "About QANT", "Velmora"}) {
        // The four captions share no common ending, so only an empty display name can satisfy all
        // of them.
        EXPECT_TRUE(Utf8(caption).endsWith(QGuiApplication::applicationDisplayName())) << caption;
    }
}

TEST_F(MainWindowTest, TheHeadingsHaveAColumnMenuOfTheirOwn)
{
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QHeaderView* header = Window().ResultsList()->horizontalHeader();
    const auto rightClickHeading = [&](const QString& choose) {
        std::optional<QStringList> items;
        // The click lands 5 pixels inside the heading of column 1, which stays visible while
        // column 3 is hidden and shown.
        const QPoint point(header->sectionViewportPosition(1) + 5, header->height() / 2);
        AnswerPopup(
            [&] {
                // Sent to the header's viewport, where a real right click on a heading would
                // arrive.
                QContextMenuEvent event(QContextMenuEvent::Mouse, point, header->viewport()->mapToGlobal(point));
                QApplication::sendEvent(header->viewport(), &event);
            },
            [&](QWidget* menu) {
                items = MenuTexts(menu);
                ChooseMenuItem(menu, choose);
            });
        return items;
    };
    QStringList headings;
    for (int column = 0; column < Window().Model().columnCount(); ++column) {
        headings << Window().Model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    // The column items close the headings' menu (after the filter and shown-rows commands).
    const auto endsWithHeadings = [&](const std::optional<QStringList>& items) {
        // A missing menu gives false. The size must be strictly larger, so at least one other
        // command comes before the headings: of 12 entries with 9 headings, entries 3 to 11 are
        // compared.
        return items && items->size() > headings.size() && items->mid(items->size() - headings.size()) == headings;
    };
    // Choosing a heading toggles its column, so this first choice hides column 3.
    EXPECT_TRUE(endsWithHeadings(rightClickHeading(headings[3]))) << "not the window's About menu";
    EXPECT_TRUE(header->isSectionHidden(3));
    // The hidden column is still listed, which is the way to bring it back.
    EXPECT_TRUE(endsWithHeadings(rightClickHeading(headings[3])));
    EXPECT_FALSE(header->isSectionHidden(3));
    // A hidden section has size 0, so its width has to be restored too.
    EXPECT_GT(header->sectionSize(3), 0);
}

TEST_F(MainWindowTest, TheIdleProgressBarIsDrawnAsAnEmptyBarNotAsATextBox)
{
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QProgressBar* bar = Window().Progress();
    EXPECT_LT(bar->minimum(), bar->maximum()) << "a range of 0 … 0 is drawn as a busy bar";
    EXPECT_EQ(bar->value(), bar->minimum());
    // grab() paints the widget into an image, so the comparison uses what the current style really
    // draws.
    const QImage barImage = bar->grab().toImage();
    const QImage boxImage = Window().UrlBox()->grab().toImage();
    // The bar stands at its minimum, so its centre shows the bare trough; the centre of the empty
    // URL box shows its plain background.
    const QColor trough = barImage.pixelColor(barImage.width() / 2, barImage.height() / 2);
    const QColor field = boxImage.pixelColor(boxImage.width() / 2, boxImage.height() / 2);
    EXPECT_NE(trough, field) << "the empty bar looks like the URL box";
}

}  // namespace
}  // namespace zarvel::testing
