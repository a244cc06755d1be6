#include "app/main_window.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QInputDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSizeGrip>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/check_run_settings.h"
#include "app/dialog_units.h"
#include "app/elided_label.h"
#include "app/file_chooser.h"
#include "app/hyperlink.h"
#include "app/input_url_dlg.h"
#include "app/bookmark_fix_dialog.h"
#include "app/pages_linking_here_dialog.h"
#include "app/site_check_dialog.h"
#include "app/logic/command_ids.h"
#include "app/logic/web_address.h"
#include "app/logic/zarvel_dlg.h"
#include "app/results_filter_model.h"
#include "app/results_list_view.h"
#include "app/results_model.h"
#include "app/window_layout_settings.h"
#include "check/local_failure_tally.h"
#include "table/verdict_summary.h"
#include "store/csv_export.h"
#include "store/shown_rows_text.h"
#include "probe/link_probe.h"

namespace zarvel {

namespace {

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* MakeButton(const char* text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

QMessageBox::StandardButton ToQt(MessageBoxAnswer answer)
{
    switch (answer) {
    case MessageBoxAnswer::Yes: return QMessageBox::Yes;
    case MessageBoxAnswer::No: return QMessageBox::No;
    case MessageBoxAnswer::Cancel: return QMessageBox::Cancel;
    case MessageBoxAnswer::Ok: break;
    }
    return QMessageBox::Ok;
}

}  // namespace

MainWindow::MainWindow(std::unique_ptr<LinkProbe> probe,
                       std::optional<std::filesystem::path> sessionPath, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(AppIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    m_logic = std::make_unique<CZarvelDlg>(static_cast<MainWindowView&>(*this), std::move(probe),
                                           std::move(sessionPath));
    CreateControls();
    SetUpList();
    const DialogUnits units(font());
    resize(units.X(320), units.Y(200));
    setSizeGripEnabled(true);
    SetUpLink();
    // The verdict legend shares the status area, right-aligned, after the status text; the
    // count of shown rows stands before it while the list shows only some rows.
    m_legend = new QLabel(this);
    m_legend->setObjectName(QStringLiteral("verdictLegend"));
    m_legend->setTextFormat(Qt::PlainText);
    m_legend->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_legend->setGeometry(m_status->geometry());
    m_shownCount = new QLabel(this);
    m_shownCount->setObjectName(QStringLiteral("shownRowsCount"));
    m_shownCount->setTextFormat(Qt::PlainText);
    m_shownCount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_shownCount->hide();
    // A session that could not be saved is told in the same place, in red, in the legend's
    // stead, for as long as the problem lasts; the whole message is its tooltip.
    m_saveProblem = AddLegendPlaceNotice("saveProblem");
    // The window may grow but never become smaller than it starts.
    setMinimumSize(size());
    AnchorControls();
    ConnectCommands();

    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &MainWindow::ShowAbout);
    // F5 checks again, as "重新检查" does (not while a run or an import is going on).
    auto* recheck = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(recheck, &QShortcut::activated, this, [this] {
        if (m_recheckButton->isEnabled()) {
            m_logic->OnCommand(command::kRecheck);
        }
    });
    m_urlEdit->setFocus();

    m_logic->OnInitDialog();
    UpdateLegend();
}

QLabel* MainWindow::AddLegendPlaceNotice(const char* name)
{
    auto* notice = new QLabel(this);
    notice->setObjectName(QString::fromUtf8(name));
    notice->setTextFormat(Qt::PlainText);
    notice->setAlignment(Qt::AlignRight | Qt::AlignTop);
    notice->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    notice->hide();
    m_legendPlaceNotices.push_back(notice);
    return notice;
}

QLabel* MainWindow::ShownNotice() const
{
    for (QLabel* notice : m_legendPlaceNotices) {
        if (!notice->isHidden() && !notice->text().isEmpty()) {
            return notice;
        }
    }
    return nullptr;
}

MainWindow::~MainWindow()
{
    if (!m_layoutSaved) {
        SaveLayout();
    }
    // Ends any worker (it may be waiting for this thread: the logic releases it first), then
    // saves the session unless Exit has saved it already.
    m_logic->OnDestroy();
    m_listResults->setModel(nullptr);
    delete m_filter;
    m_filter = nullptr;
    delete m_model;
    m_model = nullptr;
    m_logic.reset();
}

void MainWindow::CreateControls()
{
    const DialogUnits units(font());

    // Created in tab order.
    m_urlEdit = new QLineEdit(this);
    m_urlEdit->setObjectName(QStringLiteral("urlBox"));
    m_urlEdit->setGeometry(units.Rect(23, 4, 257, 14));

    m_addButton = MakeButton("添加检查", "addButton", this);
    m_addButton->setGeometry(units.Rect(283, 4, 34, 14));
    m_addButton->setDefault(true);

    m_importButton = MakeButton("导入列表", "importButton", this);
    m_importButton->setGeometry(units.Rect(94, 26, 34, 14));
    m_exportButton = MakeButton("导出结果", "exportButton", this);
    m_exportButton->setGeometry(units.Rect(132, 26, 34, 14));
    m_recheckButton = MakeButton("重新检查", "recheckButton", this);
    m_recheckButton->setGeometry(units.Rect(170, 26, 34, 14));
    m_clearButton = MakeButton("清除结果", "clearButton", this);
    m_clearButton->setGeometry(units.Rect(208, 26, 34, 14));
    m_stopButton = MakeButton("停止检查", "stopButton", this);
    m_stopButton->setGeometry(units.Rect(245, 26, 34, 14));
    m_exitButton = MakeButton("退出", "exitButton", this);
    m_exitButton->setGeometry(units.Rect(283, 26, 34, 14));

    m_listResults = new ResultsListView(this);
    m_listResults->setObjectName(QStringLiteral("resultsList"));
    m_listResults->setGeometry(units.Rect(0, 46, 320, 136));

    m_urlLabel = new QLabel(QStringLiteral("网址"), this);
    m_urlLabel->setObjectName(QStringLiteral("urlLabel"));
    m_urlLabel->setGeometry(units.Rect(4, 7, 15, 8));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setGeometry(units.Rect(4, 26, 86, 14));
    m_progress->setTextVisible(false);
    // Some styles (Fusion) draw the bar's trough in the colour of a text box, so that an empty
    // bar looks like one: the trough takes a shade of the window instead.
    QPalette trough = m_progress->palette();
    trough.setColor(QPalette::Base, trough.color(QPalette::Window).darker(110));
    m_progress->setPalette(trough);
    SetProgressRange(0, 0);

    m_link = new CHyperLink(QStringLiteral("Powered By Korvath Studio"), this);
    m_link->setObjectName(QStringLiteral("poweredByLink"));
    m_link->setGeometry(units.Rect(234, 187, 86, 8));

    m_status = new ElidedLabel(this);
    m_status->setObjectName(QStringLiteral("statusLine"));
    // The status line shows URLs from outside: never as markup (ElidedLabel shows plain text).
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setGeometry(units.Rect(4, 185, 224, 12));

    QWidget::setTabOrder(m_urlEdit, m_addButton);
    QWidget::setTabOrder(m_addButton, m_importButton);
    QWidget::setTabOrder(m_importButton, m_exportButton);
    QWidget::setTabOrder(m_exportButton, m_recheckButton);
    QWidget::setTabOrder(m_recheckButton, m_clearButton);
    QWidget::setTabOrder(m_clearButton, m_stopButton);
    QWidget::setTabOrder(m_stopButton, m_exitButton);
    QWidget::setTabOrder(m_exitButton, m_listResults);
}

void MainWindow::SetUpList()
{
    m_model = new ResultsModel(m_logic->Table(), this);
    m_filter = new ResultsFilterModel(this);
    m_filter->setSourceModel(m_model);
    m_listResults->setModel(m_filter);
    // Sorting by any column on a click of its heading; the list starts in table order.
    m_listResults->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_listResults->setSortingEnabled(true);
    m_listResults->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_listResults->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &MainWindow::OnHeaderContextMenu);

