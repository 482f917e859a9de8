// `mudabase copy --dry-run` on the real binary: it says, row by row, what the real run that follows on the
// same target refuses and leaves out, and it leaves every table of the target as it was, however it ends.
#include "ConsoleTestSupport.h"
#include "PexaFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

const QString kDryRunLine = QStringLiteral("Simulação: nada foi gravado na base de destino");
const QStringList kTables = {QStringLiteral("CLIENTES"), QStringLiteral("VALORES"),
                             QStringLiteral("HISTORIC"), QStringLiteral("COBRANCA"),
                             QStringLiteral("PARA_SIS"), QStringLiteral("PSWPEXA")};

class DryRunTest : public ConsoleFixture {
public:
    void writeTables(int billingRows = 0) {
        fixtures::Options o;
        o.billingRows = billingRows;
        fixtures::writePexaTables(pexa, o);
    }

    // Every row of the six tables, every column, as text (blobs by content), sorted within each table.
    QStringList snapshot() const {
        Checker c(target);
        QStringList all;
        for (const QString& t : kTables) {
            QStringList rows;
            for (const auto& r : c.rows(QStringLiteral("SELECT * FROM ") + t)) {
                QStringList cells;
                for (const auto& v : r)
                    cells << (v ? QString::fromLatin1(v->toHex()) : QStringLiteral("<null>"));
                rows << t + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
            rows.sort();
            all << rows;
        }
        return all;
    }

    // copy --target <target> --report <reports/name> with the given options.
    QStringList copyArgs(const QString& reportName, const QStringList& more) const {
        return QStringList{QStringLiteral("copy"), QStringLiteral("--target"), target,
                           QStringLiteral("--report"),
                           dir.filePath(QStringLiteral("reports/") + reportName)} +
               more;
    }

    // A file of the one run kept under reports/<name>; a null string when that run wrote none.
    QString reportFile(const QString& reportName, const QString& file) const {
        const QDir base(dir.filePath(QStringLiteral("reports/") + reportName));
        const QStringList runs = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(runs.size(), 1) << reportName.toStdString();
        if (runs.isEmpty())
            return {};
        QFile f(base.filePath(runs.first() + QLatin1Char('/') + file));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// The table lines of a report.txt, from the heading to the blank line after the last table, the times of
// day masked.
QString tableLines(const QString& report) {
    const qsizetype from = report.indexOf(QStringLiteral("\nTabela "));
    const qsizetype to = report.indexOf(QStringLiteral("\n\n"), from + 1);
    if (from < 0 || to < 0)
        return {};
    static const QRegularExpression time(QStringLiteral("\\b\\d\\d:\\d\\d:\\d\\d\\b"));
    return report.mid(from, to - from).replace(time, QStringLiteral("hh:mm:ss"));
}

const QStringList kFebruary = {QStringLiteral("--from"), QStringLiteral("01/02/2010"), QStringLiteral("--to"),
                               QStringLiteral("28/02/2010")};

// ---- the dry run, then the real run on the same target ---------------------------------------------

struct PredictionCase {
    const char* name;
    QList<std::pair<QString, QString>> schemaChanges;
    QStringList schemaExtra;
    bool filledByAnEarlierCopy; // a real copy of the same tables first
    QStringList options;        // beside the February period
    int status;
    QString trigger; // the tables the report names for their triggers; empty: no such warning
    QString refusal; // a text of refused.csv (the database's reason)
};

void PrintTo(const PredictionCase& c, std::ostream* os) {
    *os << c.name;
}

class DryRunPrediction : public DryRunTest, public ::testing::WithParamInterface<PredictionCase> {};

TEST_P(DryRunPrediction, ListsWhatTheRealRunRefusesAndLeavesOutAndChangesNothing) {
    const PredictionCase& c = GetParam();
    writeTables();
    createTarget(c.schemaExtra, {}, c.schemaChanges);
    {
        Checker seed(target);
        seed.att.executeImmediate(
            QStringLiteral("INSERT INTO CLIENTES (CODIGO, RAZAOSOC) VALUES ('003', 'Nome Antigo')"));
        seed.att.executeImmediate(
            QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('ZZ', 'Antes')"));
    }
    if (c.filledByAnEarlierCopy) {
        const Result first = run(copyArgs(QStringLiteral("first"), kFebruary));
        ASSERT_NE(first.status, 1) << show(first);
    }
    const QStringList before = snapshot();

    const Result dry = run(copyArgs(QStringLiteral("dry"), kFebruary + c.options + QStringList{"--dry-run"}));
    EXPECT_EQ(dry.status, c.status) << show(dry);
    EXPECT_EQ(snapshot(), before);

    const Result real = run(copyArgs(QStringLiteral("real"), kFebruary + c.options));
    EXPECT_EQ(real.status, c.status) << show(real);
    EXPECT_NE(snapshot(), before); // the real run did change the target

    // The same refused and left-out rows, with the same reasons; the same counts, table by table.
    for (const char* file : {"refused.csv", "left-out.csv"})
        EXPECT_EQ(reportFile(QStringLiteral("dry"), QLatin1String(file)),
                  reportFile(QStringLiteral("real"), QLatin1String(file)))
            << file;
    const QString dryReport = reportFile(QStringLiteral("dry"), QStringLiteral("report.txt"));
    const QString realReport = reportFile(QStringLiteral("real"), QStringLiteral("report.txt"));
    EXPECT_FALSE(tableLines(realReport).isEmpty()) << realReport.toStdString();
    EXPECT_EQ(tableLines(dryReport).toStdString(), tableLines(realReport).toStdString());
    EXPECT_TRUE(reportFile(QStringLiteral("dry"), QStringLiteral("left-out.csv"))
                    .contains(QStringLiteral("EMISSAO em branco")));
    if (!c.refusal.isEmpty()) {
        EXPECT_TRUE(reportFile(QStringLiteral("dry"), QStringLiteral("refused.csv")).contains(c.refusal));
    }

    // It says what it was, in the report, its progress and its last line.
    EXPECT_TRUE(dryReport.startsWith(kDryRunLine + QLatin1Char('\n'))) << dryReport.toStdString();
    EXPECT_FALSE(realReport.contains(QStringLiteral("Simulação")));
    // The trigger warning is the dry run's own: the last line counts it, the real run's has nothing of it.
    QString dryOut = dry.out;
    if (!c.trigger.isEmpty()) {
        EXPECT_EQ(dryOut.count(QStringLiteral("; 1 aviso(s), ver acima")), 1) << dryOut.toStdString();
        dryOut.remove(QStringLiteral("; 1 aviso(s), ver acima"));
    }
    EXPECT_EQ(dryOut.toStdString(),
              (QStringLiteral("Simulação, nada foi gravado. ") + real.out).toStdString());
    EXPECT_TRUE(dry.err.contains(QStringLiteral("Clientes (simulação): 7 de 7 linhas"))) << show(dry);
    EXPECT_EQ(dryReport.contains(QStringLiteral("gatilhos (triggers) em ") + c.trigger), !c.trigger.isEmpty())
        << dryReport.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DryRunPrediction,
    ::testing::Values(
        // A client already there, names too long for the target's rule, bills with a blank EMISSAO or
        // outside the period, a trigger drawing from a generator.
        PredictionCase{
            "RefusedRowsAndBillsLeftOut",
            {},
            {QStringLiteral(
                 "ALTER TABLE CLIENTES ADD CONSTRAINT CK_RAZAOSOC CHECK (CHAR_LENGTH(RAZAOSOC) <= 25)"),
             QStringLiteral("CREATE GENERATOR G_VALORES"),
             QStringLiteral("CREATE TRIGGER TI_VALORES FOR VALORES BEFORE INSERT AS BEGIN "
                            "NEW.VR_HONORA = NEW.VR_HONORA + 0 * GEN_ID(G_VALORES, 1); END")},
            false,
            {},
            3,
            QStringLiteral("VALORES"),
            QStringLiteral("CK_RAZAOSOC")},
        // A value longer than the target's column ends its table after the rows before it; the later
        // tables go on.
        PredictionCase{"ATableFailsOnAValueTooLong",
                       {{QStringLiteral("HISTORICO  VARCHAR(23)"), QStringLiteral("HISTORICO VARCHAR(20)")}},
                       {},
                       false,
                       {},
                       1,
                       {},
                       QStringLiteral("value too long for field 'HISTORICO'")},
        // Every table full from an earlier copy, emptied first: the dry run empties nothing for good.
        PredictionCase{"EmptyingFirst", {}, {}, true, {QStringLiteral("--empty")}, 3, {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- a dry run that does not reach its end ----------------------------------------------------------

struct EndCase {
    const char* name;
    int signal;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class DryRunEnded : public DryRunTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DryRunEnded, MidwayLeavesTheTargetAsItWas) {
    const EndCase& c = GetParam();
    writeTables(20000);
    createTarget({}, {});
    {
        // Rows in most tables, a bill among them: each one must still be there.
        Checker seed(target);
        for (const char* sql :
             {"INSERT INTO CLIENTES (CODIGO, RAZAOSOC) VALUES ('001', 'Nome Antigo')",
              "INSERT INTO CLIENTES (CODIGO, RAZAOSOC) VALUES ('999', 'Só no destino')",
              "INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('ZZ', 'Antes')",
              "INSERT INTO VALORES (CODIGO_HO, VR_HONORA) VALUES ('9', 12.5)",
              "INSERT INTO COBRANCA (COD_CLI, MES, ANO, NMES) VALUES ('001', 'JANEIRO', '2001', '01')"})
            seed.att.executeImmediate(QString::fromUtf8(sql));
    }
    const QStringList before = snapshot();

    // Emptying every table, then the bills: the signal comes while the bills are copied.
    QProcess p;
    p.setProcessEnvironment(noDisplayEnvironment());
    // A signal ignored when the program starts stays ignored (as under nohup): start it with the defaults.
    p.setChildProcessModifier([] {
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            std::signal(s, SIG_DFL);
    });
    p.start(kProgram,
            copyArgs(QStringLiteral("dry"),
                     {QStringLiteral("--from"), QStringLiteral("01/01/2001"), QStringLiteral("--to"),
                      QStringLiteral("31/12/2011"), QStringLiteral("--empty"), QStringLiteral("--dry-run")}));
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains("Clientes (simulação):") && clock.elapsed() < 120000 &&
           p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Clientes (simulação):")) << err.toStdString();
    ::kill(static_cast<pid_t>(p.processId()), c.signal);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += p.readAllStandardError();
    EXPECT_FALSE(QRegularExpression(QStringLiteral("Cobrança \\(simulação\\): (\\d+) de \\1 "))
                     .match(QString::fromUtf8(err))
                     .hasMatch())
        << "the bills were done before the signal\n"
        << err.toStdString();
    if (c.signal == SIGKILL) {
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    } else {
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + c.signal) << err.toStdString();
        const QString report = reportFile(QStringLiteral("dry"), QStringLiteral("report.txt"));
        EXPECT_TRUE(report.startsWith(kDryRunLine)) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Interrompida pelo sinal"))) << report.toStdString();
    }
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, DryRunEnded,
                         ::testing::Values(EndCase{"SIGKILL", SIGKILL}, EndCase{"SIGTERM", SIGTERM}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
