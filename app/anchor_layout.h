#pragma once
// Keeps child widgets anchored while their window is resized. Each anchor is a pair of
// percentages of the window's growth in width and height: a widget with one anchor keeps its
// size and moves with that anchor; a widget with two has its top-left corner moved by the
// first and its bottom-right corner by the second.

#include <optional>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace zarvel {

struct Anchor {
    int xPercent;
    int yPercent;
};

inline constexpr Anchor kAnchorTopLeft{0, 0};
inline constexpr Anchor kAnchorTopRight{100, 0};
inline constexpr Anchor kAnchorBottomLeft{0, 100};
inline constexpr Anchor kAnchorBottomRight{100, 100};

class AnchorLayout {
public:
    // The size the widgets' current geometries belong to.
    void SetBaseSize(QSize size) { m_baseSize = size; }
    // Records the widget's current geometry as its place at the base size.
    void Add(QWidget* widget, Anchor topLeft, std::optional<Anchor> bottomRight = std::nullopt);
    // Places every widget for a window of this size.
    void Apply(QSize size) const;
    // Where the widget belongs in a window of this size (its present geometry when it was
    // not added).
    [[nodiscard]] QRect PlaceOf(const QWidget* widget, QSize size) const;

private:
    struct Entry {
        QPointer<QWidget> widget;
        QRect base;
        Anchor topLeft;
        std::optional<Anchor> bottomRight;
    };
    [[nodiscard]] QRect Place(const Entry& entry, QSize size) const;

    QSize m_baseSize;
    std::vector<Entry> m_entries;
};

}  // namespace zarvel
