// The run report of whole runs: report.txt's lines, the rows of refused.csv and left-out.csv (keys, values,
// the database's reason), the report of a failed open, the old system's lock files, a report folder that
// cannot be written, and the hand-over of report.txt to the desktop.
#include "E2ESupport.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace e2e {
namespace {

// Stands in for the desktop: receives the file URLs the program asks the desktop to open.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    DesktopOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~DesktopOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toLocalFile(); }
};

// Everything a process writes to standard error while one of these lives.
class StderrCapture {
public:
    explicit StderrCapture(const QString& file) : path_(QFile::encodeName(file)) {
        std::fflush(stderr);
        saved_ = dup(2);
        FILE* f = std::fopen(path_.constData(), "w");
        dup2(fileno(f), 2);
        std::fclose(f);
    }
    ~StderrCapture() { restore(); }
    QString text() {
        restore();
        QFile f(QString::fromLocal8Bit(path_));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    QByteArray path_;
    int saved_ = -1;
};

// A file of the report as text; its bytes must be valid UTF-8 (a BOM first when bom is set).
QString readUtf8(const QString& path, bool bom) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    QByteArray bytes = f.readAll();
    if (bom) {
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << path.toStdString() << " has no byte-order mark";
        bytes.remove(0, 3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    EXPECT_FALSE(utf8.hasError()) << path.toStdString() << " is not UTF-8";
    return text;
}

// The rows of a report CSV (';' between cells, '"' around a cell that needs it); the header first.
std::vector<QStringList> readCsv(const QString& path) {
    const QString text = readUtf8(path, true);
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                cell += c, ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                cell += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            row << std::exchange(cell, {});
        } else if (c == QLatin1Char('\r')) {
        } else if (c == QLatin1Char('\n')) {
            row << std::exchange(cell, {});
            rows.push_back(std::exchange(row, {}));
        } else {
            cell += c;
        }
    }
    EXPECT_TRUE(cell.isEmpty() && row.isEmpty()) << path.toStdString() << " does not end with a line break";
    return rows;
}

// The cells of report.txt's line for a table (cells are separated by two blanks or more).
QStringList tableLine(const QStringList& lines, const QString& table) {
    for (const QString& l : lines)
        if (l.startsWith(table + QLatin1Char(' ')))
            return l.split(QRegularExpression(QStringLiteral("\\s{2,}")));
    return {};
}

// A CSV row as a test expects it: the table, the key, a part of the reason, the SQLSTATE, and cells that
// must be among the row's values.
struct CsvRow {
    QString table, key, reason, sqlState;
    QStringList values;
};

void expectCsv(const QString& path, const std::vector<CsvRow>& expected) {
    if (expected.empty()) {
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        return;
    }
    const std::vector<QStringList> rows = readCsv(path);
    ASSERT_EQ(rows.size(), expected.size() + 1) << path.toStdString();
    EXPECT_EQ(rows[0], (QStringList{"Tabela", "Chave", "Motivo", "SQLSTATE", "Valores (campo=valor)"}));
    for (size_t i = 0; i < expected.size(); ++i) {
        const QStringList& r = rows[i + 1];
        const CsvRow& e = expected[i];
        ASSERT_GE(r.size(), 4) << r.join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(r[0], e.table);
        EXPECT_EQ(r[1], e.key);
        EXPECT_TRUE(r[2].contains(e.reason)) << r[2].toStdString() << " lacks " << e.reason.toStdString();
        EXPECT_EQ(r[3], e.sqlState);
        const QStringList values = r.mid(4);
        for (const QString& v : e.values)
            EXPECT_TRUE(values.contains(v)) << e.key.toStdString() << ": no " << v.toStdString() << " in "
                                            << values.join(QLatin1Char(';')).toStdString();
    }
}

// ---- whole runs ----------------------------------------------------------------------------------------

