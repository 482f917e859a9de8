#pragma once

#include <QLabel>
#include <QRawFont>

// A one-line status caption that changes once per copied row and is repainted at once each time.
//
// A plain QLabel is too slow for that: every new text lays the whole window out again (its size hints follow
// the text) and is shaped anew through QTextLayout when painted. This label's size hints are fixed, so the
// layout gives it the width it is given either way, and it draws its text as a run of glyphs looked up
// directly in the font, centred, without shaping. Texts of this program need no shaping (Latin letters,
// digits, precomposed accents); a text with a character the font lacks is painted by QLabel as usual.
class StatusLabel : public QLabel {
public:
    explicit StatusLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool paintGlyphs();

    QRawFont rawFont_;
    bool rawFontValid_ = false;
};
