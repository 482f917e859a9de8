#include "StatusLabel.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPainter>

StatusLabel::StatusLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    // The label paints its whole rectangle itself, so what lies beneath it is not painted again per row.
    setAutoFillBackground(true);
}

QSize StatusLabel::sizeHint() const {
    return {0, 0};
}

QSize StatusLabel::minimumSizeHint() const {
    return {0, 0};
}

void StatusLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        rawFontValid_ = false;
    QLabel::changeEvent(event);
}

void StatusLabel::paintEvent(QPaintEvent* event) {
    if (!paintGlyphs())
        QLabel::paintEvent(event);
}

bool StatusLabel::paintGlyphs() {
    if (alignment() != Qt::AlignCenter || wordWrap())
        return false;
    if (!rawFontValid_) {
        rawFont_ = QRawFont::fromFont(font());
        rawFontValid_ = true;
    }
    if (!rawFont_.isValid())
        return false;

    const QString caption = text();
    const QList<quint32> glyphs = rawFont_.glyphIndexesForString(caption);
    if (glyphs.size() != caption.size() || glyphs.contains(0u))
        return false;
    const QList<QPointF> advances = rawFont_.advancesForGlyphIndexes(glyphs);

    QList<QPointF> positions;
    positions.reserve(advances.size());
    qreal x = 0;
    for (const QPointF& a : advances) {
        positions.append(QPointF(x, 0));
        x += a.x();
    }

    const QRect box = contentsRect();
    const qreal ascent = rawFont_.ascent(), descent = rawFont_.descent();
    const QPointF origin(box.left() + (box.width() - x) / 2,
                         box.top() + (box.height() - (ascent + descent)) / 2 + ascent);

    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);

    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.drawGlyphRun(origin, run);
    return true;
}
