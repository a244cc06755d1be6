// Draws the application icon at the sizes the desktop asks for and writes them as PNG files:
//   draw_icon OUTPUT_FOLDER
// The icon is a blue rounded square holding a white globe with a green check mark badge: a
// link (the globe) that was checked (the mark). The PNGs in app/icons are this tool's output.

#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QImage DrawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    // The tile.
    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0.0, QColor(0x2f, 0x86, 0xeb));
    tile.setColorAt(1.0, QColor(0x0d, 0x4f, 0xb0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // The globe: an outline, the equator, two parallels and the meridians.
    const QPointF centre(118, 116);
    const double radius = 78;
    QPen globePen(Qt::white, 12);
    globePen.setCapStyle(Qt::RoundCap);
    painter.setPen(globePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
    globePen.setWidthF(9);
    painter.setPen(globePen);
    painter.drawEllipse(centre, radius * 0.42, radius);
    painter.drawLine(QPointF(centre.x(), centre.y() - radius), QPointF(centre.x(), centre.y() + radius));
    painter.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
    const double parallelHalfWidth = radius * 0.866;
    painter.drawLine(QPointF(centre.x() - parallelHalfWidth, centre.y() - radius / 2),
                     QPointF(centre.x() + parallelHalfWidth, centre.y() - radius / 2));
    painter.drawLine(QPointF(centre.x() - parallelHalfWidth, centre.y() + radius / 2),
                     QPointF(centre.x() + parallelHalfWidth, centre.y() + radius / 2));

    // The badge with its check mark.
    const QPointF badge(184, 184);
    painter.setPen(QPen(Qt::white, 10));
    painter.setBrush(QColor(0x22, 0xb5, 0x4b));
    painter.drawEllipse(badge, 50, 50);
    QPainterPath mark;
    mark.moveTo(badge + QPointF(-24, 2));
    mark.lineTo(badge + QPointF(-7, 19));
    mark.lineTo(badge + QPointF(25, -16));
    QPen markPen(Qt::white, 15);
    markPen.setCapStyle(Qt::RoundCap);
    markPen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(markPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(mark);
    return image;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Drawing needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_icon OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString path = folder.filePath(QStringLiteral("zarvel-%1.png").arg(size));
        if (!DrawIcon(size).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
