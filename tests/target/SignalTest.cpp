// The real client library and the ending signals. The library catches SIGINT and SIGTERM itself and, from a
// thread of its own, shuts its engine and every attachment down without ending the process; the program
// handles these signals itself (StopRequest.h), so the client must leave the engine running and the
// signal must still reach the program's handler. Once the library is unloaded its handlers must not stay in
// place (they would point at unmapped code, or at a library that has cleaned its list of handlers up).
#include "StopRequest.h"
#include "TargetTestSupport.h"

#include <QTest>

#include <csignal>

namespace {

struct SignalCase {
    const char* name;
    int number;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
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
    // One load of the library for the whole case: the database is made and attached through it.
    std::shared_ptr<fb::Client> client = fb::loadClient(settings::clientLibrary());
    const QString database = target.createDatabase(QStringLiteral("signals.fdb"));
    auto att = std::make_unique<fb::Attachment>(client, database, TargetDir::params());
    att->executeImmediate(
        QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('01', 'antes')"));
    const int refusedBefore = fb::signalShutdownsRefused();

    ASSERT_EQ(std::raise(c.number), 0);

    EXPECT_TRUE(QTest::qWaitFor([] { return stop::requested(); }, 20000));
    EXPECT_EQ(stop::exitStatus(), 128 + c.number);
    // The library's own handling runs on its thread and asks to shut the engine down, which is refused.
    // Its wake-up is not always this process's (with other Firebird processes about it may never come),
    // so this only gives it its chance; what counts is the attachment below.
    if (c.number != SIGHUP)
        (void)QTest::qWaitFor([&] { return fb::signalShutdownsRefused() > refusedBefore; }, 3000);
    // The attachment still works: a row written and read back after the signal.
    att->executeImmediate(
        QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('02', 'depois')"));
    EXPECT_EQ(att->query(QStringLiteral("SELECT COUNT(*) FROM HISTORIC")).front().front().value_or("?"), "2");
    att->detach();
    att.reset();
    client.reset();

    // Unloaded: the same signal reaches the program's handler again, not the library's.
    stop::reset();
    ASSERT_EQ(std::raise(c.number), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return stop::requested(); }, 20000));
}

INSTANTIATE_TEST_SUITE_P(Target, ClientSignals,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
