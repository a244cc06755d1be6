#pragma once
// The list "Pages Linking Here 引用此链接的页面": every page a link was found on, with the line
// of the link in it and its text, in the order found (the columns sort). "Open 打开" (or a
// double click) opens the chosen pages in the browser; "Copy 拷贝" (or Ctrl+C) copies the
// chosen places, or all of them when none is chosen.

#include <QDialog>

#include <vector>

#include "app/logic/main_window_view.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace zarvel {

class PagesLinkingHereDialog : public QDialog {
    Q_OBJECT

public:
    // `request` must outlive the dialog.
    explicit PagesLinkingHereDialog(const PagesLinkingHereRequest& request, QWidget* parent = nullptr);

    [[nodiscard]] QTableWidget* PlacesTable() const noexcept { return m_table; }
    [[nodiscard]] QPushButton* OpenButton() const noexcept { return m_open; }
    [[nodiscard]] QPushButton* CopyButton() const noexcept { return m_copy; }

    // The places chosen, as indexes into the request's places, in the list's order.
    [[nodiscard]] std::vector<int> ChosenPlaces() const;

private:
    void OpenChosen();
    void CopyChosen();

    const PagesLinkingHereRequest& m_request;
    QTableWidget* m_table;
    QPushButton* m_open;
    QPushButton* m_copy;
};

void RunPagesLinkingHereDialog(const PagesLinkingHereRequest& request, QWidget* parent);

}  // namespace zarvel
