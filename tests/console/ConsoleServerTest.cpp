// The command line against a private Firebird server on a loopback port: a server killed in the middle of a
// copy with 100 rows per transaction ends the run with status 1, and the target keeps exactly the rows of
// the transactions committed before.
#include "LoopbackServer.h"
#include "PexaFixtures.h"
#include "TargetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("srv-Pass7");

class ConsoleServer : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!LoopbackFirebirdServer::available(&why))
            GTEST_SKIP() << why.toStdString();
        pexa = dir.path(QStringLiteral("pexa"));
        QDir().mkpath(pexa);
        server = std::make_unique<LoopbackFirebirdServer>(dir.path(QStringLiteral("server")), kPassword);
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        database = server->database(QStringLiteral("target.fdb"));
        dir.writeSettings(QStringLiteral("libfbclient.so.2"), QStringLiteral("SYSDBA"), kPassword);
        QFile ini(dir.path(QStringLiteral("mudabase.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[Aliases]\nAliasPexa=" + QFile::encodeName(pexa) + "\n");
        ini.close();
        createTargetDatabase(settings::clientLibrary(), database, TargetDir::params());
    }

    int committed() {
        Checker c(database);
        return c.count(QStringLiteral("COBRANCA"));
    }

    TargetDir dir;
    std::unique_ptr<LoopbackFirebirdServer> server;
    QString pexa, database;
};

TEST_F(ConsoleServer, KilledInTheMiddleKeepsTheCommittedRowsAndFails) {
    fixtures::Options o;
    o.billingRows = 20000;
    fixtures::writePexaTables(pexa, o);
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    copy.setProcessEnvironment(env);
    copy.start(QStringLiteral(MUDABASE_BINARY_DIR "/app/mudabase"),
               {QStringLiteral("copy"), QStringLiteral("--target"), database, QStringLiteral("--tables"),
                QStringLiteral("cobranca"), QStringLiteral("--from"), QStringLiteral("01/01/2001"),
                QStringLiteral("--to"), QStringLiteral("31/12/2011"), QStringLiteral("--commit-every"),
                QStringLiteral("100")});
    ASSERT_TRUE(copy.waitForStarted());
    // Kill the server once some transactions are committed (read from another connection).
    int before = 0;
    while (copy.state() == QProcess::Running && (before = committed()) < 300)
        QThread::msleep(20);
    ASSERT_EQ(copy.state(), QProcess::Running) << "the copy ended before the server could be killed";
    server->kill();
    ASSERT_TRUE(copy.waitForFinished(120000));
    const QString err = QString::fromUtf8(copy.readAllStandardError());
    EXPECT_EQ(copy.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Não foi possível transferir os dados para a tabela! Erro: ")))
        << err.toStdString();

    ASSERT_TRUE(server->start()) << server->error().toStdString();
    const int after = committed();
    // Whole transactions only: the rows of the one open when the server died are not there.
    EXPECT_GE(after, before);
    EXPECT_EQ(after % 100, 0) << after;
    EXPECT_LT(after, 20000);
}

} // namespace
