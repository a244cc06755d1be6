// The window with a big table: the status area at every size from the first one up (the
// status text, the count of shown rows and the legend all readable), the list after a new
// filter or sort, the keys of a table, the columns sharing the list's width, and the layout
// kept in the user's settings across a restart.

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include "app/hyperlink.h"
#include "app/logic/zarvel_dlg.h"
#include "app/results_filter_model.h"
#include "app/results_list_view.h"
#include "gui_test_support.h"
#include "store/clipboard_text.h"
#include "support/scoped_temp_dir.h"

namespace zarvel::testing {
namespace {

struct ClassCount {
    VerdictClass verdictClass;
    int rows;
};

// The counts of a 5,000-link run: 4,100 OK, 440 broken, 12 blocked, 3 transient, 445 redirected.
const std::vector<ClassCount> kBigRun = {{VerdictClass::Ok, 4100},
                                         {VerdictClass::Broken, 440},
                                         {VerdictClass::Blocked, 12},
                                         {VerdictClass::Transient, 3},
                                         {VerdictClass::Redirect, 445}};

class BigTableWindowTest : public ::testing::Test, public MainWindowFixture {
protected:
    // Looks m_window up on each call, so after MakeWindow it gives the new window. Widget pointers
    // taken from the old one must not be used past that point.
    MainWindow& Window() { return *m_window; }
    QHeaderView* Header() { return Window().ResultsList()->horizontalHeader(); }

    // Rows with verdicts, the classes mixed through the table (every n-th row of a class).
    void Fill(const std::vector<ClassCount>& counts)
    {
        // One entry for each row, class after class; the rows then draw from this list in another
        // order.
        std::vector<VerdictClass> classes;
        for (const ClassCount& count : counts)
            classes.insert(classes.end(), static_cast<size_t>(count.rows), count.verdictClass);
        // Spread each class over the table: row i takes the class at a stride through the list.
        const size_t total = classes.size();
        std::vector<RowCells> rows(total);
        std::vector<RowRecord> records(total);
        for (size_t i = 0; i < total; ++i) {
            // 7919 is prime, so unless the total is a multiple of it each entry is taken exactly
            // once and the counts stay exact. With 5,000 rows, row 1 takes entry 2919 (OK) and row
            // 5 takes entry 39595 % 5000 = 4595, a redirect.
            const VerdictClass verdictClass = classes[(i * 7919) % total];
            rows[i][0] = std::to_string(i + 1);
            // The hosts repeat every 59 rows, while the row number at the end keeps each URL
            // different.
            rows[i][1] = "http://host" + std::to_string(i % 59) + ".example/page/" + std::to_string(i);
            rows[i][3] = verdictClass == VerdictClass::Broken ? "404" : "200";
            records[i].verdict.verdictClass = verdictClass;
            records[i].verdict.detail = std::string(VerdictClassName(verdictClass));
        }
        // Rows and records are matched by position, so both vectors have the same length and
        // order.
        Window().Logic().Table().ReplaceAllRows(std::move(rows), std::move(records));
        // The legend sums up a run when the controls come back.
        Window().Logic().EnableCommandControls(true);
    }

    // A failed ASSERT leaves only this helper; the calling test goes on.
    void Show()
    {
        Window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    }