    connect(m_listResults->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::OnViewSelectionChanged);
    // A change of the focused row is an item change too.
    connect(m_listResults->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { m_logic->OnListItemChanged(); });
    connect(m_model, &ResultsModel::TableSelectionChanged, this,
            &MainWindow::OnTableSelectionChanged);
    connect(m_listResults, &QWidget::customContextMenuRequested, this,
            &MainWindow::OnListContextMenu);

    // After a new choice of rows or a new order the list shows its top, or the selected row
    // (once the list's selection has caught up with the table's, which is queued too).
    connect(m_filter, &ResultsFilterModel::ArrangementChanged, this, [this] {
        QMetaObject::invokeMethod(this, &MainWindow::RevealAfterArrangementChange, Qt::QueuedConnection);
        ScheduleShownCountUpdate();
    });
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(m_filter), static_cast<QAbstractItemModel*>(m_model)}) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &MainWindow::ScheduleShownCountUpdate);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::ScheduleShownCountUpdate);
        connect(model, &QAbstractItemModel::modelReset, this, &MainWindow::ScheduleShownCountUpdate);
        connect(model, &QAbstractItemModel::layoutChanged, this, &MainWindow::ScheduleShownCountUpdate);
    }

    // The legend follows the table's rows too (an import, Undo Import, a removal), once per pass
    // of the event loop. While a run or an import goes on it is hidden, and the controls coming
    // back bring it up to date (EnableCommandControls).
    auto legendPending = std::make_shared<bool>(false);
    const auto scheduleLegendUpdate = [this, legendPending] {
        if (*legendPending || !m_urlEdit->isEnabled()) {
            return;
        }
        *legendPending = true;
        QMetaObject::invokeMethod(
            this,
            [this, legendPending] {
                *legendPending = false;
                UpdateLegend();
            },
            Qt::QueuedConnection);
    };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, scheduleLegendUpdate);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, scheduleLegendUpdate);
    connect(m_model, &QAbstractItemModel::modelReset, this, scheduleLegendUpdate);

    // The keys of a table: Ctrl+C copies the selected rows as "Copy 拷贝本行" does, Delete
    // removes them as "Remove All Selected Items" does, with its question (neither while a run
    // or an import is going on, when the list's menu is not offered either). Ctrl+A is the
    // list's own select-all.
    connect(m_listResults, &ResultsListView::CopyPressed, this, [this] {
        if (m_logic->Table().SelectedCount() > 0) {
            m_logic->OnCommand(command::kCopyRows);
        }
    });
    connect(m_listResults, &ResultsListView::DeletePressed, this, [this] {
        if (m_urlEdit->isEnabled() && m_logic->Table().SelectedCount() > 0) {
            m_logic->OnCommand(command::kRemoveSelectedRows);
        }
    });
}

