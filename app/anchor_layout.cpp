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

void AnchorLayout::Apply(QSize size) const
{
    const QSize growth = size - m_baseSize;
    for (const Entry& entry : m_entries) {
        if (!entry.widget) {
            continue;
        }
        const QPoint topLeft = entry.base.topLeft() + Offset(entry.topLeft, growth);
        if (entry.bottomRight) {
            // QRect's bottom-right is inclusive; move the exclusive corner and convert back.
            const QPoint bottomRight =
                entry.base.bottomRight() + QPoint(1, 1) + Offset(*entry.bottomRight, growth);
            entry.widget->setGeometry(QRect(topLeft, bottomRight - QPoint(1, 1)));
        } else {
            entry.widget->setGeometry(QRect(topLeft, entry.base.size()));
        }
    }
}

}  // namespace zarvel
