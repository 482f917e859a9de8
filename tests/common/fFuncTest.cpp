/*
 * Tests the helpers Mensagem, Confirma, ValidaData, Aguardar and IIfVariant. A ScriptedDialogs
 * object made at the start of a test records each dialog the helpers open and supplies the answers
 * to questions, so no real window appears. The HelperTest fixture clears termination before and
 * after each case, because once termination is requested the helpers stop showing or asking
 * anything. The Aguardar tests check that the pause dispatches queued events and timers and lasts
 * its time without keeping the processor busy, even while the application is quitting.
 */
#include "fFunc.h"

#include "ScriptedDialogs.h"
#include "ShortDate.h"
#include "Termination.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include <ctime>

namespace {

// The exact text ValidaData must show for any date it refuses.
const QString kBadDate = QStringLiteral("Necessário informar a data corretamente!");

// Each case starts with no termination pending.
class HelperTest : public ::testing::Test {
protected:
    void SetUp() override { termination::reset(); }
    // Clearing again after the case keeps a request made here from silencing tests that do not use
    // this fixture.
    void TearDown() override { termination::reset(); }
};

// ---- Mensagem and Confirma through the scripted host -----------------------------------------------

struct KindCase {
    int kind;
    const char* caption; // nullptr: nothing shown (and the icon is not looked at)
    MessageIcon icon;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << "kind " << c.kind;
}

class MensagemKinds : public HelperTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MensagemKinds, CaptionAndIcon) {
    ScriptedDialogs dialogs;
    const KindCase c = GetParam();
    Mensagem(QStringLiteral("texto"), c.kind);
    // Kinds 0, 5 and -1 have no caption in the table: they must show nothing at all.
    if (!c.caption) {
        EXPECT_TRUE(dialogs.shown.isEmpty());
        return;
    }
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("texto"));
    EXPECT_EQ(dialogs.shown[0].icon, c.icon);
    EXPECT_FALSE(dialogs.shown[0].question);
}

// Kind 4 uses the warning caption but the critical icon.
INSTANTIATE_TEST_SUITE_P(Kinds, MensagemKinds,
                         ::testing::Values(KindCase{1, "Erro ", MessageIcon::Critical},
                                           KindCase{2, "Informação ", MessageIcon::Information},
                                           KindCase{3, "Atenção ", MessageIcon::Warning},
                                           KindCase{4, "Atenção ", MessageIcon::Critical},
                                           KindCase{0, nullptr, {}}, KindCase{5, nullptr, {}},
                                           KindCase{-1, nullptr, {}}),
                         [](const auto& paramInfo) {
                             // Test names may not contain '-', so a negative kind is mapped above
                             // 100: kind -1 becomes "Kind101".
                             return "Kind" + std::to_string(paramInfo.param.kind < 0
                                                                ? 100 - paramInfo.param.kind
                                                                : paramInfo.param.kind);
                         });

TEST_F(HelperTest, ConfirmaDefaultsToYesOnlyForKindOne) {
    ScriptedDialogs dialogs;
    // Answers are used in order, one per Confirma, so each call below returns its own answer.
    dialogs.answers = {true, false, true};
    EXPECT_TRUE(Confirma(QStringLiteral("q1"), 1));
    EXPECT_FALSE(Confirma(QStringLiteral("q2"), 2));
    EXPECT_TRUE(Confirma(QStringLiteral("q3"), 3));
    ASSERT_EQ(dialogs.shown.size(), 3);
    for (const auto& s : dialogs.shown) {
        EXPECT_TRUE(s.question);
        EXPECT_EQ(s.caption, QStringLiteral("Atenção "));
        EXPECT_EQ(s.icon, MessageIcon::Question);
    }
    // Only kind 1 starts on Yes; kinds 2 and 3 both start on No.
    EXPECT_EQ(dialogs.shown[0].defaultAnswer, Answer::Yes);
    EXPECT_EQ(dialogs.shown[1].defaultAnswer, Answer::No);
    EXPECT_EQ(dialogs.shown[2].defaultAnswer, Answer::No);
}

TEST_F(HelperTest, NothingIsShownOrAskedOnceTerminationIsRequested) {
    ScriptedDialogs dialogs;
    dialogs.answers = {true};
    // Though a true answer is scripted, Confirma returns false and no dialog is recorded.
    termination::request();
    Mensagem(QStringLiteral("x"), 1);
    EXPECT_FALSE(Confirma(QStringLiteral("y"), 1));
    EXPECT_FALSE(ValidaData(QStringLiteral("31/02/2010")));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// ---- ValidaData under the user's short date format -------------------------------------------------

struct DateCase {
    const char* name;
    QString text;
    bool valid;
};

// Names the case in test output.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.name;
}

