/*
 * Draws each icon as two pixmaps, its own colour and grey, so the disabled look is not left to
 * Qt's style.
 */
#include "glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
QPixmap Draw(const QColor& color, bool check) {
    QPixmap pix(18, 18);
    // A new pixmap's pixels are undefined until filled.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, check ? 3.0 : 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (check) {
        QPainterPath path;
        path.moveTo(3, 9.5);
        path.lineTo(7.5, 14);
        path.lineTo(15, 4);
        p.drawPath(path);
    } else {
        // With half the pen's 2.5 added, the ring spans 1.25 to 16.75, inside the 18 pixels.
        p.drawEllipse(QRectF(2.5, 2.5, 13, 13));
        p.drawLine(QPointF(5, 13), QPointF(13, 5));
    }
    return pix;
}

QIcon Glyph(const QColor& color, bool check) {
    QIcon icon;
    icon.addPixmap(Draw(color, check), QIcon::Normal);
    icon.addPixmap(Draw(QColor(128, 128, 128), check), QIcon::Disabled);
    return icon;
}
}  // namespace

QIcon YesGlyph() {
    return Glyph(QColor(0, 128, 0), true);
}
QIcon NoGlyph() {
    return Glyph(QColor(200, 0, 0), false);
}
