// The Start command's input checks, driven through the window: each failing check shows only its own
// message and moves the focus where it belongs; nothing is opened, asked or ended.
#include "E2ESupport.h"

namespace e2e {
namespace {

const QString kSelect = QStringLiteral("Necessário selecionar pelo menos uma tabela!");
const QString kStartDate = QStringLiteral("Necessário informar a data inicial!");
const QString kEndDate = QStringLiteral("Necessário informar a data final!");
const QString kBadDate = QStringLiteral("Necessário informar a data corretamente!");
const QString kPath = QStringLiteral("Necessário informar o diretório e o nome da base de dados destino!");

enum class Rows { None, TickedOnly, Selected };

struct CheckCase {
    const char* name;
    Rows rows;
    const char* from; // typed into EditDATA_INI ("" types nothing)
    const char* to;
    bool path; // type the target path
    QString message;
    const char* caption;
    const char* focus; // object name of the focus widget afterwards
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class StartChecks : public RunTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(StartChecks, FirstFailingCheckShowsItsMessageAndMovesTheFocus) {
    const CheckCase& c = GetParam();
    switch (c.rows) {
    case Rows::None:
        break;
    case Rows::TickedOnly:
        // Ticked with the keyboard: Down moves the focus without selecting, Space ticks.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Space);
        ASSERT_EQ(list->selectedCount(), 0);
        ASSERT_TRUE(list->isChecked(0) || list->isChecked(1) || list->isChecked(2));
        break;
    case Rows::Selected:
        clickText(0);
        break;
    }
    if (*c.from)
        typeDate(window->EditDATA_INI, QString::fromUtf8(c.from));
    if (*c.to)
        typeDate(window->EditDATA_FIN, QString::fromUtf8(c.to));
    if (c.path)
        typePath(database);
    dialogs.answers.push_back(true); // would be taken if the question came

    start();

    ASSERT_EQ(dialogs.texts(), QStringList{c.message});
    EXPECT_EQ(dialogs.shown[0].caption, QString::fromUtf8(c.caption));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(c.focus));
    // Back to idle: nothing opened, nothing ended, the cursor as it was.
    EXPECT_EQ(F_Tabelas, nullptr);
    EXPECT_EQ(DM, nullptr);
    EXPECT_FALSE(termination::requested());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(window->LabelSTATUS->text(), QStringLiteral("Processamento"));
}

const char* const kInfo = "Informação ";
const char* const kError = "Erro ";

INSTANTIATE_TEST_SUITE_P(
    E2E, StartChecks,
    ::testing::Values(
        // The first check counts selected rows; ticks do not count. The focus stays on the clicked button.
        CheckCase{"TickedButNoneSelected", Rows::TickedOnly, "01/02/2010", "28/02/2010", true, kSelect, kInfo,
                  "ButIniciar"},
        CheckCase{"NothingEntered", Rows::None, "", "", false, kSelect, kInfo, "ButIniciar"},
        CheckCase{"StartDateEmpty", Rows::Selected, "", "28/02/2010", true, kStartDate, kInfo,
                  "EditDATA_INI"},
        CheckCase{"BothDatesEmpty", Rows::Selected, "", "", true, kStartDate, kInfo, "EditDATA_INI"},
        CheckCase{"EndDateEmpty", Rows::Selected, "01/02/2010", "", true, kEndDate, kInfo, "EditDATA_FIN"},
        // An empty end date is found before an impossible start date.
        CheckCase{"EndDateEmptyBeforeBadStartDate", Rows::Selected, "31/02/2010", "", true, kEndDate, kInfo,
                  "EditDATA_FIN"},
        CheckCase{"StartDateImpossible", Rows::Selected, "31/02/2010", "28/02/2010", true, kBadDate, kError,
                  "EditDATA_INI"},
        CheckCase{"StartDateDayOnly", Rows::Selected, "01", "28/02/2010", true, kBadDate, kError,
                  "EditDATA_INI"},
        CheckCase{"EndDateImpossible", Rows::Selected, "01/02/2010", "29/02/2010", true, kBadDate, kError,
                  "EditDATA_FIN"},
        CheckCase{"BothDatesImpossible", Rows::Selected, "00/01/2010", "32/01/2010", true, kBadDate, kError,
                  "EditDATA_INI"},
        CheckCase{"PathEmpty", Rows::Selected, "01/02/2010", "28/02/2010", false, kPath, kInfo, "EditPATH1"},
        CheckCase{"BadDateBeforeEmptyPath", Rows::Selected, "01/02/2010", "31/04/2010", false, kBadDate,
                  kError, "EditDATA_FIN"}),
    [](const auto& p) { return std::string(p.param.name); });

// A failed check returns to idle: once the input is put right, the next Start runs.
TEST_F(RunTest, AfterAFailedCheckTheNextStartRuns) {
    tickAndSelect({2});
    typePeriod(QStringLiteral("01/02/2010"), QStringLiteral("28/02/2010"));
    start();
    ASSERT_EQ(dialogs.texts(), QStringList{QStringLiteral(
                                   "Necessário informar o diretório e o nome da base de dados destino!")});
    typePath(database);
    startAndConfirm();
    EXPECT_EQ(dialogs.texts().size(), 2);
    EXPECT_EQ(dialogs.texts().value(1), kQuestion);
    EXPECT_EQ(checker().count(QStringLiteral("HISTORIC")), 6);
    expectRunEnded();
}

// A path of blanks is text: the checks pass and the target's open reports the failure.
TEST_F(RunTest, PathOfBlanksPassesTheChecks) {
    tickAndSelect({2});
    typePeriod(QStringLiteral("01/02/2010"), QStringLiteral("28/02/2010"));
    typePath(QStringLiteral("   "));
    dialogs.answers.push_back(true);
    start();
    EXPECT_EQ(dialogs.texts(), QStringList{kOpenFailureText});
    expectRunEnded();
}

} // namespace
} // namespace e2e
