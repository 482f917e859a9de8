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
    if (y < d && y < m)
        f.order = Order::YMD;
    else if (m < d)
        f.order = Order::MDY;
    else
        f.order = Order::DMY;
    f.fourDigitYear = pattern.count(QLatin1Char('y')) >= 4;
    for (QChar c : pattern) {
        if (!c.isLetter() && !c.isSpace()) {
            f.separator = c;
            break;
        }
    }
    return f;
}

ShortDateFormat ShortDateFormat::system() { return fromLocale(QLocale::system()); }

QString ShortDateFormat::emptyText() const {
    const QString two(2, QLatin1Char(' '));
    const QString year(fourDigitYear ? 4 : 2, QLatin1Char(' '));
    if (order == Order::YMD)
        return year + separator + two + separator + two;
    return two + separator + two + separator + year;
}

QString ShortDateFormat::format(QDate date) const {
    const QString dd = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    const QString mm = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    const QString yy = fourDigitYear ? QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'))
                                     : QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
    switch (order) {
    case Order::DMY: return dd + separator + mm + separator + yy;
    case Order::MDY: return mm + separator + dd + separator + yy;
    case Order::YMD: return yy + separator + mm + separator + dd;
    }
    return {};
}

std::optional<QDate> ShortDateFormat::parse(const QString& text) const {
    const QStringList parts = text.split(separator);
    if (parts.size() != 3)
        return std::nullopt;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const QString p = parts[i].trimmed();
        if (p.isEmpty() || p.size() > 4)
            return std::nullopt;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        values[i] = p.toInt();
    }
    int day = 0, month = 0, year = 0, yearDigits = 0;
    switch (order) {
    case Order::DMY: day = values[0]; month = values[1]; year = values[2]; yearDigits = int(parts[2].trimmed().size()); break;
    case Order::MDY: month = values[0]; day = values[1]; year = values[2]; yearDigits = int(parts[2].trimmed().size()); break;
    case Order::YMD: year = values[0]; month = values[1]; day = values[2]; yearDigits = int(parts[0].trimmed().size()); break;
    }
    if (yearDigits <= 2) {
        // Two-digit year: the century that puts it within 50 years of today.
        const int now = QDate::currentDate().year();
        int candidate = (now / 100) * 100 + year;
        if (candidate > now + 50)
            candidate -= 100;
        else if (candidate <= now - 50)
            candidate += 100;
        year = candidate;
    }
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1)
        return std::nullopt;
    return date;
}
