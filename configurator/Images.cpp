/*
 * Paints every icon at run time onto a transparent 32 by 32 pixmap, so the program ships no image
 * files. LightIcon draws a shaded disc in the colour that LightColor looks up for the light.
 * PictureIcon draws each ribbon picture from a few shared parts: the white Page, the round Badge
 * with a white symbol in the lower right, and the block Arrow. All coordinates are in the pixmap's
 * 32-pixel grid.
 */
#include "configurator/Images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <functional>

namespace qv {

namespace {

constexpr int kSize = 32;

// Each caller gets its own pixmap, cleared to transparent so only the painted shapes show, with
// antialiasing on before `paint` draws.
QPixmap Painted(const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return pixmap;
}

QColor LightColor(Light light) {
    // Indexed by the Light's numeric value, so entry i is the colour of the Light whose value is
    // i; the table's order must follow the enum's.
    constexpr std::array<QRgb, 3> kColors = {0xff2fb34a, 0xffd93a2b, 0xfff2c318};
    return QColor::fromRgb(kColors[static_cast<std::size_t>(light)]);
}

void Page(QPainter& p, const QColor& edge) {
    p.setPen(QPen(edge, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 4, 16, 22));
}

// The disc spans 15 to 30 on both axes, so its centre is (22.5, 22.5), where the plus and cross
// symbols meet. The white round-capped pen is set before `symbol` runs, so a symbol only has to
// draw its lines.
void Badge(QPainter& p, const QColor& color, const std::function<void(QPainter&)>& symbol) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(15, 15, 15, 15));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    symbol(p);
}

// The head's tip is at y 6 for up or y 26 for down, its base runs from x 6 to 26 at y 16, and the
// shaft, x 12 to 20, runs from the base to the opposite edge.
void Arrow(QPainter& p, bool up) {
    QPainterPath path;
    const double tip = up ? 6 : 26;
    const double base = up ? 16 : 16;
    path.moveTo(16, tip);
    path.lineTo(6, base);
    path.lineTo(12, base);
    path.lineTo(12, up ? 26 : 6);
    path.lineTo(20, up ? 26 : 6);
    path.lineTo(20, base);
    path.lineTo(26, base);
    path.closeSubpath();
    p.setPen(QPen(QColor(0x2a, 0x5d, 0x9f), 1.2));
    p.setBrush(QColor(0x5b, 0x8f, 0xd4));
    p.drawPath(path);
}

} // namespace

QIcon LightIcon(Light light) {
    return QIcon(Painted([light](QPainter& p) {
        const QColor color = LightColor(light);
        // The gradient's centre (13, 12) sits up and to the left of the disc's centre (16, 16), so
        // the lighter colour gives the disc a highlight there.
        QRadialGradient glow(QPointF(13, 12), 14);
        glow.setColorAt(0, color.lighter(170));
        glow.setColorAt(1, color);
        p.setPen(QPen(color.darker(160), 1.5));
        p.setBrush(glow);
        p.drawEllipse(QRectF(4, 4, 24, 24));
    }));
}

QIcon PictureIcon(Picture picture) {
    const QColor blue(0x2a, 0x5d, 0x9f);
    const QColor green(0x2f, 0xa0, 0x48);
    const QColor red(0xc8, 0x3a, 0x2e);
    return QIcon(Painted([&](QPainter& p) {
        switch (picture) {
        case Picture::New:
            Page(p, blue);
            Badge(p, green, [](QPainter& q) {
                q.drawLine(QPointF(22.5, 18), QPointF(22.5, 27));
                q.drawLine(QPointF(18, 22.5), QPointF(27, 22.5));
            });
            break;
        case Picture::Rename:
            Page(p, blue);
            p.setPen(QPen(QColor(0xb0, 0x7a, 0x1c), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(14, 24), QPointF(27, 11));
            break;
        case Picture::Copy:
            p.setPen(QPen(blue, 1.5));
            p.setBrush(QColor(0xe8, 0xef, 0xf9));
            p.drawRect(QRectF(5, 3, 15, 19));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(12, 9, 15, 19));
            break;
        // Delete and Remove share one picture: the page with a red badge holding a cross.
        case Picture::Delete:
        case Picture::Remove:
            Page(p, blue);
            Badge(p, red, [](QPainter& q) {
                q.drawLine(QPointF(19, 19), QPointF(26, 26));
                q.drawLine(QPointF(26, 19), QPointF(19, 26));
            });
            break;
        case Picture::Save:
            p.setPen(QPen(blue, 1.5));
            p.setBrush(QColor(0x5b, 0x8f, 0xd4));
            p.drawRoundedRect(QRectF(5, 5, 22, 22), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(10, 5, 12, 8));
            p.drawRect(QRectF(9, 18, 14, 9));
            break;
        case Picture::Help:
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawEllipse(QRectF(4, 4, 24, 24));
            p.setPen(Qt::white);
            p.setFont(QFont(QStringLiteral("Sans"), 14, QFont::Bold));
            p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
            break;
        // Add draws the same page and green plus badge as New.
        case Picture::Add:
            Page(p, blue);
            Badge(p, green, [](QPainter& q) {
                q.drawLine(QPointF(22.5, 18), QPointF(22.5, 27));
                q.drawLine(QPointF(18, 22.5), QPointF(27, 22.5));
            });
            break;
        case Picture::Test:
            Page(p, blue);
            Badge(p, green, [](QPainter& q) {
                q.drawLine(QPointF(18.5, 22.5), QPointF(21.5, 25.5));
                q.drawLine(QPointF(21.5, 25.5), QPointF(26.5, 19));
            });
            break;
        case Picture::Up:
        case Picture::Down:
            Arrow(p, picture == Picture::Up);
            break;
        }
    }));
}

} // namespace qv
