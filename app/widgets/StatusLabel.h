#pragma once

#include <QImage>
#include <QLabel>
#include <QRawFont>

#include <vector>

// A one-line status caption that changes once per copied row and is repainted at once each time.
//
// A plain QLabel is too slow for that: every new text lays the whole window out again (its size hints follow
// the text) and is shaped anew through QTextLayout when painted. This label's size hints are fixed, so the
// layout gives it the width it is given either way, and it draws its text as a row of glyph cells looked up
// directly in the font, centred, without shaping. The drawn line is kept as an image: from one row to the
// next only a few digits change, and only their cells are drawn again. Texts of this program need no shaping
// (Latin letters, digits, precomposed accents); a text with a character the font lacks, or a label set up
// otherwise (not centred, word-wrapped), is painted by QLabel as usual.
class StatusLabel : public QLabel {
public:
    explicit StatusLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Cell {
        quint32 glyph;
        qreal x; // pen position in the line image
        qreal advance;
        bool operator==(const Cell&) const = default;
    };

    bool paintGlyphs();
    bool layOut(const QString& text, int lineWidth, std::vector<Cell>& cells);
    // Draws the columns [from, to) of the line again: background, then every glyph whose ink may reach them.
    void drawSpan(const std::vector<Cell>& cells, qreal from, qreal to);

    QRawFont rawFont_;
    bool rawFontValid_ = false;

    QImage line_;             // the contents rectangle as last drawn
    QRgb lineBackground_ = 0; // colours line_ was drawn with
    QRgb lineForeground_ = 0;
    std::vector<Cell> cells_; // what line_ shows
};
