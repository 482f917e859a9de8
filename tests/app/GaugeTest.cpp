/*
 * Tests Gauge's clamping of progress into its range, the truncated percentage text, its refusal of
 * a maximum below the minimum, and its painting. GaugePercent sets the maximum first, then the
 * progress, and reads back both, so each case also checks that progress is clamped against the new
 * maximum. The other tests use a default-built Gauge, whose maximum of 100 and progress set
 * beforehand show what a refused or lowered maximum leaves behind.
 */
#include "Gauge.h"
#include "Failure.h"

#include <QImage>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// `expectedProgress` is the value after clamping into [minimum, maximum]; `text` is the percentage
// truncated, not rounded.
struct PercentCase {
    const char* name;
    int max;
    int progress;
    int expectedProgress;
    const char* text;
};

// Names the case in test output.
void PrintTo(const PercentCase& c, std::ostream* os) {
    *os << c.name;
}

class GaugePercent : public ::testing::TestWithParam<PercentCase> {};

TEST_P(GaugePercent, ClampsAndTruncates) {
    const PercentCase c = GetParam();
    Gauge g;
    g.setMaxValue(c.max);
    g.setProgress(c.progress);
    EXPECT_EQ(g.progress(), c.expectedProgress);
    // Worked values: 2 of 3 is 66.67, shown as "66%"; 1 of 250 is 0.4, shown as "0%"; HugeRange
    // needs the product with 100 not to overflow a 32-bit int; MaxEqualsMin clamps 7 to 0 and must
    // give "0%" without dividing by a zero span.
    EXPECT_EQ(g.percentText(), QLatin1String(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GaugePercent,
    ::testing::Values(PercentCase{"Half", 100, 50, 50, "50%"}, PercentCase{"OneThird", 3, 1, 1, "33%"},
                      PercentCase{"TwoThirds", 3, 2, 2, "66%"}, PercentCase{"FirstOf250", 250, 1, 1, "0%"},
                      PercentCase{"LastOf250", 250, 250, 250, "100%"},
                      PercentCase{"Over", 100, 150, 100, "100%"}, PercentCase{"Under", 100, -5, 0, "0%"},
                      PercentCase{"MaxEqualsMin", 0, 7, 0, "0%"},
                      PercentCase{"HugeRange", 2147483647, 2147483646, 2147483646, "99%"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A refused maximum must change nothing: the default maximum of 100 and the earlier progress of 40
// both survive. The failure's text is read through failureText.
TEST(Gauge, MaximumBelowMinimumIsRefused) {
    Gauge g;
    g.setProgress(40);
    try {
        g.setMaxValue(-1);
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_EQ(failureText(e), QStringLiteral("Valor deve estar entre 1 e 2147483647"));
    }
    EXPECT_EQ(g.maxValue(), 100);
    EXPECT_EQ(g.progress(), 40);
    // A maximum equal to the default minimum of 0 is accepted.
    EXPECT_NO_THROW(g.setMaxValue(0)); // equal to the minimum is fine
}

TEST(Gauge, LoweringTheMaximumPullsTheProgressDown) {
    Gauge g;
    g.setProgress(80);
    g.setMaxValue(30);
    EXPECT_EQ(g.progress(), 30);
    EXPECT_EQ(g.percentText(), QStringLiteral("100%"));
    // 30 plus the int maximum would overflow; the gauge must stay clamped at its maximum of 30.
    g.addProgress(2147483647); // no overflow
    EXPECT_EQ(g.progress(), 30);
}

// The bar is navy on white, and the percentage is drawn in the inverse of what lies beneath: light over
// the fill, dark over the empty part.
TEST(Gauge, DrawsThePercentageInvertedOverTheBar) {
    Gauge g;
    // A fixed font and size keep the glyphs, and so the pixel counts, stable between runs.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    f.setBold(true);
    g.setFont(f);
    g.resize(200, 17);
    g.setMaxValue(1000);
    g.setProgress(500); // "50%": the text straddles the edge of the fill
    const QImage img = g.grab().toImage();
    // Light is navy with every channel inverted (255-0, 255-0, 255-128).
    const QColor navy(0, 0, 128), light(255, 255, 127);
    EXPECT_EQ(img.pixelColor(2, 2), navy);
    EXPECT_EQ(img.pixelColor(197, 2), QColor(Qt::white));
    int lightOnFill = 0, darkOnEmpty = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // With 500 of 1000 on a 200-pixel bar, columns below 100 lie over the fill. Only there
            // is the light text colour counted, while to the right any dark pixel counts as text
            // over white.
            if (x < 100) {
                if (c == light)
                    ++lightOnFill;
            } else if (c.lightness() < 60) {
                ++darkOnEmpty;
            }
        }
    // More than 5 pixels of each kind shows the text really crosses both parts; the margin
    // tolerates antialiased edges.
    EXPECT_GT(lightOnFill, 5);
    EXPECT_GT(darkOnEmpty, 5);
}

} // namespace
