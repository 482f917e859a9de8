// The report on its own: one folder per run that never overwrites another, lines and rows on disk as they
// come, nothing on disk for a run that was not kept, the CSV cell rules.
#include "RunReport.h"
#include "Causes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// A file that cannot be opened yields an empty array, so a missing report shows up as a failed
// expectation rather than an error.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// report.txt as text with LF line ends. On Windows it is written with a byte-order mark and CR LF only,
// as Notepad and the CSV files have them.
QByteArray reportText(const QString& path) {
    QByteArray b = contents(path);
#ifdef Q_OS_WIN
    EXPECT_TRUE(b.startsWith("\xEF\xBB\xBF")) << b.left(20).toStdString();
    b.remove(0, 3);
    // Every LF must belong to a CR LF pair; a lone LF would make the counts differ.
    EXPECT_EQ(b.count('\n'), b.count("\r\n")) << b.toStdString();
    b.replace("\r\n", "\n");
#else
    EXPECT_FALSE(b.contains('\r')) << b.toStdString();
#endif
    return b;
}

// Fixed start time, so the folder names can be checked; the name is this moment with hyphens in
// place of colons.
const QDateTime kStart(QDate(2026, 12, 13), QTime(14, 5, 9));

TEST(RunReport, EachRunGetsAFolderOfItsOwnNamedByItsStart) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("reports"));
    QStringList folders;
    // Three reports with the same start: the first gets the plain name, and later ones add -2, -3
    // instead of reusing a folder. keep and finish must both run for report.txt to exist.
    for (int i = 0; i < 3; ++i) {
        report::RunReport r(base, kStart);
        r.keep();
        r.finish();
        folders << QDir(r.folder()).dirName();
        EXPECT_TRUE(QFile::exists(r.reportPath()));
    }
    EXPECT_EQ(folders,
              (QStringList{"2026-12-13T14-05-09", "2026-12-13T14-05-09-2", "2026-12-13T14-05-09-3"}));
}

TEST(RunReport, LinesAndRowsReachTheDiskAsTheyCome) {
    QTemporaryDir dir;
    report::RunReport r(dir.path(), kStart);
    // The target is set before keep, yet report.txt already has its line right after keep, so keep
    // writes what was given earlier.
    r.setTarget(QStringLiteral("/dados/base.fdb"));
    r.keep();
    EXPECT_TRUE(reportText(r.reportPath()).contains("Destino (base Firebird): /dados/base.fdb\n"));

    r.beginTable(QStringLiteral("Clientes"), QStringLiteral("Clientes.DB"), QStringLiteral("CLIENTES"));
    r.rowsRead(2);
    // The first list holds the key fields and the second all the fields. In refused.csv the
    // message's line break becomes a space, its quotes are doubled and the cell is quoted because
    // of the ';'; each value field takes a cell of its own.
    r.rowRefused(
        {{QStringLiteral("CODIGO=001")}, {QStringLiteral("CODIGO=001"), QStringLiteral("RAZAOSOC=Ação")}},
        QStringLiteral("violation; \"PK\"\nline two"), QStringLiteral("23000"));
    // The refused row is on disk before its table ends.
    const QString refused = QDir(r.folder()).filePath(QStringLiteral("refused.csv"));
    EXPECT_EQ(contents(refused), QByteArray("\xEF\xBB\xBF"
                                            "Tabela;Chave;Motivo;SQLSTATE;Valores (campo=valor)\r\n"
                                            "CLIENTES;CODIGO=001;\"violation; \"\"PK\"\" line two\";23000;"
                                            "CODIGO=001;RAZAOSOC=A\xC3\xA7\xC3\xA3o\r\n"));
    r.rowWritten();
    // A cause recorded while the table runs is printed under that table's line.
    causes::record(QStringLiteral("a cause met during the table"));
    r.rowsInTarget(1);
    r.endTable();
    // The table's line is on disk before the run ends, its cause under it.
    const QByteArray text = reportText(r.reportPath());
    EXPECT_TRUE(
        text.contains("Clientes      sim      não              2           -                -        "
                      "          -         1          1           1\n    Causa: a cause met during the "
                      "table\n"))
        << text.toStdString();
    // The result section is missing because finish has not run yet.
    EXPECT_FALSE(text.contains("Resultado"));
    const report::Counts c = r.counts();
    EXPECT_EQ(c.refused, 1);
    // One refused row means not every row read reached the target.
    EXPECT_FALSE(c.everyRowArrived());
}

