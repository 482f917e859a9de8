// The target against a private Firebird server on a loopback port (started and stopped here): refused
// credentials fail the open, and a server that dies in the middle of a copy raises a failure that is not
// taken for a refused row.
#include "Causes.h"
#include "LoopbackServer.h"
#include "ScriptedDialogs.h"
#include "TargetTestSupport.h"
#include "fDMPrivate.h"

#include <memory>

namespace {

const QString kPassword = QStringLiteral("srv-Pass7");

class TargetServer : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!LoopbackFirebirdServer::available(&why))
            GTEST_SKIP() << why.toStdString();
        termination::reset();
        server = std::make_unique<LoopbackFirebirdServer>(dir.path(QStringLiteral("server")), kPassword);
        ASSERT_TRUE(server->start()) << server->error().toStdString();
        database = server->database(QStringLiteral("target.fdb"));
        dir.writeSettings(QStringLiteral("libfbclient.so.2"), QStringLiteral("SYSDBA"), kPassword);
        createTargetDatabase(settings::clientLibrary(), database, TargetDir::params());
    }
    void TearDown() override {
        FecharBaseFirebird();
        server.reset();
        termination::reset();
    }

    TargetDir dir;
    std::unique_ptr<LoopbackFirebirdServer> server;
    QString database;
};

TEST_F(TargetServer, WrongPasswordFailsTheOpen) {
    dir.writeSettings(QStringLiteral("libfbclient.so.2"), QStringLiteral("SYSDBA"), QStringLiteral("not-it"));
    const FailedOpen open = openExpectingFailure(database);
    for (const QString& s : open.texts + open.details)
        EXPECT_FALSE(s.contains(QStringLiteral("not-it"))) << s.toStdString();
}

