#include "ShortDate.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ParseCase {
    const char* text;
    bool valid;
    QDate expected;
};

// Names the case in test output.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.text; }

class BrazilianShortDate : public ::testing::TestWithParam<ParseCase> {};

TEST_P(BrazilianShortDate, ParsesStrictly) {
    const auto f = ShortDateFormat::fromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const ParseCase c = GetParam();
    const auto parsed = f.parse(QString::fromLatin1(c.text));
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(*parsed, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BrazilianShortDate,
                         ::testing::Values(ParseCase{"28/02/2010", true, QDate(2010, 2, 28)},
                                           ParseCase{"29/02/2012", true, QDate(2012, 2, 29)},
                                           ParseCase{"31/02/2010", false, {}},
                                           ParseCase{"12/  /    ", false, {}},
                                           ParseCase{"  /  /    ", false, {}},
                                           ParseCase{"01/13/2010", false, {}},
                                           ParseCase{"1a/02/2010", false, {}}));

TEST(ShortDateFormat, LocaleOrderAndEmptyText) {
    const auto br = ShortDateFormat::fromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(br.order, ShortDateFormat::Order::DMY);
    EXPECT_TRUE(br.fourDigitYear);
    EXPECT_EQ(br.emptyText(), QStringLiteral("  /  /    "));
    const auto c = ShortDateFormat::fromLocale(QLocale::c());
    EXPECT_EQ(c.emptyText(), QStringLiteral("  /  /    "));
    EXPECT_EQ(c.format(QDate(2010, 2, 1)), QStringLiteral("01/02/2010"));
}

} // namespace