void MainWindow::SetUpLink()
{
    // The link's text is sized to fit from its right end, which stays clear of the size grip,
    // so the whole text shows in the bottom-right corner whatever the font.
    const QSizeGrip* grip = findChild<QSizeGrip*>();
    const int gripWidth = grip != nullptr ? grip->sizeHint().width() : 0;
    QRect box = m_link->geometry();
    box.setRight(std::min(box.right(), width() - 1 - gripWidth));
    m_link->setGeometry(box);
    m_link->setAlignment(Qt::AlignRight | Qt::AlignTop);

    m_link->SetTarget(QString::fromUtf8(kMakerHomePage));
    // Blue whether visited or not, red under the mouse, always underlined.
    m_link->SetColors(0xEE0000u, 0xEE0000u, 255u);
    m_link->SetUnderlineMode(CHyperLink::kUnderlineAlways);

    // A font wider than the layout was drawn for would push the link over the status line:
    // the status line then ends where the gap before the link begins.
    const DialogUnits units(font());
    QRect status = m_status->geometry();
    status.setRight(std::min(status.right(), m_link->geometry().left() - units.X(6) - 1));
    m_status->setGeometry(status);
}

void MainWindow::AnchorControls()
{
    m_anchors.SetBaseSize(size());
    m_anchors.Add(m_urlEdit, kAnchorTopLeft, kAnchorTopRight);
    for (QPushButton* button : {m_addButton, m_stopButton, m_exitButton, m_clearButton,
                                m_recheckButton, m_exportButton, m_importButton}) {
        m_anchors.Add(button, kAnchorTopRight);
    }
    m_anchors.Add(m_listResults, kAnchorTopLeft, kAnchorBottomRight);
    m_anchors.Add(m_link, kAnchorBottomRight);
    // The legend, the count of shown rows and the notices share the status line's place
    // (LayOutStatusArea).
    m_anchors.Add(m_status, kAnchorBottomLeft, kAnchorBottomRight);
}

void MainWindow::ConnectCommands()
{
    const std::pair<QPushButton*, int> buttons[] = {
        {m_addButton, command::kAddAndCheck},   {m_importButton, command::kImportList},
        {m_exportButton, command::kExportResults}, {m_recheckButton, command::kRecheck},
        {m_clearButton, command::kClearResults},  {m_stopButton, command::kStopCheck},
        {m_exitButton, command::kExit},
    };
    for (const auto& [button, id] : buttons) {
        connect(button, &QPushButton::clicked, this, [this, id] { m_logic->OnCommand(id); });
    }
}