struct ReportCase {
    const char* name;
    std::vector<int> rows; // ticked rows of the table list
    bool emptying;
    QStringList before;             // statements run on the target before the run
    std::vector<QStringList> lines; // expected table lines, cell by cell
    std::vector<CsvRow> refused;
    std::vector<CsvRow> leftOut;
    QString result;       // the last line
    QString failure = {}; // the start of a copy failure's message, shown and in the report
    QString secret = {};  // a text that no file of the report may hold
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

const QString kAllArrived = QStringLiteral("Resultado: todas as linhas selecionadas chegaram ao destino.");
const QString kNotAll = QStringLiteral("Resultado: NEM TODAS as linhas selecionadas chegaram ao destino: ");
const QString kClient002 = QStringLiteral("RAZAOSOC=Conceição & Filhos Ltda");
const QString kUnique = QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint");
const QString kNotNull = QStringLiteral("validation error for column \"CLIENTES\".\"CONTRATO\"");

const ReportCase kReportCases[] = {
    {"DuplicateKeyWithEmptyingOff",
     {0, 2},
     false,
     {QStringLiteral("INSERT INTO CLIENTES (CODIGO, RAZAOSOC) VALUES ('002', 'Nome Antigo')")},
     {{"Clientes", "sim", "não", "7", "-", "-", "-", "6", "1", "7"},
      {"Cobrança", "não", "-", "-", "-", "-", "-", "-", "-", "-"},
      {"Históricos", "sim", "não", "6", "-", "-", "-", "6", "0", "6"}},
     {{"CLIENTES",
       "CODIGO=002",
       kUnique,
       "23000",
       {"CODIGO=002", kClient002, "ENDERECO=Av. Brigadeiro Faria Lima", "CIDADE=São Paulo",
        "INSCEST=", "ALUGUEL=A002"}}},
     {},
     kNotAll + "1 linha recusada pela base de destino (ver refused.csv)."},
    {"ColumnThatRefusesEveryRow",
     {0},
     true,
     {QStringLiteral("ALTER TABLE CLIENTES ADD CONTRATO VARCHAR(10) NOT NULL")},
     {{"Clientes", "sim", "sim", "7", "-", "-", "-", "0", "7", "0"}},
     {{"CLIENTES", "CODIGO=001", kNotNull, "23000", {"RAZAOSOC=Padaria São João Ltda"}},
      {"CLIENTES", "CODIGO=002", kNotNull, "23000", {kClient002}},
      {"CLIENTES", "CODIGO=003", kNotNull, "23000", {"RAZAOSOC=Açougue Três Irmãos ME"}},
      {"CLIENTES", "CODIGO=004", kNotNull, "23000", {"RAZAOSOC=", "ENDERECO=Travessa Ômega"}},
      {"CLIENTES", "CODIGO=005", kNotNull, "23000", {"RAZAOSOC=João Gonçalves Calçados ME"}},
      {"CLIENTES", "CODIGO=006", kNotNull, "23000", {"RAZAOSOC=Farmácia Esperança Ltda"}},
      {"CLIENTES", "CODIGO=007", kNotNull, "23000", {"RAZAOSOC=Cobrança Ágil Serviços S/C"}}},
     {},
     kNotAll + "7 linhas recusadas pela base de destino (ver refused.csv)."},
    {"BillingOutsideThePeriodAndBlankEmissao",
     {1},
     true,
     {},
     {{"Cobrança", "sim", "sim", "12", "7", "4", "1", "7", "0", "7"}},
     {},
     {{"COBRANCA",
       "COD_CLI=001 / MES=JANEIRO / ANO=2010",
       "EMISSAO 29/01/2010 fora do período 01/02/2010 a 28/02/2010",
       "",
       {"EMISSAO=29/01/2010", "VR_HONO=150", "VR_PAGO=150", "DT_LIQUIDA=05/02/2010"}},
      {"COBRANCA",
       "COD_CLI=001 / MES=MARÇO / ANO=2010",
       "EMISSAO 01/03/2010 fora do período",
       "",
       {"EMISSAO=01/03/2010"}},
      {"COBRANCA",
       "COD_CLI=002 / MES=JANEIRO / ANO=2010",
       "EMISSAO em branco",
       "",
       {"EMISSAO=", "VR_HONO=275,5", "OBS2=Emissão pendente - aguardando João", "VR_PAGO="}},
      {"COBRANCA",
       "COD_CLI=006 / MES=DEZEMBRO / ANO=2009",
       "EMISSAO 30/12/2009 fora do período",
       "",
       {"VR_HONO=99,9"}},
      {"COBRANCA",
       "COD_CLI=007 / MES=ABRIL / ANO=2010",
       "EMISSAO 30/04/2010 fora do período",
       "",
       {"VR_HONO=50"}}},
     kNotAll + "1 cobrança com EMISSAO em branco não transferida (ver left-out.csv)."},
    {"TableFailsOnAValueTooLong",
     {0, 2},
     true,
     {QStringLiteral("ALTER TABLE CLIENTES DROP RAZAOSOC"),
      QStringLiteral("ALTER TABLE CLIENTES ADD RAZAOSOC VARCHAR(10)")},
     {{"Clientes", "sim", "sim", "7", "-", "-", "-", "0", "1", "0"},
      {"Históricos", "sim", "sim", "6", "-", "-", "-", "6", "0", "6"}},
     {{"CLIENTES",
       "CODIGO=001",
       "value too long for field 'RAZAOSOC'",
       "",
       {"CODIGO=001", "RAZAOSOC=Padaria São João Ltda", "CIDADE=São Paulo"}}},
     {},
     kNotAll + "1 linha recusada pela base de destino (ver refused.csv); 1 tabela com falha.",
     kCopyFailure + "TbClientes: value too long for field 'RAZAOSOC'"},
    {"UserPasswordsStayOut",
     {4},
     false,
     {QStringLiteral("INSERT INTO PSWPEXA (SENHAUSUARIO, NOMEUSUARIO) VALUES ('ADM001', 'Outro')")},
     {{"Usuários", "sim", "não", "3", "-", "-", "-", "2", "1", "3"}},
     {{"PSWPEXA",
       "NomeUsuario=Maria da Conceição",
       kUnique,
       "23000",
       {"SenhaUsuario=(oculta)", "NomeUsuario=Maria da Conceição", "NivelUsuario=Gerente"}}},
     {},
     kNotAll + "1 linha recusada pela base de destino (ver refused.csv).",
     {},
     "ADM001"},
    {"EveryRowArrives",
     {2, 3, 4, 5},
     true,
     {},
     {{"Históricos", "sim", "sim", "6", "-", "-", "-", "6", "0", "6"},
      {"Parâmetros", "sim", "sim", "1", "-", "-", "-", "1", "0", "1"},
      {"Usuários", "sim", "sim", "3", "-", "-", "-", "3", "0", "3"},
      {"Valores", "sim", "sim", "5", "-", "-", "-", "5", "0", "5"}},
     {},
     {},
     kAllArrived},
};

class RunReportTest : public RunTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(RunReportTest, AccountsForEveryRow) {
    const ReportCase& c = GetParam();
    openReport = true;
    writeSettings(pexa);
    DesktopOpener desktop;
    seed(c.before);
    tickAndSelect(c.rows);
    typePeriod(QStringLiteral("01/02/2010"), QStringLiteral("28/02/2010"));
    typePath(database);
    setEmptying(c.emptying);

