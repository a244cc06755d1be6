#include "app/dialog_units.h"

#include <QFontMetrics>

namespace zarvel {

namespace {

// Multiplies and divides with rounding to the nearest integer, half away from zero.
int MulDivRounded(int value, int multiplier, int divisor)
{
    const long long product = static_cast<long long>(value) * multiplier;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded to the nearest pixel.
    const int alphabetWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_averageCharWidth = (alphabetWidth / 26 + 1) / 2;
    m_charHeight = metrics.height();
}

int DialogUnits::X(int units) const
{
    return MulDivRounded(units, m_averageCharWidth, 4);
}

int DialogUnits::Y(int units) const
{
    return MulDivRounded(units, m_charHeight, 8);
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const
{
    return QRect(X(x), Y(y), X(width), Y(height));
}

}  // namespace zarvel