void MainWindow::reject()
{
    m_logic->OnCommand(command::kExit);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_anchors.Apply(size());
    LayOutStatusArea();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The list has a menu of its own; everywhere else the window offers its About box.
    QMenu menu(this);
    const QAction* about = menu.addAction(QString::fromUtf8(kAboutItemText));
    const QAction* linksAtOnce = menu.addAction(QString::fromUtf8(kLinksAtOnceItemText));
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen == about) {
        ShowAbout();
    } else if (chosen == linksAtOnce) {
        AskForLinksAtOnce();
    }
}

void MainWindow::AskForLinksAtOnce()
{
    CheckRunLimits limits = m_logic->RunLimits();
    bool ok = false;
    const int jobs = QInputDialog::getInt(this, QString::fromUtf8(kLinksAtOnceCaption),
                                          QString::fromUtf8(kLinksAtOnceLabel), limits.jobs, 1, kMostCheckJobs, 1, &ok);
    if (!ok)
        return;
    limits.jobs = jobs;
    m_logic->SetCheckRunLimits(limits);  // the next run uses it; a run in progress keeps its own
    SaveCheckRunSettings(limits);
}

void MainWindow::ShowAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void MainWindow::CloseForTermination()
{
    m_logic->OnExit();
    // A box or menu left open would keep its own event loop, and with it the window's, from
    // ending. Each answers as if closed without a choice (Cancel, No), which no command takes
    // as a go-ahead once exit has begun.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != this && widget->isVisible() &&
            (widget->isModal() || widget->windowType() == Qt::Popup)) {
            widget->close();
        }
    }
}

// --- The list's selection: the table's selected flags and the view's selection model ----

void MainWindow::OnViewSelectionChanged(const QItemSelection& selected,
                                        const QItemSelection& deselected)
{
    if (m_syncingFromTable) {
        return;
    }
    ResultsTable& table = m_logic->Table();
    m_syncingFromView = true;
    const bool showsEveryRow = m_filter->rowCount() == table.RowCount();
    const auto apply = [&](const QItemSelection& ranges, bool flag) {
        for (const QItemSelectionRange& range : ranges) {
            if (showsEveryRow && range.top() == 0 && range.bottom() == table.RowCount() - 1) {
                table.SetAllSelected(flag);
                continue;
            }
            for (int row = range.top(); row <= range.bottom(); ++row) {
                table.SetSelected(TableRowOfListRow(row), flag);
            }
        }
    };
    apply(deselected, false);
    apply(selected, true);
    m_syncingFromView = false;
}

void MainWindow::OnTableSelectionChanged(int /*first*/, int /*last*/)
{
    if (m_syncingFromView || m_selectionSyncPending) {
        return;
    }
    // One update of the list's selection per pass of the event loop, however many rows the
    // logic changes one by one meanwhile. The table's flags stay the truth: a user's gesture
    // in between is written into them and the update then shows the result.
    m_selectionSyncPending = true;
    QMetaObject::invokeMethod(this, &MainWindow::SyncSelectionFromTable, Qt::QueuedConnection);
}

void MainWindow::SyncSelectionFromTable()
{
    m_selectionSyncPending = false;
    const ResultsTable& table = m_logic->Table();
    const int lastColumn = m_filter->columnCount() - 1;
    const int listRows = m_filter->rowCount();
    // Qt compares and merges selection ranges pairwise, which costs the square of their
    // number when the selected rows lie in many pieces (an inverted selection). Clearing first
    // and then selecting the runs of selected rows in one call keeps every step linear in the
    // number of rows. The runs span every column already, so Qt need not widen them to rows.
    QItemSelection runs;
    int runStart = -1;
    for (int row = 0; row <= listRows; ++row) {
        const bool selected = row < listRows && table.IsSelected(TableRowOfListRow(row));
        if (selected && runStart < 0) {
            runStart = row;
        } else if (!selected && runStart >= 0) {
            runs.append(QItemSelectionRange(m_filter->index(runStart, 0), m_filter->index(row - 1, lastColumn)));
            runStart = -1;
        }
    }
    QItemSelectionModel* selection = m_listResults->selectionModel();
    m_syncingFromTable = true;
    selection->clearSelection();
    if (!runs.isEmpty()) {
        selection->select(runs, QItemSelectionModel::Select);
    }
    m_syncingFromTable = false;
}