    startAndConfirm();

    // The window shows what it always showed: the question, a copy failure's message, the end of the run.
    const QStringList shown = dialogs.texts();
    ASSERT_EQ(shown.size(), c.failure.isEmpty() ? 1 : 2) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown[0], kQuestion);
    EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS")).last(), QStringLiteral("Processo encerrado!"));
    expectRunEnded();

    const QString report = window->lastReport();
    ASSERT_FALSE(report.isEmpty());
    EXPECT_TRUE(report.startsWith(reportsFolder() + QLatin1Char('/'))) << report.toStdString();
    const QString folder = QFileInfo(report).path();
    const QStringList lines = readUtf8(report, false).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("Destino (base Firebird): ") + database));
    EXPECT_TRUE(lines.contains(QStringLiteral("Período: 01/02/2010 a 28/02/2010")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Excluir os dados das tabelas antes da transferência: ") +
                               (c.emptying ? QStringLiteral("sim") : QStringLiteral("não"))));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("  Clientes.DB: página de código 1252 (do cabeçalho), 7 linhas")));
    for (const QStringList& expected : c.lines)
        EXPECT_EQ(tableLine(lines, expected.first()), expected);
    // One line per row of the table list, whether ticked or not.
    for (const char* name : {"Clientes", "Cobrança", "Históricos", "Parâmetros", "Usuários", "Valores"})
        EXPECT_FALSE(tableLine(lines, QString::fromUtf8(name)).isEmpty()) << name;
    EXPECT_EQ(lines.last(), c.result);
    if (!c.failure.isEmpty()) {
        EXPECT_TRUE(shown[1].startsWith(c.failure)) << shown[1].toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("    Falha: ") + shown[1]));
    }
    qsizetype outside = 0;
    for (const CsvRow& r : c.leftOut)
        outside += r.reason.contains(QStringLiteral("fora do período"));
    if (outside > 0) {
        EXPECT_TRUE(
            lines.contains(QStringLiteral("%1 cobranças fora do período ficaram de fora, como pedido (ver "
                                          "left-out.csv).")
                               .arg(outside)));
    }
    expectCsv(QDir(folder).filePath(QStringLiteral("refused.csv")), c.refused);
    expectCsv(QDir(folder).filePath(QStringLiteral("left-out.csv")), c.leftOut);
    if (!c.secret.isEmpty()) {
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            EXPECT_FALSE(
                readUtf8(QDir(folder).filePath(f), f.endsWith(QLatin1String(".csv"))).contains(c.secret))
                << f.toStdString();
    }
    // The table's count after its copy is what the target holds.
    for (const QStringList& expected : c.lines)
        if (expected[1] == QStringLiteral("sim")) {
            const QString target = expected[0] == QStringLiteral("Clientes")     ? QStringLiteral("CLIENTES")
                                   : expected[0] == QStringLiteral("Cobrança")   ? QStringLiteral("COBRANCA")
                                   : expected[0] == QStringLiteral("Históricos") ? QStringLiteral("HISTORIC")
                                   : expected[0] == QStringLiteral("Parâmetros") ? QStringLiteral("PARA_SIS")
                                   : expected[0] == QStringLiteral("Usuários")   ? QStringLiteral("PSWPEXA")
                                                                                 : QStringLiteral("VALORES");
            EXPECT_EQ(QString::number(checker().count(target)), expected[9]) << target.toStdString();
        }
    // report.txt goes to the desktop only when a row did not arrive.
    EXPECT_EQ(desktop.opened, c.result == kAllArrived ? QStringList{} : QStringList{report});
}