    // The width the label's whole text needs in its own font. A label narrower than this cuts its
    // text off.
    static int TextWidth(const QLabel* label) { return label->fontMetrics().horizontalAdvance(label->text()); }
};

// Each of the legend's and the count's numbers stands whole in `text`.
void ExpectWholeNumbers(const QString& text, const QStringList& numbers)
{
    for (const QString& number : numbers) {
        // Neither a digit nor a comma may touch the number. So "12" is not found in "12,345",
        // where a comma follows, and "3" is not found there either, as a comma stands before it.
        const QRegularExpression whole(QStringLiteral("(^|[^0-9,])") + QRegularExpression::escape(number) +
                                       QStringLiteral("($|[^0-9,])"));
        EXPECT_TRUE(text.contains(whole)) << number.toStdString() << " in " << text.toStdString();
    }
}

TEST_F(BigTableWindowTest, StatusTextAndLegendAreBothReadableAtEverySizeFromTheFirst)
{
    // The five counts add up to 33,245, the total that the count of shown rows must name below.
    Fill({{VerdictClass::Ok, 12345},
          {VerdictClass::Broken, 10440},
          {VerdictClass::Blocked, 12},
          {VerdictClass::Transient, 3},
          {VerdictClass::Redirect, 10445}});
    Show();
    const QString fullLegend = Utf8("12,345 OK · 10,440 broken · 12 blocked · 3 transient · 10,445 redirected");
    const QStringList numbers = {Utf8("12,345"), Utf8("10,440"), Utf8("12"), Utf8("3"), Utf8("10,445")};
    const QString longStatus = Utf8("Checking http://a-rather-long-host-name.example/with/a/long/path/to/a/page.html?query=1 ...");
    const QSize first = Window().minimumSize();
    QLabel* legend = Window().Legend();
    ElidedLabel* status = Window().StatusLine();
    QLabel* count = Window().ShownCount();

    for (const int wider : {0, 60, 200, 500, 1000}) {
        // Only the width grows; the height stays at the minimum throughout.
        Window().resize(first + QSize(wider, 0));
        for (const ShownRows shown : {ShownRows::All, ShownRows::Broken}) {
            Window().Model().SetShownRows(shown);
            for (const QString& text : {Utf8("OK"), longStatus}) {
                SCOPED_TRACE(QStringLiteral("%1 px wider, %2, status \"%3\"")
                                 .arg(wider)
                                 .arg(ResultsFilterModel::SettingName(shown), text)
                                 .toStdString());
                Window().Logic().SetStatusText(text.toStdString());
                // Lets the pending layout work run, so that the geometry read below belongs to the
                // new text and size.
                QApplication::processEvents();
                ASSERT_TRUE(legend->isVisible());
                // However short the legend's own text gets, its tooltip keeps the full wording.
                EXPECT_EQ(legend->toolTip(), fullLegend);
                ExpectWholeNumbers(legend->text(), numbers);
                EXPECT_GE(legend->width(), TextWidth(legend));
                EXPECT_TRUE(Window().rect().contains(legend->geometry()));
                // From left to right the order is status text, count, legend, link. QRect::right()
                // is the last pixel inside the widget, so neighbours may touch but not overlap.
                EXPECT_LT(legend->geometry().right(), Window().Link()->geometry().left());

                // The left edge of whatever stands next to the status text: the legend, or the
                // count when a filter shows it.
                int leftmost = legend->geometry().left();
                if (shown == ShownRows::Broken) {
                    ASSERT_TRUE(count->isVisible());
                    EXPECT_EQ(count->toolTip(), Utf8("10,440 of 33,245 shown 显示10440/33245行"));
                    ExpectWholeNumbers(count->text(), {Utf8("10,440"), Utf8("33,245")});
                    EXPECT_GE(count->width(), TextWidth(count));
                    EXPECT_LT(count->geometry().right(), legend->geometry().left());
                    leftmost = count->geometry().left();
                } else {
                    // With every row shown there is nothing to count, so the label must give up
                    // its place.
                    EXPECT_FALSE(count->isVisible());
                }
                EXPECT_LT(status->geometry().right(), leftmost);
                // The status text shows whole, or its start with "…" and the whole as tooltip.
                const QString seen = status->ShownText();
                if (seen != text) {
                    ASSERT_TRUE(seen.endsWith(QChar(0x2026))) << seen.toStdString();
                    // The ellipsis is a single QChar, so chopping one leaves just the part taken
                    // from the text.
                    EXPECT_TRUE(text.startsWith(seen.chopped(1)));
                    // At least three characters of the text must remain before the ellipsis.
                    EXPECT_GE(seen.size(), 4);
                    EXPECT_EQ(status->toolTip(), text);
                }
                // Measured on the shown text, not the full one: what is drawn must fit the label
                // even after shortening.
                EXPECT_LE(status->fontMetrics().horizontalAdvance(seen), status->width());
                // A text as short as this must never be shortened, not even at the minimum size
                // with the count visible.
                if (text == Utf8("OK")) {
                    EXPECT_EQ(seen, text);
                }
            }
        }
    }
    // With room enough the legend has its words.
    Window().Model().SetShownRows(ShownRows::All);
    // The window still has the last width of the loop, 1000 px over the minimum.
    Window().Logic().SetStatusText("OK");
    EXPECT_EQ(legend->text(), fullLegend);
    // At the first size five-digit counts have their signs, packed closely.
    Window().resize(first);
    Window().Model().SetShownRows(ShownRows::Broken);
    QApplication::processEvents();
    // Words become signs and the separating dots go, but each number stays whole, thousands commas
    // included. The count shortens in the same way, from "of" to a slash.
    EXPECT_EQ(legend->text(), Utf8("12,345✓ 10,440✗ 12⊘ 3↻ 10,445↪"));
    EXPECT_EQ(count->text(), Utf8("10,440/33,245"));
}

TEST_F(BigTableWindowTest, AFilterOrASortAfterScrollingShowsTheTopOrTheSelectedRow)
{
    Fill(kBigRun);
    Show();
    ResultsListView* list = Window().ResultsList();
    QScrollBar* bar = list->verticalScrollBar();
    // The row at a point just inside the top left corner of the viewport, counted in the filtered
    // and sorted list, not in the table.
    const auto topRow = [&] { return list->indexAt(QPoint(2, 2)).row(); };

    list->scrollToBottom();
    // Proves that the list really was scrolled; otherwise the wait for 0 would pass without the
    // filter having done anything.
    ASSERT_GT(bar->value(), 0);
    Window().Model().SetShownRows(ShownRows::Broken);
    // Polled, so the test holds whether the list scrolls at once or only when later events are
    // handled.
    ASSERT_TRUE(WaitUntil([&] { return bar->value() == 0; }));
    EXPECT_EQ(topRow(), 0);
    EXPECT_EQ(Window().ShownCount()->toolTip(), Utf8("440 of 5,000 shown 显示440/5000行"));

    list->scrollToBottom();
    ASSERT_GT(bar->value(), 0);
    list->sortByColumn(ColumnIndex(ResultColumn::Url), Qt::DescendingOrder);
    ASSERT_TRUE(WaitUntil([&] { return bar->value() == 0; }));

    // With a selected row, that row stays in view instead.
    const int listRow = 300;
    // A list row is a position under the current filter and sort, a table row is not. The table
    // row is kept because it still names the same link after both have changed. Row 300 exists
    // here since 440 broken rows are shown.
    const int tableRow = Window().ShownTableRows()[listRow];
    list->setCurrentIndex(Window().Model().index(listRow, 1));
    // The selection is made in the view and has to arrive in the table before the filter changes.
    ASSERT_TRUE(WaitUntil([&] { return Window().Logic().Table().IsSelected(tableRow); }));
    // Takes the selected row out of sight, so that it can only be in view later because the list
    // scrolled to it.
    list->scrollToTop();
    Window().Model().SetShownRows(ShownRows::All);
    list->sortByColumn(ColumnIndex(ResultColumn::Url), Qt::AscendingOrder);
    const auto selectedRowInView = [&] {
        const std::vector<int> shown = Window().ShownTableRows();
        // The row's place is looked up anew on each poll, since the filter and the sort both move
        // it.
        const auto at = std::find(shown.begin(), shown.end(), tableRow);
        const QRect rect = list->visualRect(Window().Model().index(static_cast<int>(at - shown.begin()), 1));
        return list->viewport()->rect().contains(rect.center());
    };
    ASSERT_TRUE(WaitUntil(selectedRowInView));
    // Guards against a pass by chance: had the row landed on the first screen, nothing would have
    // needed to scroll.
    EXPECT_GT(bar->value(), 0);
    EXPECT_FALSE(Window().ShownCount()->isVisible());
}

TEST_F(BigTableWindowTest, KeysOfATable)
{
    for (int i = 0; i < 5; ++i) {
        RowCells cells;
        cells[0] = std::to_string(i + 1);
        cells[1] = "http://h" + std::to_string(i) + ".example/";
        cells[2] = "正常";
        // The comma inside the title shows that copied cells are quoted properly.
        cells[6] = "Title, " + std::to_string(i);
        Window().Logic().Table().AppendRow(cells);
    }
    Show();
    QApplication::setActiveWindow(&Window());
    // Key presses and focus depend on the window being active, so the test stops here if it never
    // becomes so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    ResultsListView* list = Window().ResultsList();
    list->setFocus();
    ResultsTable& table = Window().Logic().Table();
    const auto viewSelectedRows = [&] { return list->selectionModel()->selectedRows().size(); };

    // Ctrl+C copies the selected rows whole, as "Copy 拷贝本行" does, not the current cell.
    for (const int row : {4, 0, 2})
        table.SetSelected(row, true);
    // This time the selection goes the other way, from the table to the view, and the key must not
    // be pressed before it is there.
    ASSERT_TRUE(WaitUntil([&] { return viewSelectedRows() == 3; }));
    // Text left over from before could otherwise pass for the copied rows.
    QApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    // The rows were selected in the order 4, 0, 2 but come out in table order, as 1, 3 and 5. The
    // number is bare, the other seven cells are quoted even when empty, and each row ends in CR
    // LF.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "1,\"http://h0.example/\",\"正常\",\"\",\"\",\"\",\"Title, 0\",\"\"\r\n"
              "3,\"http://h2.example/\",\"正常\",\"\",\"\",\"\",\"Title, 2\",\"\"\r\n"
              "5,\"http://h4.example/\",\"正常\",\"\",\"\",\"\",\"Title, 4\",\"\"\r\n");