// Behind the open-failure box's details: what to check, in Portuguese, then the client's own reason; the same
// text among the run's causes.
TEST_F(TargetServer, OpenFailureDetailsNameTheCause) {
    struct Case {
        const char* what;
        QString password;
        QString database;
        const char* cause;
    };
    const int silentPort = freeLoopbackPort();
    ASSERT_GT(silentPort, 0);
    const std::vector<Case> cases = {
        {"wrong password", QStringLiteral("not-it"), database,
         "O servidor Firebird recusou o usuário ou a senha: confira User_Name e Password no mudabase.ini."},
        {"no such file on the server", kPassword, server->database(QStringLiteral("ausente/destino.fdb")),
         "O arquivo do banco de dados não foi encontrado ou não pôde ser aberto"},
        {"no server on the port", kPassword, QStringLiteral("127.0.0.1/%1:/srv/destino.fdb").arg(silentPort),
         "O servidor Firebird não respondeu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        termination::reset();
        dir.writeSettings(QStringLiteral("libfbclient.so.2"), QStringLiteral("SYSDBA"), c.password);
        const FailedOpen open = openExpectingFailure(c.database);
        ASSERT_EQ(open.details.size(), 1);
        const QString details = open.details.front();
        EXPECT_TRUE(details.startsWith(QString::fromUtf8(c.cause))) << details.toStdString();
        const qsizetype reasonAt = details.indexOf(QString::fromUtf8("\nDetalhe técnico: "));
        EXPECT_GT(reasonAt, 0) << details.toStdString();
        EXPECT_GT(details.size(), reasonAt + 20) << "the client's reason is missing";
        ASSERT_EQ(open.causes.size(), 1);
        EXPECT_EQ(open.causes.front(), QStringLiteral("AbrirBaseFirebird: ") +
                                           QString(details).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        FecharBaseFirebird();
    }
}

TEST_F(TargetServer, ConnectTimeoutZeroMeansNoLimit) {
    dir.writeSettings(dir.settings().set("Firebird", "ConnectTimeout", QStringLiteral("0")));
    ASSERT_EQ(settings::connectTimeout(), 0);
    ScriptedDialogs dialogs;
    AbrirBaseFirebird(database);
    EXPECT_TRUE(DM->connected()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(termination::requested());
}

// A second copy into the same database would empty and count what the first writes: while a copy is
// attached, the open says so and goes no further. Other programs' attachments do not count.
TEST_F(TargetServer, AnotherCopyAttachedStopsTheOpenUntilItEnds) {
    fb::ConnectParams named = TargetDir::params();
    named.processName = QStringLiteral("mudabase copy");
    auto first = std::make_unique<fb::Attachment>(fb::loadClient(settings::clientLibrary()), database, named);
    Checker bystander(database);
    for (RunKind kind : {RunKind::Copy, RunKind::Verify}) {
        termination::reset();
        setRunKind(kind);
        ScriptedDialogs dialogs;
        AbrirBaseFirebird(database);
        const QStringList texts = dialogs.texts();
        ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(texts[0].startsWith(
            QStringLiteral("Outra execução do Mudabase está gravando nesta base de dados agora (conexão ")))
            << texts[0].toStdString();
        EXPECT_TRUE(texts[0].endsWith(QStringLiteral("Espere que ela termine e inicie de novo: duas "
                                                     "transferências ao mesmo tempo esvaziam e contam as "
                                                     "linhas uma da outra.")))
            << texts[0].toStdString();
        EXPECT_TRUE(termination::requested());
        EXPECT_FALSE(DM->connected());
    }
    setRunKind(RunKind::Copy);

    // Once the first copy has ended, the open goes on; a verify attached meanwhile does not stop a copy.
    first.reset();
    named.processName = QStringLiteral("mudabase verify");
    const fb::Attachment verifying(fb::loadClient(settings::clientLibrary()), database, named);
    termination::reset();
    ScriptedDialogs dialogs;
    AbrirBaseFirebird(database);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(DM->connected());
    EXPECT_EQ(Checker(database).value(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE "
                                                     "MON$REMOTE_PROCESS = 'mudabase copy'")),
              "1");
}

TEST_F(TargetServer, ServerKilledWhileApplyingRaisesAndIsNotARefusedRow) {
    ScriptedDialogs dialogs;
    AbrirBaseFirebird(database);
    ASSERT_TRUE(DM->connected()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    TargetTable& t = DM->TbClientes;
    const int killAt = 50;
    int written = 0;
    bool raised = false;
    for (int i = 0; i < 200 && !raised; ++i) {
        if (i == killAt) {
            server->kill();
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
            EXPECT_FALSE(fbError->isRefusedRow())
                << e.what() << " SQLSTATE " << fbError->sqlState().toStdString();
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
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    EXPECT_EQ(Checker(database).count(QStringLiteral("CLIENTES")), killAt);
}

// With more rows per transaction, the row a dead server fails is lost; the rows pending before it stay in
// the open transaction, whose commit then fails: the database keeps only the committed ones.
TEST_F(TargetServer, ServerKilledLosesTheRowSentAndThenThePendingOnes) {
    ScriptedDialogs dialogs;
    AbrirBaseFirebird(database);
    ASSERT_TRUE(DM->connected()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    DM->setCommitEvery(5);
    TargetTable& t = DM->TbClientes;
    const int killAt = 52; // two rows pending
    for (int i = 0; i <= killAt; ++i) {
        if (i == killAt)
            server->kill();
        t.append();
        t.setValue(QStringLiteral("CODIGO"), FieldValue::text(QString::number(i)));
        t.post();
        const RowOutcome o = t.applyRow();
        if (i < killAt) {
            ASSERT_EQ(o.kind, (i + 1) % 5 == 0 ? RowOutcome::Kind::Written : RowOutcome::Kind::Pending)
                << "row " << i;
            continue;
        }
        EXPECT_EQ(o.kind, RowOutcome::Kind::Lost);
        EXPECT_FALSE(o.reason.isEmpty());
        EXPECT_TRUE(o.sqlState.isEmpty());
        EXPECT_FALSE(o.openTransactionLost); // the statement failed; ending the transaction is the caller's
    }
    EXPECT_EQ(t.changeCount(), 0);
    EXPECT_EQ(t.uncommittedRows(), 2);
    EXPECT_ANY_THROW(t.commitRows());
    EXPECT_EQ(t.uncommittedRows(), 0);
    FecharBaseFirebird(); // may report the failed disconnect; must not crash

    ASSERT_TRUE(server->start()) << server->error().toStdString();
    EXPECT_EQ(Checker(database).count(QStringLiteral("CLIENTES")), 50);
}

// Brazilian offices have accents in folder names and passwords: the server must find the file under its own
// name (not a re-encoded one) and accept the password as it was set.
TEST(TargetServerAccents, AccentedFileNameAndPasswordOpenTheTarget) {
    QString why;
    if (!LoopbackFirebirdServer::available(&why))
        GTEST_SKIP() << why.toStdString();
    termination::reset();
    const QString password = QString::fromUtf8("Senha-çã7");
    TargetDir dir;
    auto server = std::make_unique<LoopbackFirebirdServer>(dir.path(QStringLiteral("servidor")), password);
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    const QString fileName = QString::fromUtf8("destino-cobrança.fdb");
    const QString database = server->database(fileName);
    dir.writeSettings(QStringLiteral("libfbclient.so.2"), QStringLiteral("SYSDBA"), password);
    createTargetDatabase(settings::clientLibrary(), database, TargetDir::params());
    EXPECT_TRUE(QFile::exists(server->dir() + QStringLiteral("/data/") + fileName));

    ScriptedDialogs dialogs;
    AbrirBaseFirebird(database);
    EXPECT_TRUE(DM->connected()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dialogs.texts().isEmpty());
    FecharBaseFirebird();

    // The same password in another spelling is refused: the accents reach the server as they are.
    dir.writeSettings(QStringLiteral("libfbclient.so.2"), QStringLiteral("SYSDBA"),
                      QStringLiteral("Senha-ca7"));
    AbrirBaseFirebird(database);
    EXPECT_FALSE(DM->connected());
    EXPECT_EQ(dialogs.texts(), QStringList{kOpenFailureText});
    FecharBaseFirebird();
    server.reset();
    termination::reset();
}

} // namespace