INSTANTIATE_TEST_SUITE_P(E2E, RunReportTest, ::testing::ValuesIn(kReportCases),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- failed opens ----------------------------------------------------------------------------------------

struct OpenFailureCase {
    const char* name;
    bool source; // the source fails (a table file missing), else the target (no such database)
    QString message;
    QString cause; // the start of the cause's line
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) {
    *os << c.name;
}

const QString kOpenMessage = QStringLiteral(
    "O banco de dados não pode ser aberto no momento! Caso ele não exista ou não esteja configurado, utilize "
    "o "
    "programa Orvalis.EXE para criá-lo ou configurar o diretório e o nome do banco de dados no arquivo de "
    "inicialização no diretório do sistema.");

class OpenFailureReport : public RunTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureReport, NamesTheMessageAndItsCause) {
    const OpenFailureCase& c = GetParam();
    openReport = true;
    writeSettings(pexa);
    DesktopOpener desktop;
    if (c.source) {
        ASSERT_TRUE(QFile::remove(QDir(pexa).filePath(QStringLiteral("Valores.DB"))));
    }
    tickAndSelect({0});
    typePeriod(QStringLiteral("01/02/2010"), QStringLiteral("28/02/2010"));
    typePath(c.source ? database : dir.filePath(QStringLiteral("nao-existe.fdb")));

    start();

    EXPECT_EQ(dialogs.texts(), QStringList{c.message});
    expectRunEnded();
    const QString report = window->lastReport();
    ASSERT_FALSE(report.isEmpty());
    const QStringList lines = readUtf8(report, false).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype at = lines.indexOf(QStringLiteral("Falha: ") + c.message);
    ASSERT_GE(at, 0) << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_LT(at + 1, lines.size());
    EXPECT_TRUE(lines[at + 1].startsWith(QStringLiteral("  Causa: ") + c.cause))
        << lines[at + 1].toStdString();
    // What was asked comes before the failure.
    const qsizetype period = lines.indexOf(QStringLiteral("Período: 01/02/2010 a 28/02/2010"));
    EXPECT_GE(period, 0);
    EXPECT_LT(period, at) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(tableLine(lines, QStringLiteral("Clientes")).isEmpty()); // no table was copied
    EXPECT_EQ(lines.last(), kNotAll + "as bases de dados não foram abertas.");
    EXPECT_EQ(desktop.opened, QStringList{report});
}

