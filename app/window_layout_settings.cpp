/*
 * Moves a WindowLayout to and from QSettings under a fixed set of keys. Loading judges each value
 * by itself, so a bad one falls back to its default and leaves the others alone. Number lists pass
 * through Texts on the way out and ReadNumbers on the way in. Saving checks nothing; the ranges
 * are enforced on loading.
 */
#include "app/window_layout_settings.h"

#include <QSettings>
#include <QStringList>

namespace zarvel {

namespace {

constexpr int kMostColumnWidth = 10000;

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kColumnWidthsKey = QStringLiteral("window/columnWidths");
const QString kHiddenColumnsKey = QStringLiteral("window/hiddenColumns");
const QString kSortColumnKey = QStringLiteral("window/sortColumn");
const QString kSortOrderKey = QStringLiteral("window/sortOrder");
const QString kShownRowsKey = QStringLiteral("window/shownRows");

// "60, 120, 80" (QSettings keeps a list as comma-separated text); nothing when any number is
// not one or lies outside [low, high].
QList<int> ReadNumbers(const QSettings& settings, const QString& key, int low, int high)
{
    QList<int> numbers;
    const QVariant value = settings.value(key);
    QStringList texts = value.toStringList();
    // A quoted "60, 120, 80" arrives as one text with commas inside, an unquoted one as a list
    // already split; both end up as the same pieces.
    if (texts.size() == 1 && texts.front().contains(u',')) {
        texts = texts.front().split(u',');
    }
    for (const QString& text : texts) {
        // Skipping blanks lets an empty value read as an empty list without counting as a bad
        // number.
        if (text.trimmed().isEmpty()) {
            continue;
        }
        bool ok = false;
        const int number = text.trimmed().toInt(&ok);
        if (!ok || number < low || number > high) {
            // One bad number drops the whole list: widths go by position, so leaving out only the
            // "x" of "60, x, 80" would give 80 to the wrong column.
            return {};
        }
        numbers.append(number);
    }
    return numbers;
}

QStringList Texts(const QList<int>& numbers)
{
    QStringList texts;
    for (const int number : numbers) {
        texts.append(QString::number(number));
    }
    return texts;
}

}  // namespace

WindowLayout LoadWindowLayout(const QSettings& settings)
{
    WindowLayout layout;
    layout.geometry = settings.value(kGeometryKey).toByteArray();
    layout.columnWidths = ReadNumbers(settings, kColumnWidthsKey, 1, kMostColumnWidth);
    layout.hiddenColumns = ReadNumbers(settings, kHiddenColumnsKey, 0, 1000);
    bool ok = false;
    const int sortColumn = settings.value(kSortColumnKey, -1).toInt(&ok);
    // Text that is no number and every negative value become -1.
    layout.sortColumn = ok && sortColumn >= 0 ? sortColumn : -1;
    layout.sortOrder = settings.value(kSortOrderKey).toString() == QStringLiteral("descending") ? Qt::DescendingOrder
                                                                                               : Qt::AscendingOrder;
    layout.shownRows = settings.value(kShownRowsKey).toString();
    return layout;
}

void SaveWindowLayout(QSettings& settings, const WindowLayout& layout)
{
    settings.setValue(kGeometryKey, layout.geometry);
    settings.setValue(kColumnWidthsKey, Texts(layout.columnWidths));
    settings.setValue(kHiddenColumnsKey, Texts(layout.hiddenColumns));
    settings.setValue(kSortColumnKey, layout.sortColumn);
    settings.setValue(kSortOrderKey,
                      layout.sortOrder == Qt::DescendingOrder ? QStringLiteral("descending") : QStringLiteral("ascending"));
    settings.setValue(kShownRowsKey, layout.shownRows);
}

}  // namespace zarvel
