#pragma once
// Dialog units: the window's layout is given in units of the dialog font, so that it scales
// with the desktop's font. One horizontal unit is a quarter of the font's average character
// width, one vertical unit an eighth of its character height.

#include <QFont>
#include <QRect>

namespace zarvel {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    [[nodiscard]] int X(int units) const;
    [[nodiscard]] int Y(int units) const;
    [[nodiscard]] QRect Rect(int x, int y, int width, int height) const;

    [[nodiscard]] int AverageCharWidth() const { return m_averageCharWidth; }
    [[nodiscard]] int CharHeight() const { return m_charHeight; }

private:
    int m_averageCharWidth;
    int m_charHeight;
};

}  // namespace zarvel
