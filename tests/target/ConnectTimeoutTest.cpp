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
    dir.writeSettings(dir.settings().set("Firebird", "ConnectTimeout", QStringLiteral("2")));
    ASSERT_EQ(settings::connectTimeout(), 2);

    const FailedOpen open =
        openExpectingFailure(QStringLiteral("127.0.0.1/%1:/srv/target.fdb").arg(listener.port()));
    EXPECT_GE(listener.accepted(), 1) << "the client never reached the listener";
    ASSERT_EQ(open.causes.size(), 1);
    EXPECT_TRUE(open.causes[0].startsWith(QStringLiteral("AbrirBaseFirebird: ")))
        << open.causes[0].toStdString();
}

} // namespace
