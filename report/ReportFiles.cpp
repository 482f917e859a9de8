#include "ReportFiles.h"

namespace report {

namespace {
#ifndef Q_OS_WIN
constexpr QFile::Permissions kOwnerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions kOwnerFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
#endif
} // namespace

bool makeOwnerFolder(const QDir& base, const QString& name) {
#ifdef Q_OS_WIN
    return base.mkdir(name);
#else
    return base.mkdir(name, kOwnerFolder);
#endif
}

bool createOwnerFile(QFile& file) {
#ifdef Q_OS_WIN
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#else
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile) &&
           file.setPermissions(kOwnerFile);
#endif
}

QString makeRunFolder(const QString& base, const QString& stamp, const QString& suffix) {
    const QDir dir(base);
    if (!dir.mkpath(QStringLiteral(".")))
        return {};
    for (int n = 1; n < 1000; ++n) {
        // The number goes last, so that the names sort in the order the runs started.
        const QString name = stamp + suffix + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (dir.exists(name))
            continue;
        if (makeOwnerFolder(dir, name))
            return dir.filePath(name);
        if (!dir.exists(name))
            return {}; // not made and not there: the folder cannot be written
        // another run made it at the same moment: take the next name
    }
    return {};
}

QByteArray textFileHead() {
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\xEF\xBB\xBF");
#else
    return {};
#endif
}

QByteArray textFileLine(const QString& text) {
#ifdef Q_OS_WIN
    QByteArray b = text.toUtf8();
    b.replace("\r\n", "\n");
    b.replace('\n', "\r\n");
    return b + "\r\n";
#else
    return text.toUtf8() + '\n';
#endif
}

} // namespace report
