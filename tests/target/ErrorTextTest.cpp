// The database's error text reaches the terminal, the report and the window whole, however long it is: an
// attach to a path that cannot be opened makes the embedded engine quote the path in its message, so the
// path's length sets the message's, around and far beyond the size of the first text buffer.
#include "FbAttachment.h"
#include "TargetTestSupport.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// A path under folder for which the engine's message (I/O error ... for file "<path>", then the system's
// reason) is messageLength bytes long, and that message. The path is ASCII, so characters and bytes agree.
QString pathForMessageLength(const QString& folder, int messageLength, QString* expected) {
    const QString head = QStringLiteral("I/O error during \"open\" operation for file \"");
    QString tail;
    int pathLength = 0;
    // Paths of PATH_MAX bytes or more are refused before their folders are looked at.
    for (const int reason : {ENOENT, ENAMETOOLONG}) {
        tail = QStringLiteral("\"\n-Error while trying to open file\n-") +
               QString::fromLocal8Bit(std::strerror(reason));
        pathLength = messageLength - int(head.size() + tail.size());
        if ((pathLength >= PATH_MAX) == (reason == ENAMETOOLONG))
            break;
    }
    QString path = folder + QStringLiteral("/ausente");
    while (path.size() + 101 < pathLength)
        path += QStringLiteral("/pasta_") + QString(93, QLatin1Char('p'));
    path += QLatin1Char('/') + QString(pathLength - path.size() - 1, QLatin1Char('b'));
    *expected = head + path + tail;
    return path;
}

TEST(TargetErrorText, MessagesLongerThanTheFirstBufferAreWholeAndTheSameEveryTime) {
    TargetDir t;
    const auto client = fb::loadClient(settings::clientLibrary());
    // Around the first buffer (2,048 bytes), an over-long path (about 4,600), around the second buffer.
    for (const int length : {200, 2046, 2047, 2048, 2049, 2050, 4600, 8190, 8191, 8192, 8193, 20000}) {
        SCOPED_TRACE(length);
        QString expected;
        const QString path = pathForMessageLength(QDir(t.path(QString())).absolutePath(), length, &expected);
        ASSERT_EQ(expected.size(), length);
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(attempt);
            try {
                fb::Attachment a(client, path, TargetDir::params());
                FAIL() << "attached to a path that does not exist";
            } catch (const fb::Error& e) {
                EXPECT_EQ(QString::fromStdString(e.what()), expected);
            }
        }
    }
}

// A message quotes a file name as it was sent (UTF-8) and a value in the connection's character set
// (Windows-1252): both arrive with their accents.
TEST(TargetErrorText, AccentedFileNamesAndValuesAreReadInTheirOwnEncoding) {
    TargetDir t;
    const auto client = fb::loadClient(settings::clientLibrary());
    const QString missing =
        QDir(t.path(QString())).absolutePath() + QStringLiteral("/não-há/destino-cobrança.fdb");
    try {
        fb::Attachment a(client, missing, TargetDir::params());
        FAIL() << "attached to a path that does not exist";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("for file \"") + missing + "\""))
            << e.what();
    }

    const QString db = t.createDatabase(QStringLiteral("ação.fdb"));
    fb::Attachment a(client, db, TargetDir::params());
    fb::Transaction tra = a.startTransaction();
    const QString insert = QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES (?, 'x')");
    a.execute(tra, insert, {fb::Param::text(fb::toWin1252(QStringLiteral("Çã")), 2)});
    try {
        a.execute(tra, insert, {fb::Param::text(fb::toWin1252(QStringLiteral("Çã")), 2)});
        FAIL() << "a second row with the same key";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("'Çã'"))) << e.what();
    }
}

} // namespace
