/*
 * Keeps a progress value within the gauge's range and paints it as a filled bar with its
 * percentage centred on top. The setters clamp their input and call update() only when something
 * visible changes. fillWidth and percent scale progress − min against max − min in 64-bit
 * arithmetic. paintEvent draws the text twice, each time clipped to one part of the bar and in the
 * colour opposite to that part.
 */
#include "Gauge.h"

#include "Failure.h"

#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

// Each channel is mirrored and alpha stays opaque, e.g. the default fill (0, 0, 128) gives (255,
// 255, 127).
QColor inverted(const QColor& c) {
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
}

} // namespace

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
    // paintEvent covers every pixel of rect() with the two parts of the bar, so Qt need not erase
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Gauge::setMaxValue(int value) {
    if (value == max_)
        return;
    if (value < min_)
        throw Failure(QStringLiteral("Valor deve estar entre %1 e %2").arg(qint64(min_) + 1).arg(INT_MAX));
    max_ = value;
    // Keeps progress_ within [min_, max_] when the maximum shrinks.
    if (progress_ > max_)
        progress_ = max_;
    update();
}

void Gauge::setProgress(int value) {
    const int clamped = std::clamp(value, min_, max_);
    if (clamped == progress_)
        return;
    // A copy steps the gauge once per row; most steps move neither the fill by a pixel nor the percentage,
    // and those need no repaint.
    const int fillBefore = fillWidth(), percentBefore = percent();
    progress_ = clamped;
    if (fillWidth() != fillBefore || percent() != percentBefore)
        update();
}

int Gauge::fillWidth() const {
    // With width 100, range 0..3 and progress 1 this gives 100 / 3 = 33 px; the product is 64-bit
    // because width times range can pass INT_MAX.
    return max_ == min_ ? 0 : int((qint64(progress_) - min_) * width() / (qint64(max_) - min_));
}

void Gauge::addProgress(int delta) {
    // The sum is taken in qint64, so progress INT_MAX − 1 plus 5 clamps to max_ instead of
    // wrapping.
    setProgress(int(std::clamp<qint64>(qint64(progress_) + delta, min_, max_)));
}

int Gauge::percent() const {
    if (max_ == min_)
        return 0;
    // Truncates, e.g. progress 2 of range 0..3 gives 66.
    return int((qint64(progress_) - min_) * 100 / (qint64(max_) - min_));
}

QString Gauge::percentText() const {
    return QString::asprintf("%d%%", percent());
}

void Gauge::setColors(const QColor& fill, const QColor& background) {
    fill_ = fill;
    background_ = background;
    update();
}

void Gauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect all = rect();
    const int fill = fillWidth();
    const QRect filled(all.left(), all.top(), fill, all.height());
    // The two parts split the rectangle at the fill edge with no overlap, so the two text passes
    // below never draw the same pixel.
    const QRect empty(all.left() + fill, all.top(), all.width() - fill, all.height());
    p.fillRect(empty, background_);
    p.fillRect(filled, fill_);

    // The text in the inverse of whatever lies beneath it, part by part.
    const QString text = percentText();
    p.setFont(font());
    p.setClipRect(empty);
    p.setPen(inverted(background_));
    p.drawText(all, Qt::AlignCenter, text);
    p.setClipRect(filled);
    p.setPen(inverted(fill_));
    p.drawText(all, Qt::AlignCenter, text);
}