    // Ctrl+A selects every row.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    // Read from the table, so the view's selection must have been passed on by the time the key
    // press returns.
    EXPECT_EQ(table.SelectedCount(), 5);

    // Delete removes the selected rows after the row menu's question; No keeps them.
    table.SetAllSelected(false);
    table.SetSelected(1, true);
    table.SetSelected(3, true);
    QString question;
    // The question's text is stored while the pop-up is open, and answering No must leave all five
    // rows.
    EXPECT_TRUE(AnswerPopup([&] { QTest::keyClick(list, Qt::Key_Delete); }, PressButton(QMessageBox::No, &question)));
    EXPECT_EQ(question, Utf8("Remove All Selected Items 删除全部选中的项?"));
    EXPECT_EQ(table.RowCount(), 5);
    EXPECT_TRUE(AnswerPopup([&] { QTest::keyClick(list, Qt::Key_Delete); }, PressButton(QMessageBox::Yes)));
    ASSERT_EQ(table.RowCount(), 3);
    // Rows 1 and 3 are gone, which leaves h0, h2 and h4. The last of them had the number 5 and now
    // reads 3, so the rows are numbered again after a removal.
    EXPECT_EQ(table.Cell(1, ResultColumn::Url), "http://h2.example/");
    EXPECT_EQ(table.Cell(2, ResultColumn::Id), "3");
    // Without a selection it asks nothing and removes nothing.
    EXPECT_EQ(AnswerPopups([&] { QTest::keyClick(list, Qt::Key_Delete); }, {}), 0);
    EXPECT_EQ(table.RowCount(), 3);

