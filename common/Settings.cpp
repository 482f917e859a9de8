#include "Settings.h"
#include "Win1252.h"

#include "Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtGlobal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace settings {
namespace {

// The settings file's format, kept deliberately plain so that a folder or a password is read exactly as the
// technician typed it:
// - UTF-8 text, an optional byte-order mark; text that is not valid UTF-8 is read as Windows-1252, what an
//   old Notepad saves as "ANSI" on a Brazilian Windows (accented letters, and the dashes and quotes of
//   0x80..0x9F);
// - "[Section]" lines; "key=value" lines; blank lines; comment lines whose first non-blank character is ';'
// or '#';
// - the value is everything after the first '=', blanks at both ends removed; a value wholly enclosed in
// double
//   quotes loses them. Nothing else is interpreted: no escapes (a backslash is a backslash), no lists, no
//   comments after a value;
// - section and key names are matched without regard to case; a key given twice keeps its last value.
QString decode(const QByteArray& bytes) {
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(view);
    if (utf8.hasError())
        text = win1252::decode(view);
    return text;
}

std::optional<QString> lookUp(const QString& path, const QString& section, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = decode(file.readAll());
    std::optional<QString> found;
    QString current;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed(); // also drops the '\r' of a Windows line end
        if (line.isEmpty() || line.front() == QLatin1Char(';') || line.front() == QLatin1Char('#'))
            continue;
        if (line.front() == QLatin1Char('[')) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            current = (close < 0 ? line.sliced(1) : line.sliced(1, close - 1)).trimmed().toString();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (current.compare(section, Qt::CaseInsensitive) != 0 ||
            line.first(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QStringView v = line.sliced(eq + 1).trimmed();
        if (v.size() >= 2 && v.front() == QLatin1Char('"') && v.back() == QLatin1Char('"'))
            v = v.sliced(1, v.size() - 2);
        found = v.toString();
    }
    return found;
}

#ifdef _WIN32
QString executableFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return {};
        if (n < buffer.size())
            return QFileInfo(QString::fromWCharArray(buffer.data(), int(n))).absolutePath();
        buffer.resize(buffer.size() * 2);
    }
}
#endif

// The candidate files, most specific first.
QStringList candidates() {
    const QString fromEnvironment = qEnvironmentVariable("MUDABASE_CONFIG");
    if (!fromEnvironment.isEmpty())
        return {fromEnvironment};
    const QString name = QStringLiteral("Mudabase/mudabase.ini");
    QStringList paths;
#ifdef _WIN32
    if (const QString folder = executableFolder(); !folder.isEmpty())
        paths << QDir(folder).filePath(QStringLiteral("mudabase.ini"));
    if (const QString appData = qEnvironmentVariable("APPDATA"); !appData.isEmpty())
        paths << QDir(QDir::fromNativeSeparators(appData)).filePath(name);
#else
    paths << QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(name);
    paths << QStringLiteral("/etc/xdg/") + name;
#endif
    return paths;
}

std::optional<QString> configured(const char* section, const char* key) {
    return value(QLatin1String(section), QLatin1String(key));
}

int integer(const char* section, const char* key, int fallback) {
    const std::optional<QString> v = configured(section, key);
    bool ok = false;
    const int n = v ? v->toInt(&ok) : 0;
    return ok ? n : fallback;
}

} // namespace

QString filePath() {
    const QStringList paths = candidates();
    for (const QString& p : paths)
        if (QFileInfo(p).isFile())
            return QDir::toNativeSeparators(p);
    return paths.isEmpty() ? QString() : QDir::toNativeSeparators(paths.front());
}

std::optional<QString> value(const QString& section, const QString& key) {
    const QString path = filePath();
    if (path.isEmpty())
        return std::nullopt;
    return lookUp(path, section, key);
}

namespace {
QHash<QString, QString>& aliasOverrides() {
    static QHash<QString, QString> o;
    return o;
}
} // namespace

void overrideAlias(const QString& alias, const QString& folder) {
    if (folder.isEmpty())
        aliasOverrides().remove(alias);
    else
        aliasOverrides().insert(alias, folder);
}

std::optional<QString> aliasPath(const QString& alias) {
    if (const auto it = aliasOverrides().constFind(alias); it != aliasOverrides().constEnd())
        return *it;
    std::optional<QString> v = value(QStringLiteral("Aliases"), alias);
    if (!v || v->isEmpty())
        return std::nullopt;
    return v;
}

int paradoxCodePage() {
    const int cp = integer("Paradox", "CodePage", 437);
    return cp > 0 ? cp : 437;
}

QString clientLibrary() {
    const std::optional<QString> v = configured("Firebird", "ClientLibrary");
    if (v && !v->isEmpty())
        return *v;
#ifdef _WIN32
    return QStringLiteral("fbclient.dll");
#else
    return QStringLiteral("libfbclient.so.2");
#endif
}

QString userName() {
    return configured("Firebird", "User_Name").value_or(QString());
}

std::optional<QString> password() {
    return configured("Firebird", "Password");
}

QString characterSet() {
    const QString cs = configured("Firebird", "CharacterSet").value_or(QString());
    return cs.isEmpty() ? QStringLiteral("WIN1252") : cs;
}

int commitEvery() {
    const std::optional<QString> v = configured("Firebird", "CommitEvery");
    if (!v || v->isEmpty())
        return 1;
    // "1.000" or "1,000" is a thousand to one reader and one to another: only plain digits are taken.
    bool ok = false;
    const int n = v->toInt(&ok);
    if (!ok)
        throw Failure(
            QStringLiteral("CommitEvery=%1 na seção [Firebird] de %2 não é um número inteiro de linhas "
                           "(escreva só os algarismos, por exemplo CommitEvery=1000)")
                .arg(*v, filePath()));
    return std::max(1, n);
}

int connectTimeout() {
    const int seconds = integer("Firebird", "ConnectTimeout", 15);
    return seconds < 0 ? 15 : seconds;
}

std::optional<QString> reportFolder() {
    return configured("Report", "Folder");
}

bool reportOpen() {
    const QString v = configured("Report", "Open").value_or(QString()).toLower();
    return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no"));
}

} // namespace settings
