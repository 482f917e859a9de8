#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

// The user's short date format as the date editors and the date check use it: the order of day, month
// and year and the separator come from the locale's short format; day and month take two digits and the
// year always four, also where the locale's own short format shows two (en_US, de_DE): a date never
// changes century on its way through a text.
struct ShortDateFormat {
    enum class Order { DMY, MDY, YMD };
    Order order = Order::DMY;
    QChar separator = QLatin1Char('/');

    // The format of the given locale; a C/POSIX locale gives the Brazilian dd/MM/yyyy.
    static ShortDateFormat fromLocale(const QLocale& locale);
    // The format of the system locale (QLocale::system()).
    static ShortDateFormat system();

    // The text of an editor with nothing typed, e.g. "  /  /    ".
    QString emptyText() const;
    // The date written in this format, e.g. "28/02/2010".
    QString format(QDate date) const;
    // Strict conversion: day and month of one or two digits, a year of exactly four, a real calendar
    // date. Anything else (a two-digit year included) is refused, never guessed.
    std::optional<QDate> parse(const QString& text) const;
};