    // F5 checks the table again, as "重新检查" does.
    QApplication::setActiveWindow(&Window());
    // The pop-ups took the activation, so the window must have it back before the next key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    QTest::keyClick(&Window(), Qt::Key_F5);
    // Waits for both signs of a finished run: the logic is idle and the controls are enabled
    // again.
    ASSERT_TRUE(WaitUntil([&] { return Window().Logic().IsIdle() && Window().UrlBox()->isEnabled(); }));
    // Each row left is probed once, in table order, and the two removed URLs not at all.
    EXPECT_EQ(m_probe->StatusProbes(),
              (std::vector<std::string>{"http://h0.example/", "http://h2.example/", "http://h4.example/"}));
    EXPECT_EQ(table.Cell(0, ResultColumn::Code), "200");
}

TEST_F(BigTableWindowTest, ColumnsShareTheListsWidth)
{
    Show();
    ResultsListView* list = Window().ResultsList();
    const int url = ColumnIndex(ResultColumn::Url);
    const int detail = ColumnIndex(ResultColumn::Detail);
    const int title = ColumnIndex(ResultColumn::Title);
    const auto shownWidth = [&] {
        int sum = 0;
        // Hidden columns count as 0, so the sum is what really takes up room in the list.
        for (int column = 0; column < Header()->count(); ++column)
            sum += Header()->isSectionHidden(column) ? 0 : Header()->sectionSize(column);
        return sum;
    };
    // Taken before the window grows, as the widths expected below are these plus a share of the
    // spare room.
    const int urlStart = Header()->sectionSize(url);
    const int detailStart = Header()->sectionSize(detail);

    // Wider than its columns, the list gives what is left to Url and Detail.
    Window().resize(Window().minimumSize() + QSize(900, 100));
    ASSERT_TRUE(WaitUntil([&] { return shownWidth() == list->viewport()->width(); }));
    // The start-up widths add up to 980; whatever the viewport has beyond that is spare.
    const int spare = list->viewport()->width() - 980;
    // An odd pixel goes to Url: with 901 spare, Detail gets 450 and Url 901 - 450 = 451.
    EXPECT_EQ(Header()->sectionSize(url), urlStart + spare - spare / 2);
    EXPECT_EQ(Header()->sectionSize(detail), detailStart + spare / 2);
    EXPECT_EQ(Header()->sectionSize(ColumnIndex(ResultColumn::Id)), 60);

    // A column the user widened keeps its width; the others still fill the list.
    Header()->resizeSection(title, 150);
    Window().resize(Window().size() + QSize(100, 0));
    ASSERT_TRUE(WaitUntil([&] { return shownWidth() == list->viewport()->width(); }));
    EXPECT_EQ(Header()->sectionSize(title), 150);
    // ColumnWidths gives the widths without the shared room: Title's new 150, but still 120 for
    // Url, although Url is shown wider than that.
    EXPECT_EQ(list->ColumnWidths()[title], 150);
    EXPECT_EQ(list->ColumnWidths()[url], 120);

    // With Detail hidden, Url takes all that is left.
    Header()->setSectionHidden(detail, true);
    list->FitColumns();
    EXPECT_EQ(shownWidth(), list->viewport()->width());
    // The bracket is the room of the other columns: 980 less Detail's 260 and Url's own 120, plus
    // the 70 that Title gained, makes 670. A viewport of 1981 would leave Url 1311.
    EXPECT_EQ(Header()->sectionSize(url), list->viewport()->width() - (980 - 260 - 120 + 70));
}

TEST_F(BigTableWindowTest, LayoutIsKeptInTheUsersSettingsAcrossARestart)
{
    const std::filesystem::path settingsFile = m_dir.Path() / "zarvel.conf";
    // Each call opens the same file through a new QSettings, which is handed over to the window.
    // That lets the second window read what the first one stored.
    const auto settings = [&] {
        return std::make_unique<QSettings>(QString::fromStdString(settingsFile.string()), QSettings::IniFormat);
    };
    Fill(kBigRun);
    // The settings are attached before the window is shown, here and after each restart below.
    Window().RememberLayoutIn(settings());
    Show();
    // Bigger than the minimum size, so a window that merely fell back to its start-up size would
    // not match.
    const QRect place(QPoint(30, 40), Window().minimumSize() + QSize(120, 80));
    Window().setGeometry(place);
    Header()->resizeSection(ColumnIndex(ResultColumn::Title), 150);
    Header()->setSectionHidden(ColumnIndex(ResultColumn::Referer), true);
    Window().ResultsList()->sortByColumn(ColumnIndex(ResultColumn::Code), Qt::DescendingOrder);
    Window().Model().SetShownRows(ShownRows::Broken);
    // Kept as a value, because the list it comes from is gone after the restart.
    const QList<int> widths = Window().ResultsList()->ColumnWidths();
    Window().Logic().OnExit();
    // The exit has to be finished before the next window reads the file.
    ASSERT_TRUE(WaitUntil([&] { return !Window().isVisible(); }));

    // From here on Window() and Header() mean the new window.
    MakeWindow();
    Window().RememberLayoutIn(settings());
    Show();
    EXPECT_EQ(Window().geometry(), place);
    EXPECT_EQ(Window().ResultsList()->ColumnWidths(), widths);
    EXPECT_EQ(widths[ColumnIndex(ResultColumn::Title)], 150);
    EXPECT_TRUE(Header()->isSectionHidden(ColumnIndex(ResultColumn::Referer)));
    EXPECT_EQ(Header()->sortIndicatorSection(), ColumnIndex(ResultColumn::Code));
    EXPECT_EQ(Header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(Window().Model().Shown(), ShownRows::Broken);
    // Needs both parts to come back: the table's 5,000 rows and the filter that leaves 440 of
    // them.
    EXPECT_EQ(Window().Model().rowCount(), 440);
    // The session file holds the table, never the layout.
    EXPECT_EQ(ReadWholeFile(SessionPath()).find("geometry"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(SessionPath()).find("shownRows"), std::string::npos);

    // Settings that make no sense give the start-up layout.
    m_window.reset();
    {
        // QSettings writes its pending changes at the latest when destroyed, so the inner block
        // ends before the next window reads the file.
        QSettings broken(QString::fromStdString(settingsFile.string()), QSettings::IniFormat);
        // Each value is wrong in its own way: bytes that are no geometry, a word among the widths,
        // a long run of hidden columns, a sort column out of range and an unknown filter name.
        broken.setValue(QStringLiteral("window/geometry"), QByteArray("not a geometry"));
        broken.setValue(QStringLiteral("window/columnWidths"), QStringLiteral("60, wide, 80"));
        broken.setValue(QStringLiteral("window/hiddenColumns"), QStringLiteral("0, 1, 2, 3, 4, 5, 6, 7, 8"));
        broken.setValue(QStringLiteral("window/sortColumn"), 99);
        broken.setValue(QStringLiteral("window/shownRows"), QStringLiteral("some"));
    }
    MakeWindow();
    Window().RememberLayoutIn(settings());
    EXPECT_EQ(Window().size(), Window().minimumSize());
    // One unreadable entry must not leave Url without a usable width.
    EXPECT_EQ(Window().ResultsList()->ColumnWidths()[ColumnIndex(ResultColumn::Url)], 120);
    EXPECT_EQ(Header()->hiddenSectionCount(), 0);
    // Qt's value for a list sorted by no column.
    EXPECT_EQ(Header()->sortIndicatorSection(), -1);
    EXPECT_EQ(Window().Model().Shown(), ShownRows::All);
}

}  // namespace
}  // namespace zarvel::testing
