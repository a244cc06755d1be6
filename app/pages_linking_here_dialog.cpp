/*
 * Shows a modal table of the places where one link was found and passes the user's picks to the
 * callbacks in the request. The constructor fills the table once, and each page item carries its
 * place's index in the request. Open and Copy both turn the selected rows back into those indexes
 * through ChosenPlaces, so they stay right after a sort. The request is kept by reference and read
 * again on each command, so its places must not change while the dialog is up.
 */
#include "app/pages_linking_here_dialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/logic/site_check.h"

namespace zarvel {

namespace {

QString FromUtf8(const std::string& text)
{
    // The length is passed along, so a zero byte inside the text does not cut it short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int kPageColumn = 0;
constexpr int kLineColumn = 1;
constexpr int kTextColumn = 2;
// The place's index in the request, kept on its page item so that sorting changes nothing.
constexpr int kPlaceIndexRole = Qt::UserRole + 1;

}  // namespace

PagesLinkingHereDialog::PagesLinkingHereDialog(const PagesLinkingHereRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request), m_table(new QTableWidget(0, 3, this)), m_open(nullptr), m_copy(nullptr)
{
    setWindowTitle(QString::fromUtf8(kPagesLinkingHereCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);

    // Texts from outside are shown as they are, never as markup.
    auto* link = new QLabel(FromUtf8(request.link), this);
    link->setObjectName(QStringLiteral("linkLabel"));
    link->setTextFormat(Qt::PlainText);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    link->setWordWrap(true);
    layout->addWidget(link);

    m_table->setObjectName(QStringLiteral("placesTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Page 页面"), QStringLiteral("Line 行"), QStringLiteral("Text 文本")});
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setWordWrap(false);
    const int count = static_cast<int>(request.places.size());
    m_table->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        const LinkPlace& place = request.places[static_cast<size_t>(i)];
        auto* page = new QTableWidgetItem(FromUtf8(place.page));
        page->setData(kPlaceIndexRole, i);
        page->setToolTip(page->text());
        auto* line = new QTableWidgetItem;
        line->setData(Qt::DisplayRole, place.line);  // sorts as a number
        auto* text = new QTableWidgetItem(FromUtf8(place.text));
        text->setToolTip(text->text());
        m_table->setItem(i, kPageColumn, page);
        m_table->setItem(i, kLineColumn, line);
        m_table->setItem(i, kTextColumn, text);
    }
    // The order found, until a heading is clicked.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    m_table->resizeColumnToContents(kLineColumn);
    m_table->setColumnWidth(kPageColumn, m_table->fontMetrics().averageCharWidth() * 50);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumSize(m_table->fontMetrics().averageCharWidth() * 90, m_table->fontMetrics().height() * 14);
    layout->addWidget(m_table, 1);

    auto* counted = new QLabel((count == 1 ? QStringLiteral("1 place") : QStringLiteral("%1 places").arg(count)) +
                                   QStringLiteral(" 共%1处").arg(count),
                               this);
    counted->setObjectName(QStringLiteral("countLabel"));
    layout->addWidget(counted);

    auto* buttons = new QDialogButtonBox(this);
    // Buttons with the action role leave the dialog open, so several picks can be opened or copied
    // in turn; only the reject role closes it.
    m_open = buttons->addButton(QStringLiteral("Open 打开"), QDialogButtonBox::ActionRole);
    m_copy = buttons->addButton(QStringLiteral("Copy 拷贝"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QStringLiteral("Close 关闭"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_open, &QPushButton::clicked, this, [this] { OpenChosen(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { CopyChosen(); });
    connect(m_table, &QTableWidget::itemDoubleClicked, this, [this] { OpenChosen(); });
    // The shortcut's default scope is the window, so it also works while a button has the focus.
    auto* copyKey = new QShortcut(QKeySequence::Copy, m_table);
    connect(copyKey, &QShortcut::activated, this, [this] { CopyChosen(); });

    // Open follows the selection, while Copy stays enabled because an empty choice is still passed
    // on.
    m_open->setEnabled(false);
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_open->setEnabled(!m_table->selectionModel()->selectedRows().isEmpty()); });
    // Gives the keyboard a starting cell without selecting it. A selected first row would enable
    // Open and make Copy take that one place instead of an empty choice.
    if (count > 0)
        m_table->setCurrentCell(0, kPageColumn, QItemSelectionModel::NoUpdate);
}

std::vector<int> PagesLinkingHereDialog::ChosenPlaces() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Selected rows may come in the order they were picked, so the row numbers are sorted, not the
    // place indexes. If rows 2 and 0 are picked and show places 1 and 4, the result is 4, 1, as
    // seen from top to bottom.
    std::sort(rows.begin(), rows.end());
    std::vector<int> chosen;
    for (const int row : rows)
        if (const QTableWidgetItem* page = m_table->item(row, kPageColumn))
            chosen.push_back(page->data(kPlaceIndexRole).toInt());
    return chosen;
}

void PagesLinkingHereDialog::OpenChosen()
{
    // Without a callback the command does nothing.
    if (!m_request.open)
        return;
    const std::vector<int> chosen = ChosenPlaces();
    // One tab per page, however many of its lines hold the link.
    std::vector<std::string> pages;
    // The first occurrence sets a page's position: chosen places on pages A, B, A open A and then
    // B.
    for (const int index : chosen) {
        const std::string& page = m_request.places[static_cast<size_t>(index)].page;
        if (std::find(pages.begin(), pages.end(), page) == pages.end())
            pages.push_back(page);
    }
    for (const std::string& page : pages)
        m_request.open(page);
}

void PagesLinkingHereDialog::CopyChosen()
{
    // With nothing selected the callback gets an empty list, and it is the callback that has to
    // read this as all places.
    if (m_request.copy)
        m_request.copy(ChosenPlaces());
}

void RunPagesLinkingHereDialog(const PagesLinkingHereRequest& request, QWidget* parent)
{
    // exec returns only when the dialog is closed, so the caller's request outlives the reference
    // kept to it.
    PagesLinkingHereDialog dialog(request, parent);
    dialog.exec();
}

}  // namespace zarvel
