#pragma once

#include <QString>

// The old system's user passwords (its fields named Senha...) never appear in what a run or a verify writes
// or shows: where a row is named, another field names it; where a value is shown, this text stands for it.
namespace report {

inline bool isSecretField(const QString& fieldName) {
    return fieldName.startsWith(QLatin1String("Senha"), Qt::CaseInsensitive);
}

inline QString hiddenValue() {
    return QStringLiteral("(oculta)");
}

} // namespace report
