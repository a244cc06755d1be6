/*
 * Moves and stretches widgets from the geometries that Add recorded, always measuring growth from
 * the base size, so that repeated resizing piles up no rounding error.
 */
#include "app/anchor_layout.h"

namespace zarvel {

namespace {

QPoint Offset(Anchor anchor, QSize growth)
{
    return QPoint(growth.width() * anchor.xPercent / 100, growth.height() * anchor.yPercent / 100);
}

}  // namespace

void AnchorLayout::Add(QWidget* widget, Anchor topLeft, std::optional<Anchor> bottomRight)
{
    m_entries.push_back(Entry{widget, widget->geometry(), topLeft, bottomRight});
}

QRect AnchorLayout::Place(const Entry& entry, QSize size) const
{
    const QSize growth = size - m_baseSize;
    const QPoint topLeft = entry.base.topLeft() + Offset(entry.topLeft, growth);
    if (!entry.bottomRight) {
        return QRect(topLeft, entry.base.size());
    }
    // QRect's bottom-right is inclusive; move the exclusive corner and convert back.
    const QPoint bottomRight = entry.base.bottomRight() + QPoint(1, 1) + Offset(*entry.bottomRight, growth);
    // With the top-left fixed and the bottom-right at {100, 0}, a base at (10, 10) of 80 by 20
    // ends at x = 189 after a growth of 100: 180 wide, still 20 high.
    return QRect(topLeft, bottomRight - QPoint(1, 1));
}

void AnchorLayout::Apply(QSize size) const
{
    for (const Entry& entry : m_entries) {
        // The QPointer becomes null when its widget is destroyed; such an entry is skipped.
        if (entry.widget) {
            entry.widget->setGeometry(Place(entry, size));
        }
    }
}

QRect AnchorLayout::PlaceOf(const QWidget* widget, QSize size) const
{
    for (const Entry& entry : m_entries) {
        if (entry.widget.data() == widget) {
            return Place(entry, size);
        }
    }
    return widget->geometry();
}

}  // namespace zarvel
