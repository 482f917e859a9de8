/*
 * Draws every picture of the window with QPainter at run time: the title banner, the logo, the
 * flame badge and three 24-pixel toolbar icons. Each function makes its own pixmap and painter and
 * returns a finished pixmap or QIcon, so the functions share no state beyond the two colours. The
 * logo and the flame are drawn on a fixed grid of 70 and 50 units, scaled to the side asked for.
 * All pictures but the banner start from a transparent pixmap; the banner needs none, because its
 * gradient covers its whole area.
 */
#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace artwork {
namespace {

// Navy is the banner's bottom rule; steel is the wave fill and the flame badge's outline.
const QColor kNavy(0, 0, 128);
const QColor kSteel(70, 110, 170);

// A new QPixmap's contents are undefined, so the transparent fill keeps anything outside the drawn
// shapes see-through.
QPixmap blank(QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    return pm;
}

} // namespace

QPixmap banner(QSize size) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();

    QLinearGradient g(0, 0, w, 0);
    // White behind the title labels (x 72 to 445 of 526), so their white ground blends in.
    g.setColorAt(0.0, QColor(168, 196, 232));
    g.setColorAt(0.09, QColor(214, 228, 246));
    // At the 526-pixel width the window asks for, the white stops 0.135 and 0.845 fall at x ≈ 71
    // and x ≈ 444.
    g.setColorAt(0.135, Qt::white);
    g.setColorAt(0.845, Qt::white);
    g.setColorAt(0.91, QColor(214, 228, 246));
    g.setColorAt(1.0, QColor(168, 196, 232));
    p.fillRect(QRectF(0, 0, w, h), g);

    // Two soft waves along the bottom edge.
    for (int i = 0; i < 2; ++i) {
        QPainterPath wave;
        // The second wave's baseline lies 5 pixels below the first; with h = 71 the bases are 61
        // and 66, and each swings 3 pixels either way.
        const qreal base = h - 10 + i * 5;
        wave.moveTo(0, base);
        // The curve takes a point every 4 pixels. Since x/w runs from 0 to 1, each wave spans 1.5
        // sine periods across the width, and "+ i" shifts the second wave by one radian so the two
        // curves do not coincide.
        for (int x = 0; x <= int(w); x += 4)
            wave.lineTo(x, base + 3 * std::sin(x / w * 2 * M_PI * 1.5 + i));
        // Closing the path through both bottom corners fills the area under the curve.
        wave.lineTo(w, h);
        wave.lineTo(0, h);
        wave.closeSubpath();
        QColor c = kSteel;
        c.setAlpha(i == 0 ? 40 : 70);
        p.fillPath(wave, c);
    }
    p.setPen(QPen(kNavy, 1));
    // At y = h - 0.5, a 1-pixel pen lies on the last pixel row instead of being spread over two
    // rows by antialiasing.
    p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    return pm;
}

QPixmap logo(int side) {
    QPixmap pm = blank(QSize(side, side));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // logo(70) draws at 1:1 and logo(35) at half size; all coordinates below are in 70-unit space.
    p.scale(side / 70.0, side / 70.0);

    // The drum: body, two bands, top ellipse.
    const QRectF body(10, 14, 38, 44);
    QLinearGradient metal(body.left(), 0, body.right(), 0);
    metal.setColorAt(0.0, QColor(40, 70, 140));
    metal.setColorAt(0.45, QColor(110, 150, 215));
    metal.setColorAt(1.0, QColor(30, 55, 115));
    QPainterPath drum;
    drum.moveTo(body.left(), body.top() + 6);
    drum.lineTo(body.left(), body.bottom() - 6);
    // The sweep starts at 9 o'clock and turns 180 degrees through the bottom, giving the rounded
    // base; the path's flat top at top + 6 is later hidden by the top ellipse.
    drum.arcTo(QRectF(body.left(), body.bottom() - 12, body.width(), 12), 180, 180);
    drum.lineTo(body.right(), body.top() + 6);
    drum.closeSubpath();
    p.setPen(QPen(QColor(20, 35, 80), 1.2));
    p.setBrush(metal);
    p.drawPath(drum);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 220, 250, 160), 1.2));
    // drawArc takes angles in sixteenths of a degree; each band is a lower half-ellipse that
    // echoes the base curve.
    for (qreal y : {body.top() + 20.0, body.top() + 33.0})
        p.drawArc(QRectF(body.left(), y - 6, body.width(), 12), 180 * 16, 180 * 16);
    p.setPen(QPen(QColor(20, 35, 80), 1.2));
    p.setBrush(QColor(170, 200, 240));
    // The ellipse is drawn last and centred on top + 6, so it covers the flat top edge of the drum
    // path.
    p.drawEllipse(QRectF(body.left(), body.top(), body.width(), 12));

    // The arrow, sweeping out of the drum to the right.
    QPainterPath arrow;
    // The outline runs out along the upper curve, around the head (tip at x = 66, inside the 70
    // grid) and back along the lower curve.
    arrow.moveTo(30, 40);
    arrow.cubicTo(40, 30, 50, 30, 56, 33);
    arrow.lineTo(54, 27);
    arrow.lineTo(66, 37);
    arrow.lineTo(52, 44);
    arrow.lineTo(55, 38);
    arrow.cubicTo(48, 36, 40, 38, 34, 46);
    arrow.closeSubpath();
    QLinearGradient warm(30, 0, 66, 0);
    warm.setColorAt(0, QColor(255, 190, 60));
    warm.setColorAt(1, QColor(230, 90, 20));
    p.setPen(QPen(QColor(150, 55, 10), 1));
    p.setBrush(warm);
    p.drawPath(arrow);
    return pm;
}

