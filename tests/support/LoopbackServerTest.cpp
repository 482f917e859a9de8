// The private loopback server of the tests: a first start whose port another program took in the meantime
// moves to another free port; a restart keeps the port its clients know.
#include "LoopbackServer.h"

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kPassword = QStringLiteral("Senha-ção9");

// Creates a database through the server as SYSDBA: true only when that server is the one answering.
bool createsDatabase(const LoopbackFirebirdServer& server, const QString& name) {
    QProcess isql;
    isql.start(QStandardPaths::findExecutable(QStringLiteral("isql-fb")),
               {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8")});
    if (!isql.waitForStarted())
        return false;
    isql.write(QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD '%2';\n")
                   .arg(server.database(name), kPassword)
                   .toUtf8());
    isql.closeWriteChannel();
    return isql.waitForFinished(60000) && isql.exitCode() == 0 && isql.readAllStandardError().isEmpty();
}

TEST(LoopbackServer, AFirstStartWhosePortWasTakenMovesToAnotherPortAndARestartKeepsIt) {
    QString why;
    if (!LoopbackFirebirdServer::available(&why))
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    LoopbackFirebirdServer server(tmp.path(), kPassword);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const int chosen = server.port();
    QTcpServer taker; // another program binds the chosen port before the server starts
    ASSERT_TRUE(taker.listen(QHostAddress::LocalHost, quint16(chosen)));

    ASSERT_TRUE(server.start()) << server.error().toStdString();
    const int moved = server.port();
    EXPECT_NE(moved, chosen);
    EXPECT_TRUE(server.ok()) << server.error().toStdString();
    EXPECT_TRUE(createsDatabase(server, QStringLiteral("first.fdb")));

    server.kill();
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    EXPECT_EQ(server.port(), moved);
    EXPECT_TRUE(createsDatabase(server, QStringLiteral("second.fdb")));
}

} // namespace
