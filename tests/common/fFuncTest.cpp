#include "fFunc.h"

#include "ScriptedDialogs.h"
#include "ShortDate.h"
#include "Termination.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include <ctime>
#include <functional>

namespace {

const QString kBadDate = QStringLiteral("Necessário informar a data corretamente!");

// Each case starts with no termination pending.
class HelperTest : public ::testing::Test {
protected:
    void SetUp() override { termination::reset(); }
    void TearDown() override { termination::reset(); }
};

// ---- Mensagem and Confirma through the scripted host -----------------------------------------------

struct KindCase {
    int kind;
    const char* caption; // nullptr: nothing shown
    QMessageBox::Icon icon;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << "kind " << c.kind;
}

class MensagemKinds : public HelperTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MensagemKinds, CaptionAndIcon) {
    ScriptedDialogs dialogs;
    const KindCase c = GetParam();
    Mensagem(QStringLiteral("texto"), c.kind);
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

INSTANTIATE_TEST_SUITE_P(Kinds, MensagemKinds,
                         ::testing::Values(KindCase{1, "Erro ", QMessageBox::Critical},
                                           KindCase{2, "Informação ", QMessageBox::Information},
                                           KindCase{3, "Atenção ", QMessageBox::Warning},
                                           KindCase{4, "Atenção ", QMessageBox::Critical},
                                           KindCase{0, nullptr, QMessageBox::NoIcon},
                                           KindCase{5, nullptr, QMessageBox::NoIcon},
                                           KindCase{-1, nullptr, QMessageBox::NoIcon}),
                         [](const auto& paramInfo) {
                             return "Kind" + std::to_string(paramInfo.param.kind < 0
                                                                ? 100 - paramInfo.param.kind
                                                                : paramInfo.param.kind);
                         });

TEST_F(HelperTest, ConfirmaDefaultsToYesOnlyForKindOne) {
    ScriptedDialogs dialogs;
    dialogs.answers = {true, false, true};
    EXPECT_TRUE(Confirma(QStringLiteral("q1"), 1));
    EXPECT_FALSE(Confirma(QStringLiteral("q2"), 2));
    EXPECT_TRUE(Confirma(QStringLiteral("q3"), 3));
    ASSERT_EQ(dialogs.shown.size(), 3);
    for (const auto& s : dialogs.shown) {
        EXPECT_TRUE(s.question);
        EXPECT_EQ(s.caption, QStringLiteral("Atenção "));
        EXPECT_EQ(s.icon, QMessageBox::Question);
    }
    EXPECT_EQ(dialogs.shown[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(dialogs.shown[1].defaultButton, QMessageBox::No);
    EXPECT_EQ(dialogs.shown[2].defaultButton, QMessageBox::No);
}

TEST_F(HelperTest, NothingIsShownOrAskedOnceTerminationIsRequested) {
    ScriptedDialogs dialogs;
    dialogs.answers = {true};
    termination::request();
    Mensagem(QStringLiteral("x"), 1);
    EXPECT_FALSE(Confirma(QStringLiteral("y"), 1));
    EXPECT_FALSE(ValidaData(QStringLiteral("31/02/2010")));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// ---- the real message boxes on the offscreen platform ----------------------------------------------

// The visible message box, if any.
QMessageBox* visibleBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Runs `inspect` on the box once it is up (from a timer, while the box's own loop runs), then lets
// `answer` close it.
void whenBoxShows(std::function<void(QMessageBox*)> inspect) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        if (QMessageBox* box = visibleBox()) {
            poll->stop();
            poll->deleteLater();
            inspect(box);
        }
    });
    poll->start();
}

QStringList buttonTexts(QMessageBox* box) {
    QStringList t;
    for (QAbstractButton* b : box->buttons())
        t << QString::number(box->standardButton(b));
    t.sort();
    return t;
}

TEST_F(HelperTest, RealMessageBoxHasNoOwnerAndLeavesTheMainWindowEnabled) {
    QWidget main;
    main.setWindowTitle(QStringLiteral("main"));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    struct Seen {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QStringList buttons;
        QWidget* parent = reinterpret_cast<QWidget*>(1);
        Qt::WindowModality modality = Qt::ApplicationModal;
        QWidget* modalWidget = reinterpret_cast<QWidget*>(1);
    } seen;
    whenBoxShows([&](QMessageBox* box) {
        seen = {box->windowTitle(),
                box->text(),
                box->icon(),
                buttonTexts(box),
                box->parentWidget(),
                box->windowModality(),
                QApplication::activeModalWidget()};
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    Mensagem(QStringLiteral("Olá"), 4);

    EXPECT_EQ(seen.caption, QStringLiteral("Atenção "));
    EXPECT_EQ(seen.text, QStringLiteral("Olá"));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, QStringList{QString::number(QMessageBox::Ok)});
    EXPECT_EQ(seen.parent, nullptr);
    EXPECT_EQ(seen.modality, Qt::NonModal);
    EXPECT_EQ(seen.modalWidget, nullptr); // nothing blocks the main window
    EXPECT_EQ(visibleBox(), nullptr);
}

struct RealQuestionCase {
    int kind;
    bool enterAnswers;
    QMessageBox::StandardButton defaultButton;
};

void PrintTo(const RealQuestionCase& c, std::ostream* os) {
    *os << "kind " << c.kind;
}

class RealConfirma : public HelperTest, public ::testing::WithParamInterface<RealQuestionCase> {};

TEST_P(RealConfirma, EnterTakesTheDefaultButton) {
    const RealQuestionCase c = GetParam();
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QMessageBox::StandardButton def = QMessageBox::NoButton;
    Qt::WindowModality modality = Qt::NonModal;
    whenBoxShows([&](QMessageBox* box) {
        caption = box->windowTitle();
        icon = box->icon();
        buttons = buttonTexts(box);
        def = box->standardButton(box->defaultButton());
        modality = box->windowModality();
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(Confirma(QStringLiteral("Confirma?"), c.kind), c.enterAnswers);
    EXPECT_EQ(caption, QStringLiteral("Atenção "));
    EXPECT_EQ(icon, QMessageBox::Question);
    QStringList yesNo{QString::number(QMessageBox::Yes), QString::number(QMessageBox::No)};
    yesNo.sort();
    EXPECT_EQ(buttons, yesNo);
    EXPECT_EQ(def, c.defaultButton);
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RealConfirma,
                         ::testing::Values(RealQuestionCase{1, true, QMessageBox::Yes},
                                           RealQuestionCase{2, false, QMessageBox::No},
                                           RealQuestionCase{4, false, QMessageBox::No}),
                         [](const auto& paramInfo) { return "Kind" + std::to_string(paramInfo.param.kind); });

TEST_F(HelperTest, RealConfirmaAnswersYesWhenYesIsClicked) {
    whenBoxShows([](QMessageBox* box) { QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); });
    EXPECT_TRUE(Confirma(QStringLiteral("Confirma?"), 2));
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
    EXPECT_EQ(ValidaData(c.text), c.valid) << c.text.toStdString();
    if (c.valid) {
        EXPECT_TRUE(dialogs.shown.isEmpty());
    } else {
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, kBadDate);
        EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Erro "));
        EXPECT_EQ(dialogs.shown[0].icon, QMessageBox::Critical);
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

TEST(ValidaDataLocale, PosixLocaleMeansBrazilianOrder) {
    const auto f = ShortDateFormat::fromLocale(QLocale::c());
    EXPECT_EQ(f.order, ShortDateFormat::Order::DMY);
    EXPECT_TRUE(f.parse(QStringLiteral("31/12/2010")).has_value());
    EXPECT_FALSE(f.parse(QStringLiteral("12/31/2010")).has_value());
}

// ---- Aguardar ------------------------------------------------------------------------------------

TEST_F(HelperTest, AguardarZeroDispatchesPendingEventsOnce) {
    bool ran = false;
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
    Aguardar(-5);
    EXPECT_TRUE(ran);
}

// A one-second pause: it lasts at least the second, timers and other events run meanwhile, and the
// processor is not kept busy (a spinning wait would use about a second of processor time).
TEST_F(HelperTest, AguardarWaitsIdlyWhileEventsRun) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    const std::clock_t cpu0 = std::clock();
    Aguardar(1);
    const double cpuSeconds = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_GE(ticks, 5);
    EXPECT_LT(cpuSeconds, 0.5);
}

// After the application was told to quit, new event loops return at once; the pause must still wait
// for its time without spinning.
TEST_F(HelperTest, AguardarStillWaitsWhileTheApplicationIsQuitting) {
    qint64 waited = -1;
    double cpuSeconds = -1;
    QTimer::singleShot(0, [&] {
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
    EXPECT_TRUE(IIfVariant(true, FieldValue::null(), date).isNull());
    EXPECT_EQ(IIfVariant(false, FieldValue::null(), date), date);
    EXPECT_EQ(IIfVariant(true, FieldValue::text(QStringLiteral("a")), FieldValue::number(1)),
              FieldValue::text(QStringLiteral("a")));
}

} // namespace
