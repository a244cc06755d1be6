/*
 * Lets the user pick a profile and repair actions while a table shows what they would do. Each
 * change of a control leads to UpdatePreview, which turns the controls into a BookmarkFixChoice,
 * hands it to the request's preview callback and shows the answer. The same Choice() gives the
 * result after Apply, so the preview and the returned choice read the controls by the same rules.
 */
#include "app/bookmark_fix_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "fix/bookmark_fix_plan.h"

namespace zarvel {

namespace {

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Keeps a reference to the request, not a copy, so the request must outlive the dialog: every
// later preview calls through it. Signals are connected only after all the widgets exist, because
// UpdatePreview reads and writes nearly all of them.
BookmarkFixDialog::BookmarkFixDialog(const BookmarkFixRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request)
{
    setWindowTitle(QStringLiteral("修复浏览器书签 Fix Browser Bookmarks"));
    auto* layout = new QVBoxLayout(this);

    auto* profileRow = new QHBoxLayout;
    profileRow->addWidget(new QLabel(QStringLiteral("浏览器 Browser:"), this));
    m_profiles = new QComboBox(this);
    // The first item added moves the current index from -1 to 0; no preview runs for it, since the
    // signal is not connected yet.
    for (const std::string& profile : request.profiles)
        m_profiles->addItem(FromUtf8(profile));
    profileRow->addWidget(m_profiles, 1);
    layout->addLayout(profileRow);

    auto* actions = new QHBoxLayout;
    m_move = new QCheckBox(QStringLiteral("移动失效书签 Move broken"), this);
    m_delete = new QCheckBox(QStringLiteral("删除失效书签 Delete broken"), this);
    m_redirects = new QCheckBox(QStringLiteral("采用永久重定向 Apply redirects"), this);
    m_dedupe = new QCheckBox(QStringLiteral("删除重复 Remove duplicates"), this);
    m_move->setChecked(true);
    for (QCheckBox* box : {m_move, m_delete, m_redirects, m_dedupe})
        actions->addWidget(box);
    layout->addLayout(actions);
    m_archived = new QCheckBox(QStringLiteral("改用存档 Replace with archived copy"), this);
    // While hidden, the box stays unchecked, so Choice() cannot ask for archived copies.
    m_archived->setVisible(request.archivedCopiesKnown);
    layout->addWidget(m_archived);

    m_preview = new QTableWidget(0, 3, this);
    m_preview->setHorizontalHeaderLabels(
        {QStringLiteral("Row 行"), QStringLiteral("Url 链接"), QStringLiteral("New link or folder 新链接或文件夹")});
    m_preview->horizontalHeader()->setStretchLastSection(true);
    m_preview->verticalHeader()->setVisible(false);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setMinimumSize(640, 240);
    layout->addWidget(m_preview, 1);
    m_counts = new QLabel(this);
    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    layout->addWidget(m_counts);
    layout->addWidget(m_notice);

    auto* buttons = new QDialogButtonBox(this);
    m_apply = buttons->addButton(QStringLiteral("Apply 应用"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel 取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(m_profiles, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    // Moving and deleting the same bookmarks exclude each other.
    connect(m_move, &QCheckBox::toggled, this, [this](bool on) {
        // Unchecking the other box fires its own toggled signal, so the preview is computed once
        // inside this call and once more below; both runs see the final state. Unchecking a box
        // leaves the other alone, so both may be off.
        if (on)
            m_delete->setChecked(false);
        UpdatePreview();
    });
    connect(m_delete, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_move->setChecked(false);
        UpdatePreview();
    });
    for (QCheckBox* box : {m_redirects, m_dedupe, m_archived})
        connect(box, &QCheckBox::toggled, this, [this] { UpdatePreview(); });
    // Fills the table and sets the Apply button for the initial state, as no signal has done so
    // yet.
    UpdatePreview();
}

BookmarkFixChoice BookmarkFixDialog::Choice() const
{
    BookmarkFixChoice choice;
    // This is -1 when the request lists no profiles.
    choice.profile = m_profiles->currentIndex();
    if (m_move->isChecked())
        choice.actions |= kFixMoveBroken;
    if (m_delete->isChecked())
        choice.actions |= kFixDeleteBroken;
    if (m_redirects->isChecked())
        choice.actions |= kFixApplyRedirects;
    if (m_dedupe->isChecked())
        choice.actions |= kFixDedupe;
    // A disabled check box keeps its check mark, so the redirect box is tested too: with archived
    // copies checked and redirects then switched off, the result is false.
    choice.useArchivedCopies = m_archived->isChecked() && m_redirects->isChecked();
    return choice;
}

void BookmarkFixDialog::UpdatePreview()
{
    m_archived->setEnabled(m_redirects->isChecked());
    // Without a callback, a default-constructed preview is shown, and it also decides the Apply
    // button.
    const BookmarkFixPreview preview = m_request.preview ? m_request.preview(Choice()) : BookmarkFixPreview{};
    // Shrinking the row count deletes the surplus rows' items; in the rows that stay, setItem
    // takes ownership of the new item and deletes the old one.
    m_preview->setRowCount(static_cast<int>(preview.lines.size()));
    for (int i = 0; i < static_cast<int>(preview.lines.size()); ++i) {
        const BookmarkFixPreviewLine& line = preview.lines[static_cast<size_t>(i)];
        m_preview->setItem(i, 0, new QTableWidgetItem(FromUtf8(line.row)));
        m_preview->setItem(i, 1, new QTableWidgetItem(FromUtf8(line.oldLink)));
        m_preview->setItem(i, 2, new QTableWidgetItem(FromUtf8(line.change)));
    }
    m_counts->setText(FromUtf8(preview.counts));
    m_notice->setText(FromUtf8(preview.notice));
    m_apply->setEnabled(preview.canApply);
}

std::optional<BookmarkFixChoice> RunBookmarkFixDialog(const BookmarkFixRequest& request, QWidget* parent)
{
    BookmarkFixDialog dialog(request, parent);
    // Cancel, Esc and the close box all end here with no choice. After Apply the dialog object
    // still lives, so its controls can be read.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Choice();
}

}  // namespace zarvel