void MainWindow::OnListContextMenu(const QPoint& position)
{
    const QModelIndex index = m_listResults->indexAt(position);
    (void)m_logic->ShowContextMenu(index.isValid() ? TableRowOfListRow(index.row()) : -1);
}

int MainWindow::TableRowOfListRow(int listRow) const
{
    const QModelIndex source = m_filter->mapToSource(m_filter->index(listRow, 0));
    return source.isValid() ? source.row() : -1;
}

void MainWindow::OnHeaderContextMenu(const QPoint& position)
{
    // The choice of rows to show and the way back to the table's own order.
    QMenu menu(this);
    for (const ShownRows shown :
         {ShownRows::All, ShownRows::Ok, ShownRows::Broken, ShownRows::BlockedOrTransient, ShownRows::Redirect}) {
        QAction* action = menu.addAction(ResultsFilterModel::Caption(shown));
        action->setCheckable(true);
        action->setChecked(m_filter->Shown() == shown);
        connect(action, &QAction::triggered, this, [this, shown] {
            m_filter->SetShownRows(shown);
            OnTableSelectionChanged(0, 0);
        });
    }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Table Order 表格顺序")), &QAction::triggered, this, [this] {
        m_listResults->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        m_filter->ShowTableOrder();
    });
    menu.addSeparator();
    QAction* copy = menu.addAction(QStringLiteral("Copy Shown Rows 拷贝显示的行"));
    QAction* save = menu.addAction(QStringLiteral("Export Shown Rows 导出显示的行"));
    // Like the list's own menu, not while a run or an import is going on.
    copy->setEnabled(m_urlEdit->isEnabled());
    save->setEnabled(m_urlEdit->isEnabled());
    connect(copy, &QAction::triggered, this, &MainWindow::CopyShownRows);
    connect(save, &QAction::triggered, this, &MainWindow::ExportShownRows);
    // Then the columns, to show or hide each.
    menu.addSeparator();
    m_listResults->AddColumnActions(menu);
    menu.exec(m_listResults->horizontalHeader()->mapToGlobal(position));
}

std::vector<int> MainWindow::ShownTableRows() const
{
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(m_filter->rowCount()));
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        rows.push_back(TableRowOfListRow(row));
    }
    return rows;
}

void MainWindow::CopyShownRows()
{
    const std::string text = BuildCopyRowsTextOfRows(m_logic->Table(), ShownTableRows());
    if (!text.empty()) {
        SetClipboardText(text);
    }
}

void MainWindow::ExportShownRows()
{
    m_logic->ExportCsvRows(ShownTableRows());
}

void MainWindow::UpdateLegend()
{
    const VerdictCounts counts = CountVerdicts(m_logic->Table());
    const bool anyVerdict = counts.Of(VerdictClass::None) < m_logic->Table().RowCount();
    // A run that found the network down says so in the legend's stead: its counts are not
    // about the links.
    const bool networkDown = anyVerdict && m_logic->Table().NetworkSeemedDown();
    const QString notice = QString::fromUtf8(kNetworkDownNotice.data(), static_cast<qsizetype>(kNetworkDownNotice.size()));
    m_legendFull = networkDown  ? notice
                   : anyVerdict ? QString::fromStdString(VerdictLegendText(counts))
                                : QString();
    m_legendShort = networkDown  ? notice
                    : anyVerdict ? QString::fromStdString(VerdictLegendShortText(counts))
                                 : QString();
    m_legendPacked = networkDown  ? notice
                     : anyVerdict ? QString::fromStdString(VerdictLegendShortText(counts, LegendSpacing::Packed))
                                  : QString();
    m_legend->setText(m_legendFull);
    m_legend->setToolTip(m_legendFull);
    m_legend->setVisible(anyVerdict && m_urlEdit->isEnabled() && ShownNotice() == nullptr);
    LayOutStatusArea();
}

void MainWindow::ScheduleShownCountUpdate()
{
    if (m_shownCountPending) {
        return;
    }
    // Once per pass of the event loop, however many rows come or go meanwhile.
    m_shownCountPending = true;
    QMetaObject::invokeMethod(this, &MainWindow::UpdateShownCount, Qt::QueuedConnection);
}

