/*
 * Builds date-times as UTC QDateTimes from a date and the milliseconds past midnight, and renders
 * any held value as readable text.
 */
#include "FieldValue.h"

FieldValue FieldValue::dateTime(QDate date, int msecsOfDay) {
    return FieldValue(makeDateTime(date, msecsOfDay));
}

QString FieldValue::debugString() const {
    switch (kind()) {
    case Kind::Null:
        return QStringLiteral("Null");
    case Kind::Text:
        return QStringLiteral("text \"%1\"").arg(asText());
    case Kind::Double:
        // Seventeen significant digits print any double so that it reads back exactly.
        return QStringLiteral("double %1").arg(asDouble(), 0, 'g', 17);
    case Kind::DateTime:
        return QStringLiteral("date-time %1").arg(asDateTime().toString(Qt::ISODateWithMs));
    case Kind::Bytes:
        // Byte content is never shown, only its length.
        return QStringLiteral("%1 bytes").arg(asBytes().size());
    }
    return {};
}

QDateTime makeDateTime(QDate date, int msecsOfDay) {
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(msecsOfDay), Qt::UTC);
}

QDateTime zeroDateTime() {
    return makeDateTime(QDate(1899, 12, 30));
}
