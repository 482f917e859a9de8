/*
 * Exercises opening the program's six Paradox tables through AbrirTabelasParadox, and reading
 * their fields through SourceTable and fieldByName. It covers key order, blanks, blobs, the
 * calculated VR_TOTAL/VR_PAGAR fields, lookup fields, code pages, file-name case and money-typed
 * amounts. The last group breaks one thing in the written fixture per case. It checks the single
 * recorded cause, the critical dialog, the termination request, and which of the six tables stayed
 * open. Every test starts from the SourceTest fixture, which writes a settings file aliasing the
 * temporary folder. Most tests then write the tables and open them before reading.
 */
#include "SourceTestSupport.h"

#include "Causes.h"
#include "Failure.h"
#include "FieldValue.h"
#include "SourceTablePrivate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

TEST_F(SourceTest, OpensTheSixTablesAndReadsEveryKindOfField) {
    writeTables();
    AbrirTabelasParadox();
    // Any dialog here means an open failed, and its text is printed to show why.
    ASSERT_TRUE(dialogs.shown.isEmpty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    ASSERT_FALSE(termination::requested());
    TF_Tabelas& t = *F_Tabelas;

    // Row counts per table in the fixture. The later tests rely on these counts, for example the
    // 12 billing rows.
    EXPECT_EQ(t.TbClientes.recordCount(), 7);
    EXPECT_EQ(t.TbCobranca.recordCount(), 12);
    EXPECT_EQ(t.TbHistoric.recordCount(), 6);
    EXPECT_EQ(t.TbUsuarios.recordCount(), 3);
    EXPECT_EQ(t.TbValores.recordCount(), 5);
    EXPECT_EQ(t.TbParametros.recordCount(), 1);

    EXPECT_EQ(rows(t.TbClientes, {QStringLiteral("CODIGO")}),
              QStringList({"001", "002", "003", "004", "005", "006", "007"}));
    ASSERT_TRUE(locate(t.TbClientes, QStringLiteral("CODIGO"), QStringLiteral("004")));
    // A blank text field reads as null and as an empty QString. Field names are found regardless
    // of case.
    EXPECT_TRUE(t.TbClientes.fieldByName(QStringLiteral("RAZAOSOC")).isNull());
    EXPECT_EQ(t.TbClientes.fieldByName(QStringLiteral("razaosoc")).asString(), QString());
    EXPECT_EQ(t.TbClientes.fieldByName(QStringLiteral("ENDERECO")).asString(),
              QStringLiteral("Travessa Ômega"));

    // Blob bytes unchanged, date at midnight, text to the full width with no terminator.
    SourceTable& p = t.TbParametros;
    p.first();
    EXPECT_EQ(p.fieldByName(QStringLiteral("K_LOGOTIPO")).asBytes(), fixtures::logoPicture());
    EXPECT_EQ(p.fieldByName(QStringLiteral("K_DATALOCK")).asDateTime(), makeDateTime(QDate(2010, 12, 31)));
    EXPECT_EQ(p.fieldByName(QStringLiteral("K_CGC_CPF")).asString(), QStringLiteral("12.345.678/0001-95"));

    // A blank date reads as the zero date-time, a blank amount as 0.
    SourceTable& c = t.TbCobranca;
    ASSERT_TRUE(locate(c, QStringLiteral("OBS2"), QStringLiteral("Emissão pendente - aguardando João")));
    EXPECT_TRUE(c.fieldByName(QStringLiteral("EMISSAO")).isNull());
    EXPECT_EQ(c.fieldByName(QStringLiteral("EMISSAO")).asDateTime(), zeroDateTime());
    EXPECT_TRUE(c.fieldByName(QStringLiteral("VR_PAGO")).isNull());
    EXPECT_EQ(c.fieldByName(QStringLiteral("VR_PAGO")).asFloat(), 0.0);
    EXPECT_EQ(c.fieldByName(QStringLiteral("VR_HONO")).asFloat(), 275.5);

    // An unknown field name throws instead of returning a placeholder field.
    EXPECT_THROW(c.fieldByName(QStringLiteral("NAO_EXISTE")), Failure);

    // Opening again does nothing; closing closes all six and closing twice is harmless.
    c.next();
    const QString before = c.fieldByName(QStringLiteral("COD_CLI")).asString();
    // The tables are already open, so this call must leave the cursor where it was.
    AbrirTabelasParadox();
    EXPECT_EQ(c.fieldByName(QStringLiteral("COD_CLI")).asString(), before);
    FecharTabelasParadox();
    // A second close on closed tables must not throw or change anything.
    FecharTabelasParadox();
    for (SourceTable* s :
         {&t.TbClientes, &t.TbCobranca, &t.TbHistoric, &t.TbUsuarios, &t.TbValores, &t.TbParametros}) {
        EXPECT_FALSE(s->isOpen());
        // A closed table reports -1 rows and is at eof, which tells it apart from an open, empty
        // table.
        EXPECT_EQ(s->recordCount(), -1);
        EXPECT_TRUE(s->eof());
    }
}

TEST_F(SourceTest, BillingRowsComeInKeyOrder) {
    writeTables();
    AbrirTabelasParadox();
    ASSERT_FALSE(termination::requested());
    // Reads MES, the month name, rather than NMES. The order follows the COD_CLI;MES;ANO key, so
    // month names sort alphabetically: FEVEREIRO, JANEIRO, MARÇO.
    const QStringList keys = rows(F_Tabelas->TbCobranca,
                                  {QStringLiteral("COD_CLI"), QStringLiteral("MES"), QStringLiteral("ANO")});
    EXPECT_EQ(keys, QStringList({"001|FEVEREIRO|2010", "001|JANEIRO|2010", "001|MARÇO|2010",
                                 "002|FEVEREIRO|2010", "002|JANEIRO|2010", "003|FEVEREIRO|2010",
                                 "004|FEVEREIRO|2010", "005|FEVEREIRO|2010", "006|DEZEMBRO|2009",
                                 "006|FEVEREIRO|2010", "007|ABRIL|2010", "009|FEVEREIRO|2010"}));
}

// ---- calculated and lookup fields
// --------------------------------------------------------------------------

struct CalcCase {
    // One billing row, chosen by client and month name, with its expected VR_TOTAL and VR_PAGAR.
    const char* name;
    const char* codCli;
    const char* mes;
    double total;
    // VR_PAGAR is VR_TOTAL minus VR_PAGO. For example, 102.5 less a part payment of 50 leaves
    // 52.5.
    double pagar;
};
void PrintTo(const CalcCase& c, std::ostream* os) {
    *os << c.name;
}

// Filters the billing table down to one row per case and reads the two calculated fields.
class CalcFields : public SourceTest, public ::testing::WithParamInterface<CalcCase> {};

TEST_P(CalcFields, TotalAndBalance) {
    writeTables();
    AbrirTabelasParadox();
    ASSERT_FALSE(termination::requested());
    SourceTable& c = F_Tabelas->TbCobranca;
    FiltrarTabela(c, QStringLiteral("COD_CLI = '%1' AND MES = '%2'")
                         .arg(QLatin1String(GetParam().codCli), QString::fromUtf8(GetParam().mes)));
    ASSERT_EQ(c.recordCount(), 1);
    // Even when every amount is blank, the total is 0 and not null.
    EXPECT_FALSE(c.fieldByName(QStringLiteral("VR_TOTAL")).isNull());
    EXPECT_EQ(c.fieldByName(QStringLiteral("VR_TOTAL")).asFloat(), GetParam().total);
    EXPECT_EQ(c.fieldByName(QStringLiteral("VR_PAGAR")).asFloat(), GetParam().pagar);
}

// AllAmountsBlank shows that blank amounts count as 0. PaidInFull shows that a balance of 0 is
// exact.
INSTANTIATE_TEST_SUITE_P(Billing, CalcFields,
                         ::testing::Values(CalcCase{"AllAmountsBlank", "002", "FEVEREIRO", 0, 0},
                                           CalcCase{"FeeCopiesAndPartPayment", "001", "FEVEREIRO", 102.5,
                                                    52.5},
                                           CalcCase{"NoPaymentLeavesTheTotal", "001", "MARÇO", 150, 150},
                                           CalcCase{"PaidInFull", "005", "FEVEREIRO", 80, 0},
                                           // Summed in doubles this would be 100.29999999999998.
                                           CalcCase{"SumRoundedOnce", "003", "FEVEREIRO", 100.3, 0}),
                         [](const auto& i) { return std::string(i.param.name); });

// Checks on every row that the calculated fields are recomputed when the cursor moves, not only on
// the first row read.
TEST_F(SourceTest, CalculatedFieldsFollowEveryRowRead) {
    writeTables();
    AbrirTabelasParadox();
    SourceTable& c = F_Tabelas->TbCobranca;
    int n = 0;
    for (c.first(); !c.eof(); c.next(), ++n) {
        double sum = 0;
        for (const char* f : {"VR_HONO", "VR_XEROXCO", "VR_XEROXAU", "VR_FIRMA", "VR_HISTO1", "VR_HISTO2",
                              "VR_HISTO3", "VR_HISTO4"})
            sum += c.fieldByName(QLatin1String(f)).asFloat();
        // A 1e-9 tolerance, because this loop sums in doubles while the table may round its sum
        // differently.
        EXPECT_NEAR(c.fieldByName(QStringLiteral("VR_TOTAL")).asFloat(), sum, 1e-9) << n;
        EXPECT_NEAR(c.fieldByName(QStringLiteral("VR_PAGAR")).asFloat(),
                    c.fieldByName(QStringLiteral("VR_TOTAL")).asFloat() -
                        c.fieldByName(QStringLiteral("VR_PAGO")).asFloat(),
                    1e-9);
    }
    // Proves the loop visited all 12 rows, so no row escaped the checks.
    EXPECT_EQ(n, 12);
    // Past the end there is no row to calculate.
    EXPECT_TRUE(c.fieldByName(QStringLiteral("VR_TOTAL")).isNull());
}

TEST_F(SourceTest, LookupFieldsAreEmptyWhenNothingMatches) {
    writeTables();
    AbrirTabelasParadox();
    TF_Tabelas& t = *F_Tabelas;
    // The field reference is taken once and read after each locate, so its value must follow the
    // table's current row.
    SourceField& honora = t.TbClientes.fieldByName(QStringLiteral("VR_HONORA"));
    struct {
        const char* codigo;
        bool found;
        double value;
    } clients[] = {{"001", true, 150}, {"002", true, 275.5}, {"005", false, 0}, {"007", false, 0}};
    for (const auto& c : clients) {
        ASSERT_TRUE(locate(t.TbClientes, QStringLiteral("CODIGO"), QLatin1String(c.codigo)));
        EXPECT_EQ(honora.isNull(), !c.found) << c.codigo;
        EXPECT_EQ(honora.asFloat(), c.value) << c.codigo;
    }
    SourceField& razao = t.TbCobranca.fieldByName(QStringLiteral("RAZAOSOC"));
    SourceTable& cob = t.TbCobranca;
    ASSERT_TRUE(locate(cob, QStringLiteral("COD_CLI"), QStringLiteral("001")));
    EXPECT_EQ(razao.asString(), QStringLiteral("Padaria São João Ltda"));
    ASSERT_TRUE(locate(cob, QStringLiteral("COD_CLI"), QStringLiteral("009"))); // no such client
    // 009 has no client, so the looked-up name is null.
    EXPECT_TRUE(razao.isNull());
    EXPECT_EQ(razao.asString(), QString());
    ASSERT_TRUE(locate(cob, QStringLiteral("COD_CLI"), QStringLiteral("004"))); // client without a name
    // Client 004 exists but its RAZAOSOC is blank, so the lookup gives an empty string.
    EXPECT_EQ(razao.asString(), QString());
}

// ---- code pages, file names, money
// --------------------------------------------------------------------------

struct PageCase {
    const char* name;
    // The code page stored in each table header when the fixtures are written.
    int headerPage;  // written into the header (0: none, text as 1252)
    int settingPage; // [Paradox] CodePage
};
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

// The first two cases give a setting that differs from the header, so the accents decode right
// only if the header's page is used. The third case has no header page and relies on the setting.
class CodePages : public SourceTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(CodePages, AccentsDecode) {
    fixtures::Options o;
    o.codePage = GetParam().headerPage;
    writeTables(o);
    // Overwrites the settings file from SetUp so the [Paradox] CodePage matches the case.
    writeSettings(tables, GetParam().settingPage);
    AbrirTabelasParadox();
    ASSERT_FALSE(termination::requested()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    TF_Tabelas& t = *F_Tabelas;
    ASSERT_TRUE(locate(t.TbClientes, QStringLiteral("CODIGO"), QStringLiteral("002")));
    EXPECT_EQ(t.TbClientes.fieldByName(QStringLiteral("RAZAOSOC")).asString(),
              QStringLiteral("Conceição & Filhos Ltda"));
    EXPECT_TRUE(locate(t.TbCobranca, QStringLiteral("MES"), QStringLiteral("MARÇO")));
    // Accents are checked in four tables and in the parameters row, so every table's decoding is
    // covered.
    EXPECT_TRUE(locate(t.TbUsuarios, QStringLiteral("NomeUsuario"), QStringLiteral("José Estêvão Araújo")));
    EXPECT_TRUE(locate(t.TbHistoric, QStringLiteral("HISTORICO"), QStringLiteral("Honorários mensais")));
    t.TbParametros.first();
    EXPECT_EQ(t.TbParametros.fieldByName(QStringLiteral("K_ENDERECO")).asString(),
              QStringLiteral("Rua São João, 1234 - 5º andar"));
}

INSTANTIATE_TEST_SUITE_P(Source, CodePages,
                         ::testing::Values(PageCase{"Header850", 850, 437}, PageCase{"Header1252", 1252, 850},
                                           PageCase{"NoHeaderSetting1252", 0, 1252}),
                         [](const auto& i) { return std::string(i.param.name); });

// The parameter is the case in which the fixture writer names the table files.
class FileNameCase : public SourceTest, public ::testing::WithParamInterface<fixtures::NameCase> {};

TEST_P(FileNameCase, TablesAreFoundWithoutRegardToCase) {
    fixtures::Options o;
    o.nameCase = GetParam();
    writeTables(o);
    AbrirTabelasParadox();
    ASSERT_FALSE(termination::requested()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    F_Tabelas->TbParametros.first();
    // Reading the logo blob shows that the separate .MB file was found under the same case rules
    // as the table.
    EXPECT_EQ(F_Tabelas->TbParametros.fieldByName(QStringLiteral("K_LOGOTIPO")).asBytes(),
              fixtures::logoPicture());
    EXPECT_EQ(F_Tabelas->TbCobranca.recordCount(), 12);
}

INSTANTIATE_TEST_SUITE_P(Source, FileNameCase,
                         ::testing::Values(fixtures::NameCase::Upper, fixtures::NameCase::Lower),
                         [](const auto& i) {
                             // gtest needs a printable suffix, and the enum has none of its own.
                             return std::string(i.param == fixtures::NameCase::Upper ? "Upper" : "Lower");
                         });

TEST_F(SourceTest, MoneyFieldsServeTheFloatFields) {
    fixtures::Options o;
    o.amountType = '$';
    // Writes the amount fields with Paradox's money type instead of the float type.
    writeTables(o);
    AbrirTabelasParadox();
    ASSERT_FALSE(termination::requested()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
    SourceTable& c = F_Tabelas->TbCobranca;
    FiltrarTabela(c, QStringLiteral("COD_CLI = '001' AND MES = 'FEVEREIRO'"));
    // The same row as FeeCopiesAndPartPayment, so money-typed amounts must give the same totals.
    EXPECT_EQ(c.fieldByName(QStringLiteral("VR_TOTAL")).asFloat(), 102.5);
    EXPECT_EQ(c.fieldByName(QStringLiteral("VR_PAGAR")).asFloat(), 52.5);
}

// ---- open failures
// ------------------------------------------------------------------------------------------

enum class Fault {
    // Each value is one defect put into the written files or settings before the open.
    NoAlias,
    AliasFolderMissing,
    TableMissing,
    FieldMissing,
    FieldOfWrongType,
    NoIndex,
    BlobFileMissing,
    BlobFileIsAFifo,
    IndexFileIsAFifo,
    BlobFileIsAFolder
};

// Replaces a file of the tables' folder with a FIFO: opening it for reading would wait for a writer forever.
bool makeFifo(const QString& path) {
#ifdef Q_OS_UNIX
    // mkfifo fails when the path exists, so the written file is removed first.
    QFile::remove(path);
    // Mode 0600 lets only the test's user open the FIFO.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
#else
    // Without FIFOs the function returns false, and the two FIFO cases skip.
    Q_UNUSED(path);
    return false;
#endif
}

// One broken setup: the cause text expected in both failures, and how many of the six tables open
// before it.
struct FaultCase {
    const char* name;
    Fault fault;
    const char* cause; // in the failure of the table's own open
    // An index into the open order Clientes, Cobranca, Historic, Usuarios, Valores, Parametros.
    // For example, 2 means Historic is the table that fails.
    int openBefore;    // tables of the six that opened before the failure
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenFailure : public SourceTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(OpenFailure, ShowsTheMessageAndRequestsTermination) {
    std::vector<fixtures::Table> list = fixtures::pexaTables();
    // Removes the field from the definition and the same column from every row, so the written
    // table stays consistent without it.
    auto dropField = [](fixtures::Table& t, const char* name) {
        const int i = t.fieldIndex(QLatin1String(name));
        t.fields.erase(t.fields.begin() + i);
        for (auto& r : t.rows)
            r.erase(r.begin() + i);
    };
    // Set below to the table at index openBefore, the first one that does not open.
    SourceTable* failing = nullptr;
    switch (GetParam().fault) {
    case Fault::NoAlias:
        writeTables(list);
        // The tables exist but the settings have no alias, so nothing can be found.
        writeSettings(QString());
        break;
    case Fault::AliasFolderMissing:
        // No tables are written. The alias points at a folder that does not exist.
        writeSettings(dir.filePath(QStringLiteral("nao-existe")));
        break;
    case Fault::TableMissing:
        list.erase(list.begin() + fixtures::Historic);
        writeTables(list);
        break;
    case Fault::FieldMissing:
        dropField(list[fixtures::Clientes], "CGC");
        writeTables(list);
        break;
    case Fault::FieldOfWrongType: {
        fixtures::Table& v = list[fixtures::Valores];
        // Turns the second field of the amounts table into a 10-character text with a matching
        // value in every row, so the open rejects its type.
        v.fields[1].type = 'A';
        v.fields[1].size = 10;
        for (auto& r : v.rows)
            r[1] = QStringLiteral("1,00");
        writeTables(list);
        break;
    }
    case Fault::NoIndex:
        // With no key fields, no primary index is written, and the billing key COD_CLI;MES;ANO has
        // no index to use.
        list[fixtures::Cobranca].keyFields = 0;
        writeTables(list);
        break;
    case Fault::BlobFileMissing:
        writeTables(list);
        ASSERT_TRUE(QFile::remove(tables + QStringLiteral("/Para_sis.MB")));
        break;
    case Fault::BlobFileIsAFifo:
        writeTables(list);
        if (!makeFifo(tables + QStringLiteral("/Para_sis.MB")))
            GTEST_SKIP() << "no FIFOs here";
        break;
    case Fault::IndexFileIsAFifo:
        writeTables(list);
        if (!makeFifo(tables + QStringLiteral("/Cobranca.X02")))
            GTEST_SKIP() << "no FIFOs here";
        break;
    case Fault::BlobFileIsAFolder:
        writeTables(list);
        ASSERT_TRUE(QFile::remove(tables + QStringLiteral("/Para_sis.MB")));
        ASSERT_TRUE(QDir(tables).mkdir(QStringLiteral("Para_sis.MB")));
        break;
    }

    QStringList recorded;
    // Collects every cause passed to the sink during the open. A single failure must record
    // exactly one cause.
    causes::setSink([&](const QString& text) { recorded << text; });
    AbrirTabelasParadox();
    // Resets the sink before any ASSERT can return, because the lambda refers to the local list.
    causes::setSink({});
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_TRUE(recorded[0].contains(QString::fromUtf8(GetParam().cause))) << recorded[0].toStdString();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("Erro "));
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Critical);
    // The user sees only this general message; the specific cause goes only to the sink.
    EXPECT_EQ(dialogs.shown[0].text, kOpenFailure);
    EXPECT_TRUE(termination::requested());

    // The tables opened before the failure stay open.
    TF_Tabelas& t = *F_Tabelas;
    SourceTable* order[] = {&t.TbClientes, &t.TbCobranca, &t.TbHistoric,
                            &t.TbUsuarios, &t.TbValores,  &t.TbParametros};
    for (int i = 0; i < 6; ++i) {
        // Tables before the failing one must still be open, and the failing one and those after it
        // must be closed.
        EXPECT_EQ(order[i]->isOpen(), i < GetParam().openBefore) << order[i]->objectName().toStdString();
        if (i == GetParam().openBefore)
            failing = order[i];
    }
    ASSERT_NE(failing, nullptr);
    try {
        // Opens the failing table again on its own, so the cause can be checked in the exception
        // that table's open throws.
        failing->open();
        ADD_FAILURE() << "the open did not fail";
    } catch (const std::exception& e) {
        EXPECT_TRUE(failureText(e).contains(QString::fromUtf8(GetParam().cause))) << e.what();
    }
    // Closes the tables that did open, so the next test does not inherit them.
    FecharTabelasParadox();
}

// Each cause is a fragment of the expected text: a table, a field, an alias, or a file name with
// its complaint.
INSTANTIATE_TEST_SUITE_P(
    Source, OpenFailure,
    ::testing::Values(
        FaultCase{"NoAlias", Fault::NoAlias, "AliasPexa", 0},
        FaultCase{"AliasFolderMissing", Fault::AliasFolderMissing, "nao-existe", 0},
        FaultCase{"TableMissing", Fault::TableMissing, "Historic.DB", 2},
        FaultCase{"FieldMissing", Fault::FieldMissing, "TbClientes: Campo 'CGC' não encontrado", 0},
        FaultCase{"FieldOfWrongType", Fault::FieldOfWrongType, "VR_HONORA", 4},
        FaultCase{"NoIndex", Fault::NoIndex, "'Cobranca.DB' não tem índice para os campos 'COD_CLI;MES;ANO'",
                  1},
        FaultCase{"BlobFileMissing", Fault::BlobFileMissing,
                  "TbParametros: o arquivo de blobs 'Para_sis.MB' do campo 'K_LOGOTIPO' não existe", 5},
        FaultCase{"BlobFileIsAFifo", Fault::BlobFileIsAFifo, "Para_sis.MB: not a regular file", 5},
        FaultCase{"IndexFileIsAFifo", Fault::IndexFileIsAFifo, "Cobranca.X02: not a regular file", 1},
        FaultCase{"BlobFileIsAFolder", Fault::BlobFileIsAFolder, "Para_sis.MB: not a regular file", 5}),
    [](const auto& i) { return std::string(i.param.name); });

} // namespace
