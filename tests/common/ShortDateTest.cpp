/*
 * Checks ShortDateFormat from a locale: strict parsing of typed dates, formatting with four-digit
 * years, the blank placeholder text and the field order. Each parameterized suite builds a format
 * with fromLocale, then feeds it a case from its table; the PrintTo overloads give each case a
 * readable name in the output. The locale round trip writes a date with format and reads it back
 * with parse, so the two methods must agree.
 */
#include "ShortDate.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// When valid is false, expected is never compared, so those cases leave it default.
struct ParseCase {
    const char* text;
    bool valid;
    QDate expected;
};

// Names the case in test output.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.text;
}

class BrazilianShortDate : public ::testing::TestWithParam<ParseCase> {};

TEST_P(BrazilianShortDate, ParsesStrictly) {
    const auto f = ShortDateFormat::fromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const ParseCase c = GetParam();
    const auto parsed = f.parse(QString::fromLatin1(c.text));
    // ASSERT stops the case here, so the dereference below only runs when parse returned a value.
    ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(*parsed, c.expected);
    }
}

// Blanks inside a field are accepted: "1 /2 /1970" reads, in day-month-year order, as 1 February
// 1970.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrazilianShortDate,
    ::testing::Values(ParseCase{"28/02/2010", true, QDate(2010, 2, 28)},
                      ParseCase{"29/02/2012", true, QDate(2012, 2, 29)}, ParseCase{"31/02/2010", false, {}},
                      ParseCase{"12/  /    ", false, {}}, ParseCase{"  /  /    ", false, {}},
                      ParseCase{"01/13/2010", false, {}}, ParseCase{"1a/02/2010", false, {}},
                      // A year must be typed whole: two digits are refused, not
                      // placed in a century.
                      ParseCase{"01/01/70", false, {}}, ParseCase{"01/01/70  ", false, {}},
                      ParseCase{"31/12/099", false, {}}, ParseCase{"31/12/20999", false, {}},
                      ParseCase{"1 /2 /1970", true, QDate(1970, 2, 1)}));

// Under every locale, short year or not, a date written and read back is the same date: no century is
// lost on the way (en_US and de_DE show two-digit years in their own short format).
struct LocaleCase {
    const char* locale;
    const char* empty;
    const char* early; // 01/01/1970 as written
    const char* late;  // 31/12/2099 as written
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.locale;
}

class ShortDateLocales : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(ShortDateLocales, KeepFourDigitYearsAndRoundTrip) {
    const LocaleCase c = GetParam();
    // Built from the locale name string, so "C" gives the same format as QLocale::c().
    const auto f = ShortDateFormat::fromLocale(QLocale(QLatin1String(c.locale)));
    EXPECT_EQ(f.emptyText(), QLatin1String(c.empty));
    EXPECT_EQ(f.format(QDate(1970, 1, 1)), QLatin1String(c.early));
    EXPECT_EQ(f.format(QDate(2099, 12, 31)), QLatin1String(c.late));
    // The 1899-12-30 date checks that a year before 1900 also comes back whole.
    for (const QDate d : {QDate(1970, 1, 1), QDate(2099, 12, 31), QDate(1899, 12, 30), QDate(2010, 2, 28)})
        EXPECT_EQ(f.parse(f.format(d)), std::optional<QDate>(d)) << d.toString(Qt::ISODate).toStdString();
}

// The placeholder follows each locale's separator and field order: dots for de_DE, and year first
// with four blanks leading for ja_JP.
INSTANTIATE_TEST_SUITE_P(Locales, ShortDateLocales,
                         ::testing::Values(LocaleCase{"pt_BR", "  /  /    ", "01/01/1970", "31/12/2099"},
                                           LocaleCase{"en_US", "  /  /    ", "01/01/1970", "12/31/2099"},
                                           LocaleCase{"de_DE", "  .  .    ", "01.01.1970", "31.12.2099"},
                                           LocaleCase{"ja_JP", "    /  /  ", "1970/01/01", "2099/12/31"},
                                           LocaleCase{"C", "  /  /    ", "01/01/1970", "31/12/2099"}));

TEST(ShortDateFormat, LocaleOrderAndEmptyText) {
    const auto br = ShortDateFormat::fromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Brazilian Portuguese puts the day first, then the month, then the year.
    EXPECT_EQ(br.order, ShortDateFormat::Order::DMY);
    EXPECT_EQ(br.emptyText(), QStringLiteral("  /  /    "));
    const auto c = ShortDateFormat::fromLocale(QLocale::c());
    EXPECT_EQ(c.emptyText(), QStringLiteral("  /  /    "));
    EXPECT_EQ(c.format(QDate(2010, 2, 1)), QStringLiteral("01/02/2010"));
}

} // namespace
