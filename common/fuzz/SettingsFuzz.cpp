// Fuzz input: the bytes of a settings file. The file is written where MUDABASE_CONFIG points and read through
// every accessor, and through value() for each section and key the input itself names, so that the fuzzer can
// reach the lookups it builds. Any crash, sanitizer report or broken rule below is a finding.

#include "Failure.h"
#include "Settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString& settingsFile() {
    static QString path;
    return path;
}

// A value is what one line holds after '=': it never spans lines.
void check(const std::optional<QString>& v) {
    if (v && v->contains(QLatin1Char('\n')))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    settingsFile() = dir.filePath(QStringLiteral("mudabase.ini"));
    qputenv("MUDABASE_CONFIG", QFile::encodeName(settingsFile()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        QFile f(settingsFile());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    check(settings::aliasPath(QStringLiteral("AliasPexa")));
    (void)settings::paradoxCodePage();
    check(settings::clientLibrary());
    check(settings::userName());
    check(settings::password());
    check(settings::characterSet());
    // A CommitEvery that is not plain digits is refused with a message naming it; any other end is a fault.
    try {
        if (settings::commitEvery() < 1)
            std::abort();
    } catch (const Failure& e) {
        if (!QString::fromUtf8(e.what()).contains(QStringLiteral("CommitEvery=")))
            std::abort();
    }
    if (settings::connectTimeout() < 0)
        std::abort();
    check(settings::reportFolder());
    (void)settings::reportOpen();

    // The sections and keys the input names, looked up as written and in another case.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QRegularExpression names(QStringLiteral("\\[([^\\]\\n]*)\\]|^([^=\\n]*)="),
                                          QRegularExpression::MultilineOption);
    QString section;
    int lookups = 0;
    for (auto it = names.globalMatch(text); it.hasNext() && lookups < 6; ++lookups) {
        const QRegularExpressionMatch m = it.next();
        if (m.hasCaptured(1)) {
            section = m.captured(1).trimmed();
            continue;
        }
        const QString key = m.captured(2).trimmed();
        check(settings::value(section, key));
        check(settings::value(section.toUpper(), key.toLower()));
    }
    return 0;
}
