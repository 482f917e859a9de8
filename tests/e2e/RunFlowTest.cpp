// The course of a run through the window: the question, the table loop and its gauge, open failures,
// and what the toolbar does while tables are being copied.
#include "E2ESupport.h"

namespace e2e {
namespace {

// Rows already in the target before a run, to show what a run did not touch.
const QStringList kSeedRows{
    QStringLiteral("INSERT INTO CLIENTES (CODIGO, RAZAOSOC) VALUES ('999', 'Cliente Antigo')"),
    QStringLiteral("INSERT INTO COBRANCA (COD_CLI, MES, ANO) VALUES ('777', 'JANEIRO', '2010')"),
    QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('99', 'Antigo')"),
};

TEST_F(RunTest, SelectedButUntickedRunAsksAndCopiesNothing) {
    seed(kSeedRows);
    clickText(3); // selects "Parâmetros" without ticking it
    typePeriod(QStringLiteral("01/02/2010"), QStringLiteral("28/02/2010"));
    typePath(database);
    ASSERT_TRUE(window->CheckBoxEXCLUIR1->isChecked());

    startAndConfirm();

    ASSERT_EQ(dialogs.texts(), QStringList{kQuestion});
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Atenção "));
    EXPECT_TRUE(dialogs.shown[0].question);
    EXPECT_EQ(dialogs.shown[0].defaultAnswer, Answer::No);
    // The loop walked all six positions without calling a copier.
    EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS")),
              QStringList{QStringLiteral("Processo encerrado!")});
    EXPECT_TRUE(watch->texts(QStringLiteral("LabelSTATUS_TAB")).isEmpty());
    EXPECT_EQ(window->Gauge1->percent(), 100);
    EXPECT_EQ(window->Gauge1->percentText(), QStringLiteral("100%"));
    Checker c = checker();
    EXPECT_EQ(c.count(QStringLiteral("CLIENTES")), 1);
    EXPECT_EQ(c.count(QStringLiteral("COBRANCA")), 1);
    EXPECT_EQ(c.count(QStringLiteral("HISTORIC")), 1);
    EXPECT_EQ(c.count(QStringLiteral("PARA_SIS")), 0);
    expectRunEnded();
}

TEST_F(RunTest, NoAtTheQuestionCopiesNothingClosesBothAndEnds) {
    seed(kSeedRows);
    fillInputs({0, 1, 2, 3, 4, 5});
    dialogs.answers.push_back(false);

    start();

    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion});
    EXPECT_TRUE(watch->seen.isEmpty());
    EXPECT_EQ(window->LabelSTATUS->text(), QStringLiteral("Processamento"));
    EXPECT_EQ(window->Gauge1->progress(), 0);
    // Both databases were opened for the question, then closed.
    ASSERT_NE(F_Tabelas, nullptr);
    ASSERT_NE(DM, nullptr);
    Checker c = checker();
    EXPECT_EQ(c.count(QStringLiteral("CLIENTES")), 1); // not even emptied
    EXPECT_EQ(c.count(QStringLiteral("COBRANCA")), 1);
    EXPECT_EQ(c.count(QStringLiteral("VALORES")), 0);
    expectRunEnded();
}

TEST_F(RunTest, TableGaugeFollowsTheListPositions) {
    fillInputs({1, 5});

    startAndConfirm();

    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion});
    const QList<Shown> status = watch->of(QStringLiteral("LabelSTATUS"));
    ASSERT_EQ(status.size(), 3);
    EXPECT_EQ(status[0].text, QStringLiteral("Transferindo dados da tabela Cobrança"));
    EXPECT_EQ(status[0].gauge1Percent, 20);
    EXPECT_EQ(status[1].text, QStringLiteral("Transferindo dados da tabela Valores"));
    EXPECT_EQ(status[1].gauge1Percent, 100);
    EXPECT_EQ(status[2].text, QStringLiteral("Processo encerrado!"));
    // Every record line was drawn with the table gauge at its table's position.
    int billing = 0, values = 0;
    for (const Shown& s : watch->of(QStringLiteral("LabelSTATUS_TAB"))) {
        if (s.text.endsWith(QStringLiteral(" - Cobrança "))) {
            ++billing;
            EXPECT_EQ(s.gauge1Percent, 20) << s.text.toStdString();
        } else {
            ++values;
            EXPECT_TRUE(s.text.contains(QStringLiteral(" - Valores "))) << s.text.toStdString();
            EXPECT_EQ(s.gauge1Percent, 100) << s.text.toStdString();
        }
    }
    EXPECT_EQ(billing, 7);
    EXPECT_EQ(values, 5);
    EXPECT_EQ(window->Gauge1->percent(), 100);
    Checker c = checker();
    EXPECT_EQ(c.count(QStringLiteral("COBRANCA")), 7);
    EXPECT_EQ(c.count(QStringLiteral("VALORES")), 5);
    EXPECT_EQ(c.count(QStringLiteral("CLIENTES")), 0);
    expectRunEnded();
}

