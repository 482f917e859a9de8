#include "StatusLabel.h"

#include <QFont>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

QFont statusFont() {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}

// A status line as the window sets it up.
std::unique_ptr<StatusLabel> makeLabel(const QString& text) {
    auto l = std::make_unique<StatusLabel>(text);
    l->setFont(statusFont());
    l->setAlignment(Qt::AlignCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    l->setPalette(p);
    l->resize(526, 14);
    return l;
}

QImage picture(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The label keeps the drawn line and draws again only the cells whose glyph changed; whatever the way from
// one caption to the next, the picture must be the one a fresh label draws for the last caption.
TEST(StatusLabel, RedrawnCellsGiveThePictureOfAFreshLabel) {
    const QStringList sequence = {
        QStringLiteral("Transferindo registro 1 de 47059 - Cobrança "),
        QStringLiteral("Transferindo registro 2 de 47059 - Cobrança "),
        QStringLiteral("Transferindo registro 9 de 47059 - Cobrança "),
        QStringLiteral("Transferindo registro 10 de 47059 - Cobrança "),
        QStringLiteral("Transferindo registro 11 de 47059 - Cobrança "),
        QStringLiteral("Transferindo registro 19999 de 47059 - Cobrança "),
        QStringLiteral("Transferindo registro 20000 de 47059 - Cobrança "),
        QStringLiteral("Transferindo registro 1 de 7 - Cliente ÁGUA VIVA LTDA"),
        QStringLiteral("Transferindo registro 2 de 7 - Cliente JOSÉ & FILHOS"),
        QStringLiteral("Transferindo registro 3 de 7 - Cliente "),
        QStringLiteral("Processo encerrado!"),
    };
    auto running = makeLabel(sequence.first());
    for (const QString& caption : sequence) {
        running->setText(caption);
        auto fresh = makeLabel(caption);
        EXPECT_EQ(picture(*running), picture(*fresh)) << qPrintable(caption);
    }
}

// What the fast path draws is the label's text: different captions give different pictures, and an empty
// caption leaves the plain background.
TEST(StatusLabel, DrawsItsText) {
    auto a = makeLabel(QStringLiteral("Transferindo registro 1 de 2 - Valores 01"));
    auto b = makeLabel(QStringLiteral("Transferindo registro 2 de 2 - Valores 01"));
    auto empty = makeLabel(QString());
    EXPECT_NE(picture(*a), picture(*b));
    const QImage blank = picture(*empty);
    EXPECT_EQ(blank.pixel(0, 0), blank.pixel(blank.width() / 2, blank.height() / 2));
    EXPECT_NE(picture(*a), blank);
}

// A character the font has no glyph for is left to QLabel, which finds a font that has it; the label then
// goes back to its own drawing for the next caption.
TEST(StatusLabel, CharactersOutsideTheFontFallBackToQLabel) {
    auto l = makeLabel(QStringLiteral("Transferindo registro 1 de 2 - \u4E2D\u6587"));
    const QImage withFallback = picture(*l);
    auto fresh = makeLabel(l->text());
    EXPECT_EQ(withFallback, picture(*fresh));
    l->setText(QStringLiteral("Transferindo registro 2 de 2 - Usuários "));
    auto after = makeLabel(l->text());
    EXPECT_EQ(picture(*l), picture(*after));
}

} // namespace
