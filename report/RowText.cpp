/*
 * Builds the text forms the reports use for a row: field=value pairs with secret values hidden,
 * the display form of one FieldValue, and a database message whose quoted key values of secret
 * columns are masked.
 */
#include "RowText.h"

namespace report {

QString fieldText(const QString& field, const QString& value, bool secret) {
    return field + QLatin1Char('=') + (secret ? hiddenValue() : value);
}

QString fieldText(const QString& field, const QString& value) {
    return fieldText(field, value, isSecretField(field));
}

QString valueText(const FieldValue& value) {
    switch (value.kind()) {
    case FieldValue::Kind::Null:
        return {};
    case FieldValue::Kind::Text:
        return value.asText();
    case FieldValue::Kind::Double:
        // Up to 15 significant digits in %g form, the decimal point made a comma: 1234.5 gives
        // 1234,5.
        return QString::number(value.asDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    case FieldValue::Kind::Bytes:
        return QStringLiteral("(%1 bytes)").arg(value.asBytes().size());
    case FieldValue::Kind::DateTime:
        // Only the date is shown; any time of day is dropped.
        return value.asDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    }
    return {};
}

QString withoutSecrets(const QString& message, const std::vector<SecretValue>& secrets) {
    static const QString marker = QStringLiteral("Problematic key value is (");
    QString text = message;
    for (const SecretValue& secret : secrets) {
        const QString label = QLatin1Char('"') + secret.column + QStringLiteral("\" = ");
        const QString quoted = QLatin1Char('\'') + secret.value + QLatin1Char('\'');
        // Each occurrence of the marker, matched case-insensitively, is handled on its own, and
        // the search resumes just after the previous one.
        for (qsizetype at = text.indexOf(marker, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(marker, at + 1, Qt::CaseInsensitive)) {
            const qsizetype start = at + marker.size();
            // The list ends with the part's line, at its last closing parenthesis.
            qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), start);
            if (lineEnd < 0)
                lineEnd = text.size();
            // end is the last ')' on the marker's line; with none after the marker, this
            // occurrence stays as it is.
            const qsizetype end = text.lastIndexOf(QLatin1Char(')'), lineEnd - 1);
            if (end < start)
                continue;
            // The column's name where a name of the list starts: first, or after ", ".
            qsizetype name = -1;
            // A label counts only at the list's start or right after ", ", so the same text inside
            // a value or another name is passed over.
            for (qsizetype p = text.indexOf(label, start, Qt::CaseInsensitive); p >= 0 && p < end;
                 p = text.indexOf(label, p + 1, Qt::CaseInsensitive))
                if (p == start || QStringView(text).mid(p - 2, 2) == QLatin1String(", ")) {
                    name = p;
                    break;
                }
            if (name < 0)
                continue;
            const qsizetype value = name + label.size();
            // With ("CPF" = '123', "X" = 'a') and a secret CPF of 123, the five characters '123'
            // are replaced; were the row's value 124, everything from the value up to the final
            // ')' would be replaced instead.
            const qsizetype length =
                QStringView(text).mid(value).startsWith(quoted) && value + quoted.size() <= end
                    ? quoted.size()
                    : end - value;
            text.replace(value, length, hiddenValue());
        }
    }
    return text;
}

} // namespace report
