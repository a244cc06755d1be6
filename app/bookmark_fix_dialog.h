#pragma once
// The dialog "修复浏览器书签 Fix Browser Bookmarks": the browser profile, the actions, and a
// preview of every change (row, old link, new link or folder) with the counts, asked afresh from
// the logic whenever a choice changes. "Apply 应用" is enabled only when there is something to
// apply and nothing stands in the way.

#include <QDialog>

#include <optional>

#include "app/logic/main_window_view.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zarvel {

class BookmarkFixDialog : public QDialog {
    Q_OBJECT

public:
    BookmarkFixDialog(const BookmarkFixRequest& request, QWidget* parent = nullptr);

    [[nodiscard]] BookmarkFixChoice Choice() const;
    [[nodiscard]] QPushButton* ApplyButton() const noexcept { return m_apply; }
    [[nodiscard]] QTableWidget* PreviewTable() const noexcept { return m_preview; }

private:
    void UpdatePreview();

    const BookmarkFixRequest& m_request;
    QComboBox* m_profiles;
    QCheckBox* m_move;
    QCheckBox* m_delete;
    QCheckBox* m_redirects;
    QCheckBox* m_dedupe;
    QCheckBox* m_archived;
    QTableWidget* m_preview;
    QLabel* m_counts;
    QLabel* m_notice;
    QPushButton* m_apply;
};

// Runs the dialog modally; the choice when it ended with Apply.
[[nodiscard]] std::optional<BookmarkFixChoice> RunBookmarkFixDialog(const BookmarkFixRequest& request, QWidget* parent);

}  // namespace zarvel
