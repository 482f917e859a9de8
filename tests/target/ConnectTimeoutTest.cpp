// A server that accepts the connection and never answers: the open gives up after the configured
// connect timeout with the program's message, instead of waiting on the client's own minutes-long limit
// (the CTest timeout of this executable is below that limit, so a wait on it fails the test).
#include "LoopbackServer.h"
#include "ScriptedDialogs.h"
#include "TargetTestSupport.h"

#include "Causes.h"

#include <QFile>

namespace {

class SilentServer : public ::testing::Test {
protected:
    void SetUp() override { termination::reset(); }
    void TearDown() override {
        FecharBaseFirebird();
        causes::setSink({});
        termination::reset();
    }
    TargetDir dir;
};

TEST_F(SilentServer, OpenFailsAfterTheConnectTimeout) {
    SilentListener listener;
    ASSERT_GT(listener.port(), 0);
    QFile ini(dir.path(QStringLiteral("mudabase.ini")));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("ConnectTimeout=2\n"); // the settings file ends in its [Firebird] section
    ini.close();
    ASSERT_EQ(settings::connectTimeout(), 2);

    QStringList recorded;
    causes::setSink([&](const QString& text) { recorded << text; });
    ScriptedDialogs dialogs;
    AbrirBaseFirebird(QStringLiteral("127.0.0.1/%1:/srv/target.fdb").arg(listener.port()));
    EXPECT_EQ(dialogs.texts(), QStringList{kOpenFailureText});
    EXPECT_TRUE(termination::requested());
    EXPECT_FALSE(DM->connected());
    EXPECT_GE(listener.accepted(), 1) << "the client never reached the listener";
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_TRUE(recorded[0].startsWith(QStringLiteral("AbrirBaseFirebird: "))) << recorded[0].toStdString();
}

} // namespace
