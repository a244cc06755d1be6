#pragma once
// A one-line label that shows a text too long for it shortened with "…" at its end, and the
// whole text as its tooltip. text() is always the whole text.

#include <QLabel>

namespace zarvel {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // What the label shows at its present width.
    [[nodiscard]] QString ShownText() const;
    // The width the whole text needs.
    [[nodiscard]] int FullTextWidth() const;
    // Call after a change of the text or the width: the tooltip follows.
    void UpdateToolTip();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace zarvel