QPixmap flame(int side) {
    QPixmap pm = blank(QSize(side, side));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 50.0, side / 50.0);

    QRadialGradient badge(25, 22, 26);
    badge.setColorAt(0, Qt::white);
    badge.setColorAt(1, QColor(205, 222, 245));
    p.setPen(QPen(kSteel, 1.5));
    p.setBrush(badge);
    // A 47-unit circle at 1.5 keeps the 1.5-wide pen inside the 50-unit grid.
    p.drawEllipse(QRectF(1.5, 1.5, 47, 47));

    // The shape is anchored at the base point (25, 41), and every offset is multiplied by scale,
    // so a smaller tongue shrinks towards that point; the gradient runs from its tip at by - 33 *
    // scale down to the base.
    auto tongue = [&](qreal scale, const QColor& top, const QColor& bottom) {
        QPainterPath f;
        const qreal cx = 25, by = 41;
        f.moveTo(cx, by);
        f.cubicTo(cx - 13 * scale, by, cx - 14 * scale, by - 14 * scale, cx - 6 * scale, by - 22 * scale);
        f.cubicTo(cx - 5 * scale, by - 16 * scale, cx - 2 * scale, by - 15 * scale, cx - 1 * scale,
                  by - 17 * scale);
        f.cubicTo(cx - 4 * scale, by - 24 * scale, cx + 1 * scale, by - 31 * scale, cx + 5 * scale,
                  by - 33 * scale);
        f.cubicTo(cx + 3 * scale, by - 25 * scale, cx + 14 * scale, by - 20 * scale, cx + 12 * scale,
                  by - 9 * scale);
        f.cubicTo(cx + 11 * scale, by - 3 * scale, cx + 6 * scale, by, cx, by);
        QLinearGradient g(0, by - 33 * scale, 0, by);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(f);
    };
    tongue(1.0, QColor(240, 120, 20), QColor(200, 30, 20));
    // The inner tongue is drawn second, over the outer one; its tip is at 41 - 33 * 0.55 ≈ 22.9.
    tongue(0.55, QColor(255, 230, 90), QColor(255, 150, 30));
    return pm;
}

QIcon startIcon() {
    QPixmap pm = blank(QSize(24, 24));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 2, 0, 22);
    g.setColorAt(0, QColor(90, 190, 90));
    g.setColorAt(1, QColor(30, 120, 40));
    p.setPen(QPen(QColor(20, 80, 25), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(9, 6.5), QPointF(18, 12), QPointF(9, 17.5)}));
    return QIcon(pm);
}

QIcon clearIcon() {
    QPixmap pm = blank(QSize(24, 24));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // An eraser lying at an angle, with a stroke it has just wiped.
    p.setPen(QPen(QColor(150, 160, 175), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 21), QPointF(20, 21));
    // The line above is drawn before the transform, so it stays level; the two rounded rectangles
    // are drawn in a frame turned 40 degrees about (12, 11).
    p.translate(12, 11);
    p.rotate(-40);
    p.setPen(QPen(QColor(60, 60, 80), 1));
    p.setBrush(QColor(235, 110, 130));
    p.drawRoundedRect(QRectF(-2, -5, 11, 10), 2, 2);
    p.setBrush(QColor(90, 130, 200));
    p.drawRoundedRect(QRectF(-10, -5, 9, 10), 2, 2);
    return QIcon(pm);
}

QIcon exitIcon() {
    QPixmap pm = blank(QSize(24, 24));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A door standing open, with an arrow leaving through it.
    p.setPen(QPen(QColor(90, 60, 30), 1));
    p.setBrush(QColor(180, 130, 80));
    p.drawRect(QRectF(3.5, 2.5, 11, 19));
    p.setBrush(QColor(120, 80, 40));
    // The darker leaf overlaps the left side of the frame, so the door looks swung open.
    p.drawPolygon(QPolygonF({QPointF(3.5, 2.5), QPointF(9.5, 4.5), QPointF(9.5, 23.0), QPointF(3.5, 21.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 30));
    p.drawPolygon(QPolygonF({QPointF(12, 10), QPointF(17, 10), QPointF(17, 7), QPointF(22.5, 12),
                             QPointF(17, 17), QPointF(17, 14), QPointF(12, 14)}));
    return QIcon(pm);
}

} // namespace artwork
