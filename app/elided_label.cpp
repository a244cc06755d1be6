/*
 * Elides the text at paint time from the current width, so the stored text stays whole and a wider
 * label shows more of it again.
 */
#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace zarvel {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString ElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

int ElidedLabel::FullTextWidth() const
{
    return fontMetrics().horizontalAdvance(text());
}

void ElidedLabel::UpdateToolTip()
{
    const QString shown = ShownText();
    // An empty tooltip removes the earlier one once the whole text fits.
    setToolTip(shown == text() ? QString() : text());
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // Draws the shortened text in place of QLabel's own painting, which would cut the full text
    // off without an ellipsis.
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(), ShownText(),
                          foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

}  // namespace zarvel
