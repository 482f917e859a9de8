// The command line against a private Firebird server on a loopback port: a server killed in the middle of a
// copy with 100 rows per transaction ends the run with status 1, and the target keeps exactly the rows of
// the transactions committed before.
#include "PexaFixtures.h"
#include "TargetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kPassword = QStringLiteral("srv-Pass7");

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

class ConsoleServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(QStringLiteral("/usr/sbin/firebird")) ||
            !QFile::exists(QStringLiteral(MUDABASE_SHARED_DIR "/tools/fb-test-server")))
            GTEST_SKIP() << "no Firebird server to start (firebird3.0-server and the test-server script)";
        serverDir = dir.path(QStringLiteral("server"));
        pexa = dir.path(QStringLiteral("pexa"));
        QDir().mkpath(pexa);
        const int port = freePort();
        ASSERT_GT(port, 0);
        ASSERT_TRUE(server({QStringLiteral("init"), kPassword, QString::number(port)}));
        ASSERT_TRUE(server({QStringLiteral("start")}));
        started = true;
        database = QStringLiteral("127.0.0.1/%1:%2/data/target.fdb").arg(port).arg(serverDir);
        dir.writeSettings(QStringLiteral("libfbclient.so.2"), QStringLiteral("SYSDBA"), kPassword);
        QFile ini(dir.path(QStringLiteral("mudabase.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[Aliases]\nAliasPexa=" + QFile::encodeName(pexa) + "\n");
        ini.close();
        createTargetDatabase(settings::clientLibrary(), database, TargetDir::params());
    }
    void TearDown() override {
        if (started)
            server({QStringLiteral("stop")});
    }

    bool server(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(MUDABASE_SHARED_DIR "/tools/fb-test-server"), QStringList{serverDir} + args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << "fb-test-server " << args.join(QLatin1Char(' ')).toStdString() << ": "
                          << p.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    int committed() {
        Checker c(database);
        return c.count(QStringLiteral("COBRANCA"));
    }

    TargetDir dir;
    QString serverDir, pexa, database;
    bool started = false;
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
    ASSERT_TRUE(server({QStringLiteral("kill9")}));
    ASSERT_TRUE(copy.waitForFinished(120000));
    const QString err = QString::fromUtf8(copy.readAllStandardError());
    EXPECT_EQ(copy.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Não foi possível transferir os dados para a tabela! Erro: ")))
        << err.toStdString();

    ASSERT_TRUE(server({QStringLiteral("start")}));
    const int after = committed();
    // Whole transactions only: the rows of the one open when the server died are not there.
    EXPECT_GE(after, before);
    EXPECT_EQ(after % 100, 0) << after;
    EXPECT_LT(after, 20000);
}

} // namespace
