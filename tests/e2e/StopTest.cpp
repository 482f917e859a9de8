// An ending signal during a run: the billing copy stops after the row being written is committed, the
// tables still to come are left alone, both databases are closed and the program ends through its quit
// path with the signal's status. Also a signal while the question is up.
#include "Copiers.h"
#include "E2ESupport.h"
#include "StopRequest.h"

#include <csignal>

namespace e2e {
namespace {

const QString kFrom = QStringLiteral("01/01/2009");
const QString kTo = QStringLiteral("31/12/2011");
constexpr int kBillsInPeriod = 11;

struct StopCase {
    const char* name;
    int signal;
    int row; // the billing row whose progress line raises the signal; 0: while the question is up
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class StopDuringARun : public RunTest, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override {
        stop::reset();
        // The program's handlers, from the signals' defaults (a test started from a background job
        // inherits SIGINT ignored, and that would be kept), before the client library is loaded.
        for (int number : {SIGTERM, SIGINT, SIGHUP})
            std::signal(number, SIG_DFL);
        stop::installSignalHandlers();
        RunTest::SetUp();
    }
    void TearDown() override {
        RunTest::TearDown();
        stop::reset();
    }

    // "COD|MES|ANO" of the first rows of the billing source in the period, in the order they are read.
    QStringList firstBills(int rows) {
        AbrirTabelasParadox();
        SourceTable& t = F_Tabelas->TbCobranca;
        FiltrarTabela(t, billingPeriodFilter(kFrom, kTo));
        QStringList keys;
        for (t.first(); !t.eof() && keys.size() < rows; t.next())
            keys << QStringList{t.fieldByName(QStringLiteral("COD_CLI")).asString(),
                                t.fieldByName(QStringLiteral("MES")).asString(),
                                t.fieldByName(QStringLiteral("ANO")).asString()}
                        .join(QLatin1Char('|'));
        FecharTabelasParadox();
        keys.sort();
        return keys;
    }

    // The run's report.txt, where the causes of the run are written.
    QString reportText() const {
        QFile f(window->lastReport());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_P(StopDuringARun, StopsAfterTheCommittedRowAndEndsWithTheSignalsStatus) {
    const StopCase& c = GetParam();
    seed({QStringLiteral("INSERT INTO VALORES (CODIGO_HO, VR_HONORA) VALUES ('99', 1)"),
          QStringLiteral("INSERT INTO COBRANCA (COD_CLI, MES, ANO) VALUES ('777', 'JANEIRO', '2010')")});
    fillInputs({1, 5}, kFrom, kTo);
    ASSERT_TRUE(window->CheckBoxEXCLUIR1->isChecked());
    const QString line =
        QStringLiteral("Transferindo registro %1 de %2 - Cobrança ").arg(c.row).arg(kBillsInPeriod);
    watch->hook = [&](const Shown& s) {
        if (c.row > 0 && s.text == line)
            std::raise(c.signal);
    };
    dialogs.onShow = [&](const ScriptedDialogs::Shown& s) {
        if (c.row == 0 && s.question)
            std::raise(c.signal);
    };
    dialogs.answers.push_back(true);

    EXPECT_TRUE(endsThroughQuit([this] { start(); })) << "the program stayed open after the run";

    EXPECT_EQ(stop::exitStatus(), 128 + c.signal);
    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion}); // no box after the signal
    EXPECT_TRUE(watch->texts(QStringLiteral("LabelSTATUS")).endsWith(QStringLiteral("Processo encerrado!")));
    EXPECT_FALSE(watch->texts(QStringLiteral("LabelSTATUS"))
                     .contains(QStringLiteral("Transferindo dados da tabela Valores")));
    const QString name = QString::fromLatin1(c.name);
    const QString report = reportText();
    if (c.row > 0) {
        EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS_TAB")).last(), line);
        // Emptied, then exactly the rows up to the one being written when the signal came.
        EXPECT_EQ(column(QStringLiteral("SELECT COD_CLI, MES, ANO FROM COBRANCA ORDER BY COD_CLI, MES, ANO")),
                  firstBills(c.row));
        EXPECT_TRUE(
            report.contains(QStringLiteral("COBRANCA: execução interrompida pelo sinal %1 depois da linha "
                                           "%2 de %3 da origem, já confirmada; nenhuma linha seguinte "
                                           "foi enviada ao destino")
                                .arg(name)
                                .arg(c.row)
                                .arg(kBillsInPeriod)))
            << report.toStdString();
    } else {
        // The question counted as No (the scripted Yes came too late): nothing emptied, nothing copied.
        EXPECT_EQ(column(QStringLiteral("SELECT COD_CLI, MES, ANO FROM COBRANCA")),
                  QStringList{"777|JANEIRO|2010"});
    }
    // The table after it was neither emptied nor filled.
    EXPECT_EQ(column(QStringLiteral("SELECT TRIM(CODIGO_HO) FROM VALORES")), QStringList{"99"});
    EXPECT_TRUE(report.contains(
        QStringLiteral("VALORES: não copiada, a execução foi interrompida pelo sinal ") + name))
        << report.toStdString();
    EXPECT_TRUE(report.contains(
        QStringLiteral("Execução encerrada pelo sinal %1; o destino e a origem foram fechados").arg(name)))
        << report.toStdString();
    expectRunEnded();
}

INSTANTIATE_TEST_SUITE_P(E2E, StopDuringARun,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM, 4}, StopCase{"SIGINT", SIGINT, 1},
                                           StopCase{"SIGHUP", SIGHUP, kBillsInPeriod},
                                           StopCase{"SIGTERM", SIGTERM, 0}),
                         [](const auto& p) {
                             return std::string(p.param.name) + (p.param.row == 0
                                                                     ? "AtTheQuestion"
                                                                     : "AtRow" + std::to_string(p.param.row));
                         });

} // namespace
} // namespace e2e
