#pragma once

// How the reports name a row and show its values, with the secrecy rule of Secrets.h: the run report
// (refused.csv, left-out.csv) and verify's differences build their "FIELD=value" texts here.

#include "FieldValue.h"
#include "Secrets.h"

#include <QString>

#include <vector>

namespace report {

// "FIELD=value"; a secret field's value is shown as hiddenValue().
QString fieldText(const QString& field, const QString& value, bool secret);
// The same, the field secret when its name says so (isSecretField).
QString fieldText(const QString& field, const QString& value);

// A value as the run report shows it, as the old system's user would type it again: text as it is, a
// number with a decimal comma, a date as dd/MM/yyyy, a blob by its size; Null as the empty text.
QString valueText(const FieldValue& value);

// A secret value of the row a database message may quote: the target column and the row's value in it.
struct SecretValue {
    QString column;
    QString value;
};

// The database's message with the secret columns' values hidden where it quotes them. A key violation
// names the key in one part of its text, `Problematic key value is ("COLUMN" = 'value', "OTHER" = ...)`:
// after a secret column's name the quoted value becomes hiddenValue(); when what follows the name is not
// exactly the row's value in quotes, all of the list after the name is hidden. The value is never looked
// for anywhere else in the text, where a short one would match parts of other words.
QString withoutSecrets(const QString& message, const std::vector<SecretValue>& secrets);

} // namespace report
