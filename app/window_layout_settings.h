#pragma once
// What the window keeps of its layout in the user's settings file (~/.config/zarvel/zarvel.conf,
// never the session file), under [window]:
//   geometry       the window's size and place (QWidget::saveGeometry)
//   columnWidths   each column's own width in pixels, in column order ("60, 120, …")
//   hiddenColumns  the columns hidden from the headings' menu ("3, 6"; empty for none)
//   sortColumn     the column the list is sorted by, -1 for the table's own order
//   sortOrder      "ascending" or "descending"
//   shownRows      "all", "ok", "broken", "blocked-or-transient" or "redirect"
// Anything missing or unreadable reads as the window's start-up layout.

#include <QByteArray>
#include <QList>
#include <QString>

class QSettings;

namespace zarvel {

struct WindowLayout {
    QByteArray geometry;
    QList<int> columnWidths;
    QList<int> hiddenColumns;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    QString shownRows;
};

[[nodiscard]] WindowLayout LoadWindowLayout(const QSettings& settings);
void SaveWindowLayout(QSettings& settings, const WindowLayout& layout);

}  // namespace zarvel
