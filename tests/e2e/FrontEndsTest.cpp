// The window and the command line run the same procedure: one scenario through both gives the same report,
// apart from what started the run and the times of day.
#include "E2ESupport.h"
#include "ProgramProcess.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>

namespace e2e {
namespace {

// The report folder's three files as text, without the line naming the command that started the run, with
// the target's path and every time of day masked. A file the run did not write reads as "(none)".
QString comparable(const QString& runFolder, const QString& target) {
    QString all;
    for (const char* name : {"report.txt", "refused.csv", "left-out.csv"}) {
        QFile f(QDir(runFolder).filePath(QLatin1String(name)));
        all += QStringLiteral("== %1\n").arg(QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly)) {
            all += QStringLiteral("(none)\n");
            continue;
        }
        QString text = QString::fromUtf8(f.readAll());
        text.replace(target, QStringLiteral("<target>"));
        text.remove(
            QRegularExpression(QStringLiteral("^Comando: [^\n]*\n"), QRegularExpression::MultilineOption));
        text.replace(QRegularExpression(QStringLiteral("\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}:\\d{2}")),
                     QStringLiteral("<date-time>"));
        text.replace(QRegularExpression(QStringLiteral("\\b\\d{2}:\\d{2}:\\d{2}\\b")),
                     QStringLiteral("<time>"));
        all += text;
    }
    return all;
}

// The one run folder under a reports folder.
QString onlyRunFolder(const QString& reports) {
    const QStringList runs = QDir(reports).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(runs.size(), 1) << reports.toStdString() << ": " << runs.join(QLatin1Char(' ')).toStdString();
    return runs.isEmpty() ? QString() : QDir(reports).filePath(runs.first());
}

struct FrontEndsCase {
    const char* name;
    std::vector<int> rows; // ticked rows of the table list
    const char* tables;    // the same rows for --tables
};

void PrintTo(const FrontEndsCase& c, std::ostream* os) {
    *os << c.name;
}

class FrontEndsTest : public RunTest, public ::testing::WithParamInterface<FrontEndsCase> {};

// Clients (one refused as a duplicate of a row already there), with or without billing (bills outside the
// period and one with a blank EMISSAO left out) and fee values, without emptying, into two fresh targets
// seeded alike; the period is given to both even when billing is not copied.
TEST_P(FrontEndsTest, WindowAndCommandLineWriteTheSameReport) {
    const FrontEndsCase& c = GetParam();
    const QString seedClient =
        QStringLiteral("INSERT INTO CLIENTES (CODIGO, RAZAOSOC) VALUES ('002', 'Nome Antigo')");
    seed({seedClient});
    tickAndSelect(c.rows);
    typePeriod(QStringLiteral("01/02/2010"), QStringLiteral("28/02/2010"));
    typePath(database);
    setEmptying(false);
    startAndConfirm();
    expectRunEnded();
    const QString windowRun = onlyRunFolder(reportsFolder());
    ASSERT_FALSE(windowRun.isEmpty());
    const QString windowTarget = database;

    // The same again from the command line, into a second target made and seeded the same way.
    database = dir.filePath(QStringLiteral("second.fdb"));
    createTargetDatabase(settings::clientLibrary(), database, TargetDir::params());
    seed({seedClient});
    const QString consoleReports = dir.filePath(QStringLiteral("console-reports"));
    QProcess p;
    p.setProcessEnvironment(noDisplayEnvironment());
    p.start(kProgram,
            {QStringLiteral("copy"), QStringLiteral("--target"), database, QStringLiteral("--tables"),
             QLatin1String(c.tables), QStringLiteral("--from"), QStringLiteral("01/02/2010"),
             QStringLiteral("--to"), QStringLiteral("28/02/2010"), QStringLiteral("--keep"),
             QStringLiteral("--report"), consoleReports, QStringLiteral("--quiet")});
    ASSERT_TRUE(p.waitForFinished(300000));
    EXPECT_EQ(p.exitCode(), 3) << p.readAllStandardError().toStdString(); // rows did not all arrive
    const QString consoleRun = onlyRunFolder(consoleReports);
    ASSERT_FALSE(consoleRun.isEmpty());

    const QString fromWindow = comparable(windowRun, windowTarget);
    EXPECT_TRUE(fromWindow.contains(QStringLiteral("CODIGO=002"))) << fromWindow.toStdString();
    EXPECT_EQ(comparable(consoleRun, database).toStdString(), fromWindow.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FrontEndsTest,
    ::testing::Values(FrontEndsCase{"WithBilling", {0, 1, 5}, "clientes,cobranca,valores"},
                      FrontEndsCase{"WithoutBilling", {0, 5}, "clientes,valores"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