// ---- open failures ---------------------------------------------------------------------------------

struct OpenCase {
    const char* name;
    enum Source { SourceOk, TableMissing, AliasMissing } source;
    enum Target { TargetOk, TargetMissing } target;
    bool sourceMessage; // the one message seen: the source's (else the target's)
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenFailures : public RunTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenFailures, OnlyTheFirstMessageNoQuestionNothingTransferred) {
    const OpenCase& c = GetParam();
    seed(kSeedRows);
    if (c.source == OpenCase::TableMissing) {
        ASSERT_TRUE(QFile::remove(QDir(pexa).filePath(QStringLiteral("Historic.DB"))));
    }
    if (c.source == OpenCase::AliasMissing)
        writeSettings(QString());
    tickAndSelect({0, 1, 2, 3, 4, 5});
    typePeriod(QStringLiteral("01/02/2010"), QStringLiteral("28/02/2010"));
    typePath(c.target == OpenCase::TargetOk ? database : dir.filePath(QStringLiteral("nada/base1.fdb")));
    dialogs.answers.push_back(true);

    start();

    EXPECT_EQ(dialogs.texts(), QStringList{c.sourceMessage ? kOpenFailure : kOpenFailureText});
    EXPECT_EQ(dialogs.shown.value(0).caption, QStringLiteral("Erro "));
    EXPECT_EQ(dialogs.answers.size(), 1u); // the question was never put
    EXPECT_TRUE(watch->seen.isEmpty());
    EXPECT_EQ(window->Gauge1->progress(), 0);
    Checker chk = checker();
    EXPECT_EQ(chk.count(QStringLiteral("CLIENTES")), 1);
    EXPECT_EQ(chk.count(QStringLiteral("COBRANCA")), 1);
    EXPECT_EQ(chk.count(QStringLiteral("HISTORIC")), 1);
    EXPECT_EQ(chk.count(QStringLiteral("VALORES")), 0);
    expectRunEnded();
}

INSTANTIATE_TEST_SUITE_P(
    E2E, OpenFailures,
    ::testing::Values(OpenCase{"TargetFileMissing", OpenCase::SourceOk, OpenCase::TargetMissing, false},
                      OpenCase{"SourceTableMissing", OpenCase::TableMissing, OpenCase::TargetOk, true},
                      OpenCase{"SourceAliasMissing", OpenCase::AliasMissing, OpenCase::TargetOk, true},
                      OpenCase{"BothFail", OpenCase::TableMissing, OpenCase::TargetMissing, true}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the toolbar during a run ----------------------------------------------------------------------

TEST_F(RunTest, SecondStartIsIgnoredAndExitDoesNotInterrupt) {
    fillInputs({0, 5});
    int clicks = 0;
    watch->hook = [&](const Shown& s) {
        if (s.text == QStringLiteral("Transferindo registro 2 de 7 - Cliente Conceição & Filhos Ltda") &&
            clicks++ == 0)
            ProgressWatch::later([this] {
                dialogs.answers.push_back(true); // a second run would take this
                QTest::mouseClick(window->ButIniciar, Qt::LeftButton);
                QTest::mouseClick(window->ButSair, Qt::LeftButton);
            });
    };

    startAndConfirm();

    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion});
    EXPECT_EQ(dialogs.answers.size(), 1u);
    EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS")),
              (QStringList{QStringLiteral("Transferindo dados da tabela Clientes"),
                           QStringLiteral("Transferindo dados da tabela Valores"),
                           QStringLiteral("Processo encerrado!")}));
    Checker c = checker();
    EXPECT_EQ(c.count(QStringLiteral("CLIENTES")), 7);
    EXPECT_EQ(c.count(QStringLiteral("VALORES")), 5);
    expectRunEnded();
}

// Closing the window during a run acts as Exit: the window stays up, the run goes on to its end, and the
// program ends after it.
TEST_F(RunTest, ClosingTheWindowDuringARunEndsTheProgramAfterIt) {
    fillInputs({0, 5});
    bool closed = false;
    bool stillVisible = false;
    watch->hook = [&](const Shown& s) {
        if (!closed && s.text.contains(QStringLiteral(" - Cliente "))) {
            closed = true;
            ProgressWatch::later([&] {
                window->close();
                stillVisible = window->isVisible();
            });
        }
    };

    startAndConfirm();

    EXPECT_TRUE(closed);
    EXPECT_TRUE(stillVisible);
    EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS")).last(), QStringLiteral("Processo encerrado!"));
    Checker c = checker();
    EXPECT_EQ(c.count(QStringLiteral("CLIENTES")), 7);
    EXPECT_EQ(c.count(QStringLiteral("VALORES")), 5);
    expectRunEnded();
    // Once the run is over, closing is plain closing again.
    EXPECT_TRUE(window->close());
}

