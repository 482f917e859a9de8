// The target against a private Firebird server on a loopback port (started and stopped here): refused
// credentials fail the open, and a server that dies in the middle of a copy raises a failure that is not
// taken for a refused row.
#include "ScriptedDialogs.h"
#include "TargetTestSupport.h"
#include "fDMPrivate.h"

#include <QFile>
#include <QProcess>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The password given to the server's init step and written into the settings; the wrong-password
// test writes another one over it.
const QString kPassword = QStringLiteral("srv-Pass7");

// A port nobody listens on right now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel pick a free loopback port, which
    // getsockname then reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // If socket, bind or getsockname fails the port stays 0, which SetUp's ASSERT_GT rejects; the
    // port is only known free while this socket holds it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

class TargetServer : public ::testing::Test {
protected:
    // Order matters: init with password and port, start, then write settings and create the target
    // through the running server.
    void SetUp() override {
        if (!QFile::exists(QStringLiteral("/usr/sbin/firebird")))
            GTEST_SKIP() << "/usr/sbin/firebird is not installed (Debian package firebird3.0-server)";
        termination::reset();
        serverDir = dir.path(QStringLiteral("server"));
        port = freePort();
        ASSERT_GT(port, 0);
        ASSERT_TRUE(run({QStringLiteral("init"), kPassword, QString::number(port)}));
        ASSERT_TRUE(run({QStringLiteral("start")}));
        // Set only after a successful start, so TearDown sends stop only to a server that was
        // started.
        started = true;
        database = QStringLiteral("127.0.0.1/%1:%2/data/target.fdb").arg(port).arg(serverDir);
        dir.writeSettings(QStringLiteral("libfbclient.so.2"), QStringLiteral("SYSDBA"), kPassword);
        createTargetDatabase(settings::clientLibrary(), database, TargetDir::params());
    }
    void TearDown() override {
        FecharBaseFirebird();
        if (started)
            run({QStringLiteral("stop")});
        termination::reset();
    }

    // Runs the helper script with serverDir as its first argument; a timeout after 60 s, a crash
    // or a nonzero exit records a nonfatal failure with its stderr and returns false.
    bool run(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(MUDABASE_SHARED_DIR "/tools/fb-test-server"), QStringList{serverDir} + args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << "fb-test-server " << args.join(QLatin1Char(' ')).toStdString() << ": "
                          << p.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    TargetDir dir;
    QString serverDir;
    int port = 0;
    bool started = false;
    QString database;
};

TEST_F(TargetServer, WrongPasswordFailsTheOpen) {
    // Rewritten after SetUp built the database with the right password, so only this open uses the
    // wrong one.
    dir.writeSettings(QStringLiteral("libfbclient.so.2"), QStringLiteral("SYSDBA"), QStringLiteral("not-it"));
    ScriptedDialogs dialogs;
    AbrirBaseFirebird(database);
    EXPECT_EQ(dialogs.texts(), QStringList{kOpenFailureText});
    EXPECT_TRUE(termination::requested());
    EXPECT_FALSE(DM->connected());
    // No dialog may echo the rejected password.
    for (const auto& s : dialogs.shown)
        EXPECT_FALSE(s.text.contains(QStringLiteral("not-it")));
}

TEST_F(TargetServer, ServerKilledWhileApplyingRaisesAndIsNotARefusedRow) {
    ScriptedDialogs dialogs;
    AbrirBaseFirebird(database);
    ASSERT_TRUE(DM->connected()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    TargetTable& t = DM->TbClientes;
    // Rows 0 to 49 are committed; the server is killed before row 50 is appended, so that row's
    // apply throws and ends the loop, leaving written at 50.
    const int killAt = 50;
    int written = 0;
    bool raised = false;
    // The bound of 200 stops the loop if nothing is ever raised, and the later check on raised
    // then fails.
    for (int i = 0; i < 200 && !raised; ++i) {
        if (i == killAt) {
            ASSERT_TRUE(run({QStringLiteral("kill9")}));
        }
        t.append();
        t.setValue(QStringLiteral("CODIGO"), FieldValue::text(QString::number(i)));
        t.setValue(QStringLiteral("RAZAOSOC"), FieldValue::text(QStringLiteral("Cliente %1").arg(i)));
        t.post();
        try {
            EXPECT_EQ(t.applyUpdates(0), 0) << "row " << i;
            t.commitUpdates();
            ++written;
        } catch (const std::exception& e) {
            raised = true;
            const auto* fbError = dynamic_cast<const fb::Error*>(&e);
            ASSERT_NE(fbError, nullptr) << e.what();
            EXPECT_FALSE(fbError->isRefusedRow()) << e.what() << " SQLSTATE " << fbError->sqlState().toStdString();
            ASSERT_EQ(t.changeCount(), 1); // still waiting in the log, not marked as refused
            EXPECT_TRUE(t.changeError(0).isEmpty());
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(written, killAt);
    FecharBaseFirebird(); // may report the failed disconnect; must not crash
    EXPECT_FALSE(DM->connected());
    for (const QString& text : dialogs.texts())
        EXPECT_EQ(text, QStringLiteral("Falha no fechamento da base de dados Firebird!"));

    // Every row applied before the loss is in the database.
    ASSERT_TRUE(run({QStringLiteral("start")}));
    // Restarting on the same data folder lets a fresh Checker count what survived: exactly the
    // killAt committed rows.
    EXPECT_EQ(Checker(database).count(QStringLiteral("CLIENTES")), killAt);
}

} // namespace