TEST(RunReport, NothingReachesTheDiskUnlessKeptAndTheCountsStayWhenTurnedOff) {
    QTemporaryDir dir;
    {
        report::RunReport r(dir.filePath(QStringLiteral("reports")), kStart);
        r.setTarget(QStringLiteral("/dados/base.fdb"));
        // Without keep, finish writes nothing, leaves reportPath empty and does not even create
        // the base folder.
        r.finish();
        EXPECT_TRUE(r.reportPath().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("reports"))));

    // An empty base turns the disk off, but keep is still allowed and the counts are still kept.
    report::RunReport off{QString(), kStart};
    off.keep();
    off.beginTable(QStringLiteral("Cobrança"), QStringLiteral("Cobranca.DB"), QStringLiteral("COBRANCA"));
    off.rowLeftOut({}, report::LeftOut::BlankEmissao, QStringLiteral("EMISSAO em branco"));
    off.rowLeftOut({}, report::LeftOut::OutsidePeriod, QStringLiteral("fora"));
    // A cause shown during the table makes endTable count the table as failed.
    causes::shown(QStringLiteral("Não foi possível transferir os dados para a tabela! Erro: x."));
    off.endTable();
    off.finish();
    EXPECT_TRUE(off.reportPath().isEmpty());
    const report::Counts c = off.counts();
    EXPECT_EQ(c.blankEmissao, 1);
    EXPECT_EQ(c.outsidePeriod, 1);
    EXPECT_EQ(c.tablesFailed, 1);
    // Rows left out also mean not every row arrived.
    EXPECT_FALSE(c.everyRowArrived());
}

// A run killed during a table leaves a report.txt that names the table, says whether its target was
// emptied, and shows that its copy did not end (no table line for it).
TEST(RunReport, ATablesStartAndEmptyingAreOnDiskBeforeItsRows) {
    QTemporaryDir dir;
    report::RunReport r(dir.path(), kStart);
    r.keep();
    r.beginTable(QStringLiteral("Clientes"), QStringLiteral("Clientes.DB"), QStringLiteral("CLIENTES"));
    r.rowsRead(7);
    r.endTable();
    r.beginTable(QStringLiteral("Cobrança"), QStringLiteral("Cobranca.DB"), QStringLiteral("COBRANCA"));
    // Start and emptying lines are written when they happen; the table line comes only at
    // endTable.
    r.tableEmptied();
    r.rowsRead(19000);
    for (int i = 0; i < 3; ++i)
        r.rowWritten();
    // What a SIGKILL leaves now: the file as it is, before any end.
    const QStringList lines = QString::fromUtf8(reportText(r.reportPath())).split(QLatin1Char('\n'));
    // Returns the index of the first line the pattern matches, or -1.
    const auto find = [&](const QString& pattern) {
        const QRegularExpression re(pattern);
        for (int i = 0; i < lines.size(); ++i)
            if (re.match(lines[i]).hasMatch())
                return i;
        return -1;
    };
    const int clientesStart = find(
        QStringLiteral("^Clientes: cópia iniciada às \\d\\d:\\d\\d:\\d\\d \\(Clientes.DB para CLIENTES\\); "
                       "sem a linha da tabela abaixo, não terminou$"));
    const int clientesLine = find(QStringLiteral("^Clientes +sim +não +7 "));
    const int cobrancaStart =
        find(QStringLiteral("^Cobrança: cópia iniciada às .* \\(Cobranca.DB para COBRANCA\\)"));
    const int cobrancaEmptied =
        find(QStringLiteral("^Cobrança: tabela COBRANCA esvaziada às \\d\\d:\\d\\d:\\d\\d$"));
    // The order of the indexes proves that each line was written before the next step.
    EXPECT_GE(clientesStart, 0) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(clientesLine, clientesStart);
    EXPECT_GT(cobrancaStart, clientesLine);
    EXPECT_GT(cobrancaEmptied, cobrancaStart);
    EXPECT_EQ(find(QStringLiteral("^Cobrança +sim")), -1); // no table line: the copy did not end
    r.finish();
}

// The run's folder and files hold client data: the owner's alone, whatever the umask.
TEST(RunReport, FolderAndFilesAreTheOwnersAlone) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Unix permissions";
#else
    QTemporaryDir dir;
    // umask 0 means any limit on the modes must come from the report code itself; the old mask is
    // restored after.
    const mode_t old = umask(0);
    QString folder;
    {
        report::RunReport r(dir.filePath(QStringLiteral("reports")), kStart);
        r.keep();
        r.beginTable(QStringLiteral("Cobrança"), QStringLiteral("Cobranca.DB"), QStringLiteral("COBRANCA"));
        r.rowRefused({{QStringLiteral("COD_CLI=001")}, {}}, QStringLiteral("refused"),
                     QStringLiteral("23000"));
        r.rowLeftOut({{QStringLiteral("COD_CLI=002")}, {}}, report::LeftOut::OutsidePeriod,
                     QStringLiteral("fora"));
        r.endTable();
        r.finish();
        folder = r.folder();
    }
    umask(old);
    const auto mode = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        // Only the permission bits are compared, not the file type.
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(folder), 0700u);
    for (const char* f : {"report.txt", "refused.csv", "left-out.csv"})
        EXPECT_EQ(mode(QDir(folder).filePath(QLatin1String(f))), 0600u) << f;
