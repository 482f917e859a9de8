/*
 * Paints a centred, unwrapped one-line label from glyphs looked up directly in a QRawFont, and
 * keeps the drawn line in an image. Whenever that path cannot be used, QLabel paints instead.
 * paintEvent calls paintGlyphs, which uses layOut to turn the text into cells and compares them
 * with the cells last drawn. It then has drawSpan redraw only the changed columns, or the whole
 * image when size, colours or layout differ, and copies the image to the widget. changeEvent drops
 * the raw font and image when the font changes, so the next paint rebuilds both.
 */
#include "StatusLabel.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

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
    if (event->type() == QEvent::FontChange) {
        // An empty line_ fails the size check in paintGlyphs, so the next glyph paint rebuilds the
        // image with the new font.
        rawFontValid_ = false;
        line_ = QImage();
    }
    QLabel::changeEvent(event);
}

void StatusLabel::paintEvent(QPaintEvent* event) {
    if (!paintGlyphs()) {
        // Dropping the image makes the next successful glyph paint redraw it whole.
        line_ = QImage();
        QLabel::paintEvent(event);
    }
}

bool StatusLabel::layOut(const QString& text, int lineWidth, std::vector<Cell>& cells) {
    const QList<quint32> glyphs = rawFont_.glyphIndexesForString(text);
    // One glyph per UTF-16 unit is required; glyph 0 is the font's missing glyph, so such text
    // falls back to QLabel.
    if (glyphs.size() != text.size() || glyphs.contains(0u))
        return false;
    const QList<QPointF> advances = rawFont_.advancesForGlyphIndexes(glyphs);
    qreal width = 0;
    for (const QPointF& a : advances)
        width += a.x();
    qreal x = (lineWidth - width) / 2;
    cells.clear();
    cells.reserve(size_t(glyphs.size()));
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        cells.push_back({glyphs[i], x, advances[i].x()});
        x += advances[i].x();
    }
    return true;
}

void StatusLabel::drawSpan(const std::vector<Cell>& cells, qreal from, qreal to) {
    const QSizeF size = line_.deviceIndependentSize();
    const qreal baseline =
        std::round((size.height() - (rawFont_.ascent() + rawFont_.descent())) / 2 + rawFont_.ascent());
    // How far a glyph's ink may stray from its cell: side bearings, italics, a hinted pixel. Glyphs within
    // that reach of the span are drawn, clipped to it, so its pixels come out as a drawing of the whole line.
    const qreal reach = rawFont_.pixelSize() / 2 + 1;
    const QRect span(QPoint(int(std::floor(from - reach)), 0),
                     QPoint(int(std::ceil(to + reach)), int(size.height())));

    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (const Cell& c : cells) {
        if (c.x + c.advance + reach > span.left() && c.x - reach < span.right() + 1) {
            glyphs.append(c.glyph);
            positions.append(QPointF(c.x, baseline));
        }
    }
    QPainter p(&line_);
    p.setClipRect(span);
    // The background is painted first across the clipped span, erasing the old glyphs there.
    p.fillRect(span, QColor::fromRgba(lineBackground_));
    if (glyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(rawFont_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    p.setPen(QColor::fromRgba(lineForeground_));
    p.drawGlyphRun(QPointF(0, 0), run);
}

bool StatusLabel::paintGlyphs() {
    // Other alignments and wrapping need QLabel's own layout.
    if (alignment() != Qt::AlignCenter || wordWrap())
        return false;
    if (!rawFontValid_) {
        rawFont_ = QRawFont::fromFont(font());
        rawFontValid_ = true;
    }
    if (!rawFont_.isValid())
        return false;

    const QRect box = contentsRect();
    std::vector<Cell> cells;
    if (box.isEmpty() || !layOut(text(), box.width(), cells))
        return false;

    const QRgb background = palette().color(backgroundRole()).rgba();
    const QRgb foreground =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()).rgba();
    const qreal ratio = devicePixelRatioF();
    // A change of device pixel ratio also rebuilds the image, so it stays sharp on a screen with
    // another scale.
    const bool newImage =
        line_.deviceIndependentSize() != QSizeF(box.size()) || line_.devicePixelRatio() != ratio;
    // From one row to the next mostly a few digits change while every glyph keeps its place: then only the
    // span of the changed cells is drawn again.
    bool redrawAll = newImage || background != lineBackground_ || foreground != lineForeground_ ||
                     cells.size() != cells_.size();
    qreal from = std::numeric_limits<qreal>::max(), to = std::numeric_limits<qreal>::lowest();
    for (size_t i = 0; !redrawAll && i < cells.size(); ++i) {
        if (cells[i] == cells_[i])
            continue;
        // A moved cell shifts every cell after it, so only a full redraw is right; a changed cell
        // count ("9" to "10") is caught above.
        redrawAll = cells[i].x != cells_[i].x;
        from = std::min(from, cells[i].x);
        // The wider of the old and new advance is used, so the span covers both the old ink and
        // the new.
        to = std::max(to, cells[i].x + std::max(cells[i].advance, cells_[i].advance));
    }
    if (redrawAll) {
        if (newImage) {
            line_ = QImage(box.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            line_.setDevicePixelRatio(ratio);
        }
        lineBackground_ = background;
        lineForeground_ = foreground;
        // From −width to 2·width covers the whole image, including glyphs that overhang either
        // edge.
        drawSpan(cells, -box.width(), 2 * box.width());
    } else if (from <= to) {
        drawSpan(cells, from, to);
    }
    cells_ = std::move(cells);

    QPainter p(this);
    // The image's pixels replace what is in the box rather than blending with it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(box.topLeft(), line_);
    return true;
}
