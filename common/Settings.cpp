#include "Settings.h"

#include <QSettings>
#include <QtGlobal>

#include <memory>

namespace settings {
namespace {

std::unique_ptr<QSettings> open() {
    const QString path = qEnvironmentVariable("MUDABASE_CONFIG");
    if (!path.isEmpty())
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Mudabase"),
                                       QStringLiteral("mudabase"));
}

QString stringValue(const char* key, const QString& fallback = {}) {
    auto s = open();
    const QVariant v = s->value(QLatin1String(key));
    // An INI value with commas comes back as a list; take the raw text back.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.isValid() ? v.toString() : fallback;
}

} // namespace

QString filePath() { return open()->fileName(); }

std::optional<QString> aliasPath(const QString& alias) {
    auto s = open();
    s->beginGroup(QStringLiteral("Aliases"));
    const QVariant v = s->value(alias);
    if (!v.isValid() || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

int paradoxCodePage() {
    bool ok = false;
    const int cp = stringValue("Paradox/CodePage").toInt(&ok);
    return ok && cp > 0 ? cp : 437;
}

QString clientLibrary() { return stringValue("Firebird/ClientLibrary", QStringLiteral("libfbclient.so.2")); }

QString userName() { return stringValue("Firebird/User_Name"); }

std::optional<QString> password() {
    auto s = open();
    const QVariant v = s->value(QStringLiteral("Firebird/Password"));
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

QString characterSet() {
    const QString cs = stringValue("Firebird/CharacterSet");
    return cs.isEmpty() ? QStringLiteral("WIN1252") : cs;
}

} // namespace settings
