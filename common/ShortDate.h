#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

// The user's short date format as the date editors and the date check use it: the order of day, month
// and year and the separator come from the locale's short format; day and month always take two digits,
// the year four digits when the locale's short format shows four, else two.
struct ShortDateFormat {
    enum class Order { DMY, MDY, YMD };
    Order order = Order::DMY;
    QChar separator = QLatin1Char('/');
    bool fourDigitYear = true;

    // The format of the given locale; a C/POSIX locale gives the Brazilian dd/MM/yyyy.
    static ShortDateFormat fromLocale(const QLocale& locale);
    // The format of the system locale (QLocale::system()).
    static ShortDateFormat system();

    // The text of an editor with nothing typed, e.g. "  /  /    ".
    QString emptyText() const;
    // The date written in this format, e.g. "28/02/2010".
    QString format(QDate date) const;
    // Strict conversion: every position typed, a real calendar date. Two-digit years fall in the
    // 100-year window centred on the current year.
    std::optional<QDate> parse(const QString& text) const;
};
