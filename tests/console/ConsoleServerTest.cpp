// The command line against a private Firebird server on a loopback port: a server killed in the middle of a
// copy with 100 rows per transaction ends the run with status 1, and the target keeps exactly the rows of
// the transactions committed before.
#include "LoopbackServer.h"
#include "PexaFixtures.h"
#include "ProgramProcess.h"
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
        dir.writeSettings(dir.settings().alias(pexa));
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
    copy.setProcessEnvironment(noDisplayEnvironment());
    copy.start(kProgram,
               {QStringLiteral("copy"), QStringLiteral("--target"), database, QStringLiteral("--tables"),
                QStringLiteral("cobranca"), QStringLiteral("--from"), QStringLiteral("01/01/2001"),
                QStringLiteral("--to"), QStringLiteral("31/12/2011"), QStringLiteral("--commit-every"),
                QStringLiteral("100"), QStringLiteral("--report"), dir.path(QStringLiteral("reports"))});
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

    // The report names every row that was not written: the open transaction's rows and the row the
    // failure stopped on; none of them is in the target.
    const QDir reports(dir.path(QStringLiteral("reports")));
    const QStringList runs = reports.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(runs.size(), 1);
    QFile csv(reports.filePath(runs.front() + QStringLiteral("/refused.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1);
    ASSERT_FALSE(lines.isEmpty());
    Checker c(database);
    int notWritten = 0;
    for (const QString& line : lines) {
        const QStringList cells = line.split(QLatin1Char(';'));
        ASSERT_GE(cells.size(), 3) << line.toStdString();
        EXPECT_EQ(cells[0], QStringLiteral("COBRANCA"));
        QStringList where;
        for (const QString& part : cells[1].split(QStringLiteral(" / ")))
            where << part.section(QLatin1Char('='), 0, 0) + QStringLiteral(" = '") +
                         part.section(QLatin1Char('='), 1) + QLatin1Char('\'');
        EXPECT_EQ(c.value(QStringLiteral("SELECT COUNT(*) FROM COBRANCA WHERE ") +
                          where.join(QStringLiteral(" AND "))),
                  "0")
            << line.toStdString();
        if (cells[2].startsWith(QStringLiteral("não gravada")))
            ++notWritten;
    }
    // Rows of the open transaction, unless the server died just after a commit.
    EXPECT_LT(notWritten, 100);
    EXPECT_EQ(lines.size(), notWritten + 1) << lines.join(QLatin1Char('\n')).toStdString();
    // The result line counts them as the CSV names them: not written, apart from the row the failure stopped
    // on.
    const QString out = QString::fromUtf8(copy.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("1 linha(s) recusada(s) pela base de destino")))
        << out.toStdString();
    if (notWritten > 0) {
        EXPECT_TRUE(out.contains(
            QStringLiteral("%1 linha(s) não gravada(s): a transação não chegou ao commit").arg(notWritten)))
            << out.toStdString();
    }
}

} // namespace
