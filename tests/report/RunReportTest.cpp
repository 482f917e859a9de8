// The report on its own: one folder per run that never overwrites another, lines and rows on disk as they
// come, nothing on disk for a run that was not kept, the CSV cell rules.
#include "RunReport.h"
#include "Causes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QDateTime kStart(QDate(2026, 12, 13), QTime(14, 5, 9));

TEST(RunReport, EachRunGetsAFolderOfItsOwnNamedByItsStart) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("reports"));
    QStringList folders;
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
    r.setTarget(QStringLiteral("/dados/base.fdb"));
    r.keep();
    EXPECT_TRUE(contents(r.reportPath()).contains("Destino (base Firebird): /dados/base.fdb\n"));

    r.beginTable(QStringLiteral("Clientes"), QStringLiteral("Clientes.DB"), QStringLiteral("CLIENTES"));
    r.rowsRead(2);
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
    causes::record(QStringLiteral("a cause met during the table"));
    r.rowsInTarget(1);
    r.endTable();
    // The table's line is on disk before the run ends, its cause under it.
    const QByteArray text = contents(r.reportPath());
    EXPECT_TRUE(
        text.contains("Clientes      sim      não              2           -                -        "
                      "          -         1          1           1\n    Causa: a cause met during the "
                      "table\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Resultado"));
    const report::Counts c = r.counts();
    EXPECT_EQ(c.refused, 1);
    EXPECT_FALSE(c.everyRowArrived());
}

TEST(RunReport, NothingReachesTheDiskUnlessKeptAndTheCountsStayWhenTurnedOff) {
    QTemporaryDir dir;
    {
        report::RunReport r(dir.filePath(QStringLiteral("reports")), kStart);
        r.setTarget(QStringLiteral("/dados/base.fdb"));
        r.finish();
        EXPECT_TRUE(r.reportPath().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("reports"))));

    report::RunReport off{QString(), kStart};
    off.keep();
    off.beginTable(QStringLiteral("Cobrança"), QStringLiteral("Cobranca.DB"), QStringLiteral("COBRANCA"));
    off.rowLeftOut({}, report::LeftOut::BlankEmissao, QStringLiteral("EMISSAO em branco"));
    off.rowLeftOut({}, report::LeftOut::OutsidePeriod, QStringLiteral("fora"));
    causes::shown(QStringLiteral("Não foi possível transferir os dados para a tabela! Erro: x."));
    off.endTable();
    off.finish();
    EXPECT_TRUE(off.reportPath().isEmpty());
    const report::Counts c = off.counts();
    EXPECT_EQ(c.blankEmissao, 1);
    EXPECT_EQ(c.outsidePeriod, 1);
    EXPECT_EQ(c.tablesFailed, 1);
    EXPECT_FALSE(c.everyRowArrived());
}

struct CellCase {
    const char* name;
    QStringList cells;
    QString line;
};

class CsvCells : public ::testing::TestWithParam<CellCase> {};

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
