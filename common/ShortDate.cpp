/*
 * Derives a day/month/year order and one separator character from a locale's short date pattern,
 * then uses only that pair to write dates and to read them back strictly. fromLocale looks only at
 * the first 'd', 'M' and 'y' in the pattern and at its first character that is neither a letter
 * nor a space. format, emptyText and parse depend on nothing but these two fields. Day and month
 * are written with two digits and the year with four; parse takes back that layout for years 1 to
 * 9999.
 */
#include "ShortDate.h"

ShortDateFormat ShortDateFormat::fromLocale(const QLocale& locale) {
    ShortDateFormat f;
    if (locale.language() == QLocale::C)
        return f; // dd/MM/yyyy
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype d = pattern.indexOf(QLatin1Char('d'));
    const qsizetype m = pattern.indexOf(QLatin1Char('M'));
    const qsizetype y = pattern.indexOf(QLatin1Char('y'));
    if (d < 0 || m < 0 || y < 0)
        return f;
    // The first positions decide the order: for "M/d/yy", y=4 is not first and m=0 < d=2, so the
    // order is MDY; for "yyyy-MM-dd" the year comes first, giving YMD.
    if (y < d && y < m)
        f.order = Order::YMD;
    else if (m < d)
        f.order = Order::MDY;
    else
        f.order = Order::DMY;
    // The first punctuation character becomes the separator, e.g. '.' in "dd.MM.yyyy"; a pattern
    // with none keeps the default '/'.
    for (QChar c : pattern) {
        if (!c.isLetter() && !c.isSpace()) {
            f.separator = c;
            break;
        }
    }
    return f;
}

ShortDateFormat ShortDateFormat::system() {
    return fromLocale(QLocale::system());
}

QString ShortDateFormat::emptyText() const {
    const QString two(2, QLatin1Char(' '));
    const QString year(4, QLatin1Char(' '));
    if (order == Order::YMD)
        return year + separator + two + separator + two;
    return two + separator + two + separator + year;
}

QString ShortDateFormat::format(QDate date) const {
    const QString dd = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    const QString mm = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    const QString yy = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    switch (order) {
    case Order::DMY:
        return dd + separator + mm + separator + yy;
    case Order::MDY:
        return mm + separator + dd + separator + yy;
    case Order::YMD:
        return yy + separator + mm + separator + dd;
    }
    return {};
}

std::optional<QDate> ShortDateFormat::parse(const QString& text) const {
    const QStringList parts = text.split(separator);
    if (parts.size() != 3)
        return std::nullopt;
    // Only the year field must have exactly four digits; day and month take one or two, so in DMY
    // "1/2/2010" is accepted while "01/02/10" is refused.
    const int yearAt = order == Order::YMD ? 0 : 2;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const QString p = parts[i].trimmed();
        if (p.isEmpty() || (i == yearAt ? p.size() != 4 : p.size() > 2))
            return std::nullopt;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        values[i] = p.toInt();
    }
    int day = 0, month = 0, year = 0;
    switch (order) {
    case Order::DMY:
        day = values[0];
        month = values[1];
        year = values[2];
        break;
    case Order::MDY:
        month = values[0];
        day = values[1];
        year = values[2];
        break;
    case Order::YMD:
        year = values[0];
        month = values[1];
        day = values[2];
        break;
    }
    const QDate date(year, month, day);
    // QDate refuses impossible days such as 31/02/2010; a "0000" year is refused as well.
    if (!date.isValid() || year < 1)
        return std::nullopt;
    return date;
}