void MainWindow::UpdateShownCount()
{
    m_shownCountPending = false;
    const bool filtered = m_filter->Shown() != ShownRows::All;
    m_shownCount->setText(filtered ? ResultsFilterModel::CountText(m_filter->rowCount(), m_model->rowCount())
                                   : QString());
    m_shownCount->setToolTip(m_shownCount->text());
    m_shownCount->setVisible(filtered);
    LayOutStatusArea();
}

void MainWindow::LayOutStatusArea()
{
    if (m_legend == nullptr || m_shownCount == nullptr) {
        return;  // still being built
    }
    const QRect area = m_anchors.PlaceOf(m_status, size());
    const QFontMetrics metrics(m_legend->font());
    const int gap = metrics.horizontalAdvance(QStringLiteral("  "));
    const auto widthOf = [](const QLabel* label, const QString& text) {
        // A pixel or two beyond the text, so that no style clips its last letter.
        return text.isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(text) + 2;
    };

    // Right to left: a notice or the legend, then the count of shown rows; each in its long
    // form, then in shorter ones, until the status text fits whole beside them.
    QLabel* notice = ShownNotice();
    QLabel* place = notice != nullptr ? notice : (m_legend->isHidden() ? nullptr : m_legend);
    const QString placeForms[3] = {notice != nullptr ? notice->text() : m_legendFull,
                                   notice != nullptr ? notice->text() : m_legendShort,
                                   notice != nullptr ? notice->text() : m_legendPacked};
    const bool counting = !m_shownCount->isHidden();
    const QString countForms[2] = {m_shownCount->toolTip(),
                                   counting ? ResultsFilterModel::CountShortText(m_filter->rowCount(), m_model->rowCount())
                                            : QString()};
    const int choices[4][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
    const int statusWidth = m_status->FullTextWidth();
    int placeWidth = 0;
    int countWidth = 0;
    for (const auto& choice : choices) {
        placeWidth = place != nullptr ? widthOf(place, placeForms[choice[0]]) : 0;
        countWidth = counting ? widthOf(m_shownCount, countForms[choice[1]]) : 0;
        if (place != nullptr && place == m_legend) {
            m_legend->setText(placeForms[choice[0]]);
        }
        if (counting) {
            m_shownCount->setText(countForms[choice[1]]);
        }
        const int used = placeWidth + countWidth + (placeWidth > 0 ? gap : 0) + (countWidth > 0 ? gap : 0);
        if (used + statusWidth <= area.width()) {
            break;
        }
    }

    int right = area.right();
    if (place != nullptr) {
        place->setGeometry(QRect(right - placeWidth + 1, area.top(), placeWidth, area.height()));
        right -= placeWidth + gap;
    }
    if (counting) {
        m_shownCount->setGeometry(QRect(right - countWidth + 1, area.top(), countWidth, area.height()));
        right -= countWidth + gap;
    }
    m_status->setGeometry(QRect(area.topLeft(), QPoint(std::max(right, area.left()), area.bottom())));
    m_status->UpdateToolTip();
}

void MainWindow::RevealAfterArrangementChange()
{
    const ResultsTable& table = m_logic->Table();
    QModelIndex target;
    const QModelIndex current = m_listResults->currentIndex();
    if (current.isValid() && table.IsSelected(TableRowOfListRow(current.row()))) {
        target = current;
    } else if (table.SelectedCount() > 0) {
        for (int row = 0; row < m_filter->rowCount(); ++row) {
            if (table.IsSelected(TableRowOfListRow(row))) {
                target = m_filter->index(row, std::max(current.column(), 0));
                break;
            }
        }
    }
    if (target.isValid()) {
        m_listResults->scrollTo(target, QAbstractItemView::PositionAtCenter);
    } else {
        m_listResults->scrollToTop();
    }
}

// --- MainWindowView -------------------------------------------------------------------

void MainWindow::SetStatusText(const std::string& text)
{
    m_status->setText(FromUtf8(text));
    LayOutStatusArea();
}

void MainWindow::ShowSaveProblem(const std::string& text)
{
    m_saveProblem->setText(text.empty() ? QString() : QStringLiteral("⚠ Session not saved 会话未能保存"));
    m_saveProblem->setToolTip(FromUtf8(text));
    m_saveProblem->setVisible(!text.empty());
    UpdateLegend();
}

void MainWindow::SetProgressRange(int low, int high)
{
    m_progressEmpty = high <= low;
    if (m_progressEmpty) {
        m_progress->setRange(0, 1);
        m_progress->setValue(0);
    } else {
        m_progress->setRange(low, high);
    }
}

void MainWindow::SetProgressPosition(int position)
{
    if (m_progressEmpty) {
        m_progress->setValue(0);
        return;
    }
    m_progress->setValue(std::clamp(position, m_progress->minimum(), m_progress->maximum()));
}

void MainWindow::EnableCommandControls(bool enable)
{
    const QWidget* controls[] = {m_urlEdit, m_addButton, m_importButton,
                                 m_exportButton, m_recheckButton, m_clearButton};
    // The logic may disable them twice in a row; the first time tells where the focus was.
    const bool wasEnabled = m_urlEdit->isEnabled();
    if (!enable && wasEnabled) {
        m_focusBeforeDisable = focusWidget();
    }
    for (const QWidget* control : controls) {
        const_cast<QWidget*>(control)->setEnabled(enable);
    }
    // The legend sums up a finished run; while one runs the status line needs the room.
    UpdateLegend();
    if (!enable) {
        if (wasEnabled) {
            m_focusAfterDisable = focusWidget();
        }
        return;
    }
    // Disabling moved the focus off a command control (typically the URL box, to the Stop
    // button, which would then take Enter): give it back, unless the user has moved it since.
    const bool focusWasMoved = m_focusBeforeDisable != m_focusAfterDisable;
    const bool userMovedFocus = focusWidget() != m_focusAfterDisable;
    if (focusWasMoved && !userMovedFocus && m_focusBeforeDisable != nullptr &&
        std::find(std::begin(controls), std::end(controls), m_focusBeforeDisable.data()) !=
            std::end(controls)) {
        m_focusBeforeDisable->setFocus();
    }
    m_focusBeforeDisable = nullptr;
    m_focusAfterDisable = nullptr;
}

std::string MainWindow::UrlBoxText()
{
    return m_urlEdit->text().toStdString();
}

void MainWindow::SetUrlBoxText(const std::string& text)
{
    m_urlEdit->setText(FromUtf8(text));
}

MessageBoxAnswer MainWindow::ShowMessageBox(const MessageBoxRequest& request)
{
    QMessageBox box(request.icon == MessageBoxIcon::Error ? QMessageBox::Critical
                                                          : QMessageBox::Information,
                    FromUtf8(request.caption), FromUtf8(request.text), QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    switch (request.buttons) {
    case MessageBoxButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case MessageBoxButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    case MessageBoxButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    box.setDefaultButton(ToQt(request.defaultButton));
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes: return MessageBoxAnswer::Yes;
    case QMessageBox::No: return MessageBoxAnswer::No;
    case QMessageBox::Cancel: return MessageBoxAnswer::Cancel;
    case QMessageBox::Ok: return MessageBoxAnswer::Ok;
    default: break;
    }
    switch (request.buttons) {
    case MessageBoxButtons::YesNoCancel: return MessageBoxAnswer::Cancel;
    case MessageBoxButtons::YesNo: return MessageBoxAnswer::No;
    case MessageBoxButtons::Ok: break;
    }
    return MessageBoxAnswer::Ok;
}

std::optional<FileChoice> MainWindow::ChooseFile(const FileDialogRequest& request, FileChooserMode mode)
{
    // The user's settings file (not the session file) keeps the folders the choosers last showed.
    QSettings settings;
    return RunFileChooser(this, request, mode, settings);
}

std::optional<std::string> MainWindow::ChooseSaveFile(const FileDialogRequest& request)
{
    std::optional<FileChoice> choice = ChooseFile(request, FileChooserMode::Save);
    return choice ? std::optional<std::string>(std::move(choice->path)) : std::nullopt;
}

std::optional<FileChoice> MainWindow::ChooseSaveFileAndType(const FileDialogRequest& request)
{
    return ChooseFile(request, FileChooserMode::Save);
}

std::optional<std::string> MainWindow::ChooseOpenFile(const FileDialogRequest& request)
{
    std::optional<FileChoice> choice = ChooseFile(request, FileChooserMode::Open);
    return choice ? std::optional<std::string>(std::move(choice->path)) : std::nullopt;
}

std::optional<std::string> MainWindow::AskForPageUrl()
{
    return RunInputUrlDialog(this);
}

std::optional<BookmarkFixChoice> MainWindow::AskForBookmarkFix(const BookmarkFixRequest& request)
{
    return RunBookmarkFixDialog(request, this);
}

std::optional<SiteCheckChoice> MainWindow::AskForSiteCheck(const SiteCheckChoice& initial)
{
    return RunSiteCheckDialog(initial, this);
}

void MainWindow::ShowPagesLinkingHere(const PagesLinkingHereRequest& request)
{
    RunPagesLinkingHereDialog(request, this);
}

void MainWindow::SetClipboardText(const std::string& text)
{
    QApplication::clipboard()->setText(FromUtf8(text));
}

void MainWindow::OpenUrl(const std::string& url)
{
    // Checked here too: whatever reaches the desktop is a web address.
    const std::optional<std::string> address = WebAddressToOpen(url);
    if (!address) {
        return;
    }
    const QUrl target(FromUtf8(*address), QUrl::TolerantMode);
    if (!target.isValid()) {
        return;
    }
    // A failure is not reported.
    (void)(m_urlOpener ? m_urlOpener(target) : QDesktopServices::openUrl(target));
}

namespace {

// The items of a pop-up menu, submenus included; a chosen action carries its command id.
void AddMenuItems(QMenu& menu, const std::vector<MenuItem>& items)
{
    for (const MenuItem& item : items) {
        if (item.separator) {
            menu.addSeparator();
        } else if (!item.submenu.empty()) {
            QMenu* submenu = menu.addMenu(FromUtf8(item.text));
            submenu->setEnabled(item.enabled);
            AddMenuItems(*submenu, item.submenu);
        } else {
            QAction* action = menu.addAction(FromUtf8(item.text));
            action->setData(item.commandId);
            action->setEnabled(item.enabled);
        }
    }
}

}  // namespace

int MainWindow::ShowPopupMenu(const std::vector<MenuItem>& items, MenuPlacement placement)
{
    QMenu menu(this);
    menu.setObjectName(placement == MenuPlacement::BelowImportButton ? QStringLiteral("importMenu")
                                                                     : QStringLiteral("listMenu"));
    AddMenuItems(menu, items);
    const QPoint position = placement == MenuPlacement::BelowImportButton
                                ? m_importButton->mapToGlobal(QPoint(0, m_importButton->height()))
                                : QCursor::pos();
    const QAction* chosen = menu.exec(position);
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

void MainWindow::PostToWindowThread(std::function<void()> task)
{
    // Thread-safe: the call is queued to this object's (the GUI) thread. The logic joins its
    // workers before this window goes, so no worker posts to a window that is gone.
    QMetaObject::invokeMethod(
        this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void MainWindow::CloseWindow()
{
    SaveLayout();
    QDialog::done(QDialog::Rejected);
}

// --- The layout kept in the user's settings --------------------------------------------

void MainWindow::RememberLayoutIn(std::unique_ptr<QSettings> settings)
{
    m_layoutSettings = std::move(settings);
    RestoreLayout();
}

void MainWindow::RestoreLayout()
{
    if (!m_layoutSettings) {
        return;
    }
    const WindowLayout layout = LoadWindowLayout(*m_layoutSettings);
    if (!layout.geometry.isEmpty()) {
        (void)restoreGeometry(layout.geometry);
    }
    QHeaderView* header = m_listResults->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        header->setSectionHidden(column, layout.hiddenColumns.contains(column) &&
                                             layout.hiddenColumns.size() < header->count());
    }
    if (!layout.columnWidths.isEmpty()) {
        m_listResults->SetColumnWidths(layout.columnWidths);
    } else {
        m_listResults->FitColumns();
    }
    if (const std::optional<ShownRows> shown = ResultsFilterModel::ShownRowsOfSettingName(layout.shownRows)) {
        m_filter->SetShownRows(*shown);
    }
    if (layout.sortColumn >= 0 && layout.sortColumn < header->count()) {
        m_listResults->sortByColumn(layout.sortColumn, layout.sortOrder);
    }
}

void MainWindow::SaveLayout()
{
    m_layoutSaved = true;
    if (!m_layoutSettings) {
        return;
    }
    WindowLayout layout;
    layout.geometry = saveGeometry();
    layout.columnWidths = m_listResults->ColumnWidths();
    const QHeaderView* header = m_listResults->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) {
            layout.hiddenColumns.append(column);
        }
    }
    layout.sortColumn = header->sortIndicatorSection();
    layout.sortOrder = header->sortIndicatorOrder();
    layout.shownRows = ResultsFilterModel::SettingName(m_filter->Shown());
    SaveWindowLayout(*m_layoutSettings, layout);
    m_layoutSettings->sync();
}

}  // namespace zarvel