class ValidaDataCases : public HelperTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(ValidaDataCases, AcceptsRealDatesAndReportsTheRest) {
    ScriptedDialogs dialogs;
    const DateCase c = GetParam();
    // Invalid text must also raise the error dialog exactly once; valid text must raise none.
    EXPECT_EQ(ValidaData(c.text), c.valid) << c.text.toStdString();
    if (c.valid) {
        EXPECT_TRUE(dialogs.shown.isEmpty());
    } else {
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, kBadDate);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Erro "));
        EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Critical);
    }
}

// Valid texts are written in the format of the locale the tests run under; the invalid ones are
// invalid in every day/month/year order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidaDataCases,
    ::testing::Values(DateCase{"LeapDay", ShortDateFormat::system().format(QDate(2012, 2, 29)), true},
                      DateCase{"Ordinary", ShortDateFormat::system().format(QDate(2010, 12, 31)), true},
                      DateCase{"February31", QStringLiteral("31/02/2010"), false},
                      DateCase{"NoLeapDay", QStringLiteral("29/02/2011"), false},
                      DateCase{"DayOnly", QStringLiteral("12/  /    "), false},
                      DateCase{"Empty", QStringLiteral("  /  /    "), false},
                      DateCase{"NoText", QString(), false},
                      DateCase{"Letters", QStringLiteral("ab/cd/efgh"), false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The C locale gets day-first order, so a month-first text such as 12/31/2010 is refused.
TEST(ValidaDataLocale, PosixLocaleMeansBrazilianOrder) {
    const auto f = ShortDateFormat::fromLocale(QLocale::c());
    EXPECT_EQ(f.order, ShortDateFormat::Order::DMY);
    EXPECT_TRUE(f.parse(QStringLiteral("31/12/2010")).has_value());
    EXPECT_FALSE(f.parse(QStringLiteral("12/31/2010")).has_value());
}

// ---- Aguardar ------------------------------------------------------------------------------------

TEST_F(HelperTest, AguardarZeroDispatchesPendingEventsOnce) {
    bool ran = false;
    // A queued call only runs when events are dispatched, so ran shows whether Aguardar(0)
    // dispatched them.
    QMetaObject::invokeMethod(
        qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    const QDateTime before = QDateTime::currentDateTime();
    Aguardar(0);
    EXPECT_TRUE(ran);
    EXPECT_GT(QDateTime::currentDateTime(), before);
}

TEST_F(HelperTest, AguardarNegativeStillDispatches) {
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    // A negative time still dispatches pending events once.
    Aguardar(-5);
    EXPECT_TRUE(ran);
}

// A one-second pause: it lasts at least the second, timers and other events run meanwhile, and the
// processor is not kept busy (a spinning wait would use about a second of processor time).
TEST_F(HelperTest, AguardarWaitsIdlyWhileEventsRun) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    // Over a one-second pause a 100 ms timer fires about 10 times; at least 5 ticks are demanded
    // to allow for load.
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    const std::clock_t cpu0 = std::clock();
    Aguardar(1);
    // std::clock measures processor time, not wall time, so a busy loop would bring this near 1.
    const double cpuSeconds = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_GE(ticks, 5);
    EXPECT_LT(cpuSeconds, 0.5);
}

// After the application was told to quit, new event loops return at once; the pause must still wait
// for its time without spinning.
TEST_F(HelperTest, AguardarStillWaitsWhileTheApplicationIsQuitting) {
    // The -1 starting values make both checks fail if the single-shot lambda never ran.
    qint64 waited = -1;
    double cpuSeconds = -1;
    QTimer::singleShot(0, [&] {
        // Exit is called first, so the pause runs while the application is quitting.
        QCoreApplication::exit(0);
        QElapsedTimer clock;
        clock.start();
        const std::clock_t cpu0 = std::clock();
        Aguardar(1);
        cpuSeconds = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
        waited = clock.elapsed();
    });
    QCoreApplication::exec(); // also clears the quit state again for the following tests
    EXPECT_GE(waited, 1000);
    EXPECT_LT(cpuSeconds, 0.5);
}

// ---- IIfVariant ------------------------------------------------------------------------------------

TEST(IIfVariant, ChoosesByTheCondition) {
    const FieldValue date = FieldValue::dateTime(QDate(2010, 2, 28));
    // With a true condition the second argument is returned, here the null value; with false the
    // third.
    EXPECT_TRUE(IIfVariant(true, FieldValue::null(), date).isNull());
    EXPECT_EQ(IIfVariant(false, FieldValue::null(), date), date);
    EXPECT_EQ(IIfVariant(true, FieldValue::text(QStringLiteral("a")), FieldValue::number(1)),
              FieldValue::text(QStringLiteral("a")));
}

} // namespace