// Exit pressed, or the window closed, during a copy or while "Processo encerrado!" is shown: the run goes on
// to its end in view, the failure box of a later table still shows (a HISTORIC column too narrow for the
// texts), and the program then ends through its quit path.
struct ExitCase {
    const char* name;
    bool atTheEnd;    // else during the clients' copy
    bool closeWindow; // else the Exit button
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ExitDuringARun : public RunTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitDuringARun, EndsTheProgramAfterTheRunAndKeepsItsBoxes) {
    const ExitCase& c = GetParam();
    seed({QStringLiteral("DROP TABLE HISTORIC"),
          QStringLiteral("CREATE TABLE HISTORIC (CODIGO_HIS CHAR(2) NOT NULL, HISTORICO VARCHAR(5), "
                         "CONSTRAINT PK_HISTORIC PRIMARY KEY (CODIGO_HIS))")});
    fillInputs({0, 2});
    bool pressed = false;
    bool visibleAfter = false;
    watch->hook = [&](const Shown& s) {
        const bool now = c.atTheEnd ? s.text == QStringLiteral("Processo encerrado!")
                                    : s.text.contains(QStringLiteral(" - Cliente "));
        if (pressed || !now)
            return;
        pressed = true;
        ProgressWatch::later([&] {
            if (c.closeWindow)
                window->close();
            else
                QTest::mouseClick(window->ButSair, Qt::LeftButton);
            visibleAfter = window->isVisible();
        });
    };
    dialogs.answers.push_back(true);

    EXPECT_TRUE(endsThroughQuit([this] { start(); })) << "the program stayed open after the run";

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(visibleAfter);
    ASSERT_EQ(dialogs.texts().size(), 2) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dialogs.texts()[0], kQuestion);
    EXPECT_TRUE(dialogs.texts()[1].startsWith(kCopyFailure)) << dialogs.texts()[1].toStdString();
    EXPECT_TRUE(dialogs.texts()[1].contains(QStringLiteral("HISTORICO"))) << dialogs.texts()[1].toStdString();
    EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("Informação "));
    EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS")).last(), QStringLiteral("Processo encerrado!"));
    Checker chk = checker();
    EXPECT_EQ(chk.count(QStringLiteral("CLIENTES")), 7);
    expectRunEnded();
}

INSTANTIATE_TEST_SUITE_P(E2E, ExitDuringARun,
                         ::testing::Values(ExitCase{"ExitDuringTheCopy", false, false},
                                           ExitCase{"CloseDuringTheCopy", false, true},
                                           ExitCase{"ExitAtTheEnd", true, false},
                                           ExitCase{"CloseAtTheEnd", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Clear while the clients are copied: the clients were emptied before (the box was ticked when their copy
// started), the billing copy then finds no dates and fails with its message, the standard texts that
// follow are copied without emptying.
TEST_F(RunTest, DatesClearedDuringTheRunFailTheBillingCopyOnly) {
    seed(kSeedRows);
    fillInputs({0, 1, 2});
    ASSERT_TRUE(window->CheckBoxEXCLUIR1->isChecked());
    bool cleared = false;
    watch->hook = [&](const Shown& s) {
        if (!cleared && s.text.contains(QStringLiteral(" - Cliente "))) {
            cleared = true;
            ProgressWatch::later([this] { QTest::mouseClick(window->ButCancelar, Qt::LeftButton); });
        }
    };

    startAndConfirm();

    ASSERT_EQ(dialogs.texts().size(), 2) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dialogs.texts()[0], kQuestion);
    const QString failure = dialogs.texts()[1];
    EXPECT_TRUE(failure.startsWith(kCopyFailure)) << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(QLatin1Char('.')));
    EXPECT_GT(failure.size(), kCopyFailure.size() + 1); // the reader's own text follows
    EXPECT_EQ(dialogs.shown[1].caption, QStringLiteral("Informação "));
    EXPECT_EQ(window->EditDATA_INI->text(), QStringLiteral("  /  /    "));
    EXPECT_FALSE(window->CheckBoxEXCLUIR1->isChecked());

    Checker c = checker();
    EXPECT_EQ(column(QStringLiteral("SELECT CODIGO FROM CLIENTES ORDER BY CODIGO")),
              (QStringList{"001", "002", "003", "004", "005", "006", "007"}));
    EXPECT_EQ(column(QStringLiteral("SELECT COD_CLI FROM COBRANCA")),
              QStringList{"777"});                     // neither emptied nor filled
    EXPECT_EQ(c.count(QStringLiteral("HISTORIC")), 7); // the old row kept, all six new ones added
    EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS")).last(), QStringLiteral("Processo encerrado!"));
    expectRunEnded();
}

} // namespace
} // namespace e2e
