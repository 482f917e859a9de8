// The real client library and the ending signals. The library catches SIGINT and SIGTERM itself and, from a
// thread of its own, shuts its engine and every attachment down without ending the process; the program
// handles these signals itself (StopRequest.h), so the client must leave the engine running and the
// signal must still reach the program's handler. Once the library is unloaded a signal must not jump into
// its unmapped handler.
#include "StopRequest.h"
#include "TargetTestSupport.h"

#include <QFile>
#include <QTest>

#include <csignal>

namespace {

struct SignalCase {
    const char* name;
    int number;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

bool clientMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libfbclient");
}

class ClientSignals : public ::testing::TestWithParam<SignalCase> {
protected:
    void SetUp() override { stop::reset(); }
    void TearDown() override { stop::reset(); }
    TargetDir target;
};

TEST_P(ClientSignals, LeaveTheEngineRunningAndReachTheProgram) {
    const SignalCase& c = GetParam();
    // As the program does: its handlers first, the client library later. The signals start at their
    // default (a test started from a background job inherits SIGINT ignored, and that would be kept).
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        std::signal(number, SIG_DFL);
    stop::installSignalHandlers();
    const QString database = target.createDatabase(QStringLiteral("signals.fdb"));
    auto att = std::make_unique<fb::Attachment>(fb::loadClient(settings::clientLibrary()), database,
                                                TargetDir::params());
    att->executeImmediate(QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('01', 'antes')"));
    const int refusedBefore = fb::signalShutdownsRefused();

    ASSERT_EQ(std::raise(c.number), 0);

    EXPECT_TRUE(QTest::qWaitFor([] { return stop::requested(); }, 5000));
    EXPECT_EQ(stop::exitStatus(), 128 + c.number);
    if (c.number != SIGHUP) {
        // The library's own handling ran and its shutdown was refused.
        EXPECT_TRUE(QTest::qWaitFor([&] { return fb::signalShutdownsRefused() > refusedBefore; }, 5000));
    }
    // The attachment still works: a row written and read back after the signal.
    att->executeImmediate(QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('02', 'depois')"));
    EXPECT_EQ(att->query(QStringLiteral("SELECT COUNT(*) FROM HISTORIC")).front().front().value_or("?"), "2");
    att->detach();
    att.reset();

    // Unloaded: the same signal reaches the program's handler again, not the library's vanished one.
    ASSERT_FALSE(clientMapped());
    stop::reset();
    ASSERT_EQ(std::raise(c.number), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return stop::requested(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Target, ClientSignals,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