INSTANTIATE_TEST_SUITE_P(
    E2E, OpenFailureReport,
    ::testing::Values(OpenFailureCase{"Source", true, kOpenMessage,
                                      QStringLiteral("Tabelas de origem: A tabela 'Valores.DB' não existe")},
                      OpenFailureCase{"Target", false, kOpenMessage + QStringLiteral(". Base Firebird."),
                                      QStringLiteral("AbrirBaseFirebird: ")}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the run goes on -------------------------------------------------------------------------------------

// The old system's lock file (naming its network control file) beside the tables: a warning, and the run.
TEST_F(RunTest, LockFilesAreNamedAndTheRunGoesOn) {
    QFile lock(QDir(pexa).filePath(QStringLiteral("PDOXUSRS.LCK")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray("\x01\x00\x02\x00", 4) + "\\\\SERVIDOR\\PDOXNET\\PDOXUSRS.NET" +
               QByteArray(20, '\0') + "MARIA" + QByteArray(10, '\0'));
    lock.close();
    QFile net(QDir(pexa).filePath(QStringLiteral("PDOXUSRS.NET")));
    ASSERT_TRUE(net.open(QIODevice::WriteOnly));
    net.close();
    fillInputs({2});

    startAndConfirm();

    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion});
    EXPECT_EQ(checker().count(QStringLiteral("HISTORIC")), 6);
    const QStringList lines =
        readUtf8(window->lastReport(), false).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Aviso: arquivo de bloqueio %1 (a tabela pode estar em uso pelo "
                                      "sistema antigo)")
                           .arg(lock.fileName())))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("Aviso: arquivo de rede %1, indicado pelo bloqueio").arg(net.fileName())));
    EXPECT_EQ(tableLine(lines, QStringLiteral("Históricos")),
              (QStringList{"Históricos", "sim", "sim", "6", "-", "-", "-", "6", "0", "6"}));
    EXPECT_EQ(lines.last(), kAllArrived);
}

// A report folder that cannot be made: said on standard error; the migration does its work all the same.
TEST_F(RunTest, UnwritableReportFolderDoesNotStopTheRun) {
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    reportFolderSetting = QDir(blocker.fileName()).filePath(QStringLiteral("reports"));
    writeSettings(pexa);
    seed({QStringLiteral("INSERT INTO CLIENTES (CODIGO, RAZAOSOC) VALUES ('002', 'Nome Antigo')")});
    fillInputs({0, 2});
    setEmptying(false);

    StderrCapture err(dir.filePath(QStringLiteral("stderr.txt")));
    startAndConfirm();
    const QString said = err.text();

    EXPECT_TRUE(said.contains(
        QStringLiteral("Relatório da execução: não foi possível gravar %1").arg(reportFolderSetting)))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("report.txt")));
    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion});
    EXPECT_EQ(checker().count(QStringLiteral("CLIENTES")), 7);
    EXPECT_EQ(checker().count(QStringLiteral("HISTORIC")), 6);
    EXPECT_TRUE(window->lastReport().isEmpty());
    expectRunEnded();
}

// A run the user does not confirm did nothing: it leaves no report.
TEST_F(RunTest, AnsweringNoLeavesNoReport) {
    fillInputs({2});
    dialogs.answers.push_back(false);

    start();

    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion});
    EXPECT_TRUE(window->lastReport().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(reportsFolder()));
}

// [Report] Folder set empty turns the report off: no folder, nothing said.
TEST_F(RunTest, EmptyReportFolderTurnsTheReportOff) {
    reportFolderSetting.clear();
    writeSettings(pexa);
    fillInputs({2});

    StderrCapture err(dir.filePath(QStringLiteral("stderr.txt")));
    startAndConfirm();
    const QString said = err.text();

    EXPECT_EQ(checker().count(QStringLiteral("HISTORIC")), 6);
    EXPECT_TRUE(window->lastReport().isEmpty());
    EXPECT_FALSE(said.contains(QStringLiteral("Relatório"))) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(reportsFolder()));
}

} // namespace
} // namespace e2e

#include "ReportTest.moc"