#endif
}

// The lines that say what the run was given: the settings file (or that there is none), the target (a
// relative path with the file it stands for), the commit mode, the command as the shell would read it.
TEST(RunReport, SaysWhatTheRunWasGiven) {
    QTemporaryDir dir;
    // The settings path is read in the constructor, since the variable is restored right after it
    // and the line is still expected.
    const QByteArray savedConfig = qgetenv("MUDABASE_CONFIG");
    const QString missing = dir.filePath(QStringLiteral("não-existe.ini"));
    qputenv("MUDABASE_CONFIG", QFile::encodeName(missing));
    report::RunReport r(dir.path(), kStart);
    qputenv("MUDABASE_CONFIG", savedConfig);
    // On Windows arguments with blanks or quotes go in double quotes. Elsewhere they go in single
    // quotes, with an inner quote written as '\'' and an empty argument as ''. Plain ones stay
    // bare.
    r.setCommand(
        report::commandText({QStringLiteral("mudabase"), QStringLiteral("copy"), QStringLiteral("--target"),
                             QStringLiteral("/dados/Cobrança 2010/base.fdb"),
                             QStringLiteral("--to=31/12/2010"), QStringLiteral("it's"), QString()}));
    // Each setTarget and setCommitEvery adds a line of its own; all of them are checked below.
    r.setTarget(QStringLiteral("bases/base1.fdb"));
#ifdef Q_OS_WIN
    const QString absolute = QStringLiteral("C:\\dados\\base1.fdb");
#else
    const QString absolute = QStringLiteral("/dados/base1.fdb");
#endif
    r.setTarget(absolute);
    // A target with a host part and a colon is printed as given, with no absolute path added.
    r.setTarget(QStringLiteral("servidor/3051:dados/base1.fdb"));
    r.setCommitEvery(1);
    r.setCommitEvery(1000);
    r.keep();
    const QStringList lines = QString::fromUtf8(reportText(r.reportPath())).split(QLatin1Char('\n'));
    const auto has = [&](const QString& l) {
        EXPECT_TRUE(lines.contains(l)) << "no line: " << l.toStdString() << "\nin:\n"
                                       << lines.join(QLatin1Char('\n')).toStdString();
    };
    has(QStringLiteral("Arquivo de configuração: %1 não existe; usados os valores padrão")
            .arg(QDir::toNativeSeparators(missing)));
#ifdef Q_OS_WIN
    has(QStringLiteral(
        "Comando: mudabase copy --target \"/dados/Cobrança 2010/base.fdb\" --to=31/12/2010 \"it's\" \"\""));
#else
    has(QStringLiteral(
        "Comando: mudabase copy --target '/dados/Cobrança 2010/base.fdb' --to=31/12/2010 'it'\\''s' ''"));
#endif
    has(QStringLiteral("Destino (base Firebird): bases/base1.fdb (%1)")
            .arg(QDir::toNativeSeparators(
                QDir::current().absoluteFilePath(QStringLiteral("bases/base1.fdb")))));
    has(QStringLiteral("Destino (base Firebird): ") + absolute);
    has(QStringLiteral("Destino (base Firebird): servidor/3051:dados/base1.fdb"));
    // A commit every one row is worded as one transaction per row.
    has(QStringLiteral("Gravação: uma transação por linha (commit a cada linha)"));
    has(QStringLiteral("Gravação: uma transação a cada 1000 linhas (commit a cada 1000 linhas)"));
    r.finish();
}

struct CellCase {
    const char* name;
    QStringList cells;
    QString line;
};

class CsvCells : public ::testing::TestWithParam<CellCase> {};

// csvLine quotes a cell only for ';', a double quote (doubled inside) or blanks at its edges. CR
// LF and LF each turn into one space, and an empty cell stays empty.
TEST_P(CsvCells, AreQuotedOnlyWhenNeeded) {
    EXPECT_EQ(report::csvLine(GetParam().cells), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvCells,
    ::testing::Values(CellCase{"Plain", {"COBRANCA", "COD_CLI=002", ""}, "COBRANCA;COD_CLI=002;"},
                      CellCase{"Separator", {"a;b", "c"}, "\"a;b\";c"},
                      CellCase{"Quote", {"Sr. \"D'Ângelo\""}, "\"Sr. \"\"D'Ângelo\"\"\""},
                      CellCase{"LineBreaks", {"one\r\ntwo\nthree"}, "one two three"},
                      CellCase{"EdgeBlanks", {"RAZAOSOC=Nome  "}, "\"RAZAOSOC=Nome  \""}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
