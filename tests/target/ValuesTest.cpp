// What the target tables write: text rules, character sets, Null versus empty, blobs, amounts and dates,
// refused rows counted without raising, the required-column check and the change log.
#include "ParadoxTable.h"
#include "ScriptedDialogs.h"
#include "TargetTestSupport.h"
#include "fDMPrivate.h"

#include <array>

#include <functional>

namespace {

// The shipped schema with a few columns changed to show what the target does with them.
QStringList valuesSchema() {
    // The first list pairs a shipped column declaration with the one used here; the second adds
    // statements the refusal cases need: a CHECK on VR_HONORA, a foreign key from COBRANCA to
    // CLIENTES, and a trigger that raises E_USUARIO for the user name BLOQUEADO. HISTORICO turns
    // NOT NULL. CIDADE (10) and ALUGUEL (2) become narrower than the table declares them.
    return TargetDir::schema(
        {
            {QStringLiteral("K_PROPRIET   VARCHAR(40)"),
             QStringLiteral("K_PROPRIET VARCHAR(40) CHARACTER SET NONE")},
            {QStringLiteral("K_ENDERECO   VARCHAR(40)"),
             QStringLiteral("K_ENDERECO VARCHAR(40) CHARACTER SET UTF8")},
            {QStringLiteral("CIDADE        VARCHAR(15)"),
             QStringLiteral("CIDADE VARCHAR(10)")}, // narrower than declared
            {QStringLiteral("ALUGUEL       CHAR(4)"),
             QStringLiteral("ALUGUEL CHAR(2)")}, // narrower than declared
            {QStringLiteral("HISTORICO  VARCHAR(23)"), QStringLiteral("HISTORICO VARCHAR(23) NOT NULL")},
        },
        {
            QStringLiteral("ALTER TABLE VALORES ADD CONSTRAINT CK_VALORES CHECK (VR_HONORA >= 0)"),
            QStringLiteral("ALTER TABLE COBRANCA ADD CONSTRAINT FK_COBRANCA FOREIGN KEY (COD_CLI) REFERENCES "
                           "CLIENTES (CODIGO)"),
            QStringLiteral("CREATE EXCEPTION E_USUARIO 'Usuario bloqueado'"),
            QStringLiteral("CREATE TRIGGER TI_PSWPEXA FOR PSWPEXA BEFORE INSERT AS BEGIN "
                           "IF (NEW.NOMEUSUARIO = 'BLOQUEADO') THEN EXCEPTION E_USUARIO; END"),
        });
}

class TargetValues : public ::testing::Test {
protected:
    // One database file is built for the whole suite. SetUp then reopens and empties it before
    // each test, so tests share the schema but no rows.
    static void SetUpTestSuite() {
        dir = new TargetDir;
        database = dir->createDatabase(QStringLiteral("values.fdb"), valuesSchema());
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // ASSERT_NO_FATAL_FAILURE stops the test here if opening or emptying the target failed, so no
    // test body runs against a half-open target.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openEmptiedTarget(*dir, database)); }
    // Closes the Firebird connection and resets the termination state so the next SetUp starts
    // from a closed target.
    void TearDown() override {
        FecharBaseFirebird();
        termination::reset();
    }

    // append, set, post, apply, clear: one row as a copier writes it; returns the refused count.
    static int writeRow(TargetTable& t, const std::vector<std::pair<QString, FieldValue>>& values) {
        // The order matters. Posted rows only wait in the change log until applyUpdates sends
        // them, and commitUpdates then empties the log, refused rows included. applyUpdates(0)
        // returns how many rows the database refused rather than throwing.
        t.append();
        t.edit();
        for (const auto& [column, value] : values)
            t.setValue(column, value);
        t.post();
        const int refused = t.applyUpdates(0);
        t.commitUpdates();
        return refused;
    }
    static FieldValue text(const QString& s) { return FieldValue::text(s); }

    // Shared by every test of the suite. It is created in SetUpTestSuite and deleted in
    // TearDownTestSuite, which owns the database file named by database.
    static inline TargetDir* dir = nullptr;
    static inline QString database;
    ScriptedDialogs dialogs;
};

// ---- text rules ------------------------------------------------------------------------------------

struct TextCase {
    const char* name;
    const char* column; // of CLIENTES
    FieldValue value;
    QByteArray stored; // as read back in Windows-1252; "<null>" for Null; empty with fails = the set throws
    // True when setValue itself throws, so the row is never posted and stored is left empty.
    bool fails = false;
};

// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class TargetTextRules : public TargetValues, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TargetTextRules, StoresWhatTheRuleSays) {
    const TextCase& c = GetParam();
    TargetTable& t = DM->TbClientes;
    t.append();
    // CODIGO is set first in every case, since the row is otherwise empty and the text column
    // alone is under test.
    t.setValue(QStringLiteral("CODIGO"), text(QStringLiteral("001")));
    // The refused set leaves the row in insert mode. cancel must drop it, and the following
    // applyUpdates then has nothing to send, which is why CLIENTES stays empty.
    if (c.fails) {
        EXPECT_THROW(t.setValue(QString::fromLatin1(c.column), c.value), std::exception);
        EXPECT_TRUE(t.isInserting());
        t.cancel();
        EXPECT_FALSE(t.isInserting());
        EXPECT_EQ(t.applyUpdates(0), 0);
        EXPECT_EQ(Checker(database).count(QStringLiteral("CLIENTES")), 0);
        return;
    }
    t.setValue(QString::fromLatin1(c.column), c.value);
    t.post();
    EXPECT_EQ(t.applyUpdates(0), 0);
    t.commitUpdates();
    // Read through Checker, so this is what the database holds, not what the table buffered.
    EXPECT_EQ(Checker(database).value(QStringLiteral("SELECT %1 FROM CLIENTES").arg(QLatin1String(c.column))),
              c.stored);

    // Read back, the column holds the value as stored, as the table tells it beforehand (a character the
    // column cannot hold aside: the table does not say what becomes of it).
    if (QString::fromLatin1(c.name) == QLatin1String("UnmappableBecomesQuestionMark"))
        return;
    // The second read goes through the table's own reader. storedValue predicts from the value
    // that was set what the column will give back, e.g. "AB" for "AB  " in ALUGUEL.
    const int column = t.fieldIndex(QLatin1String(c.column));
    std::vector<std::vector<FieldValue>> rows;
    TargetReader reader;
    reader.readRows(t, {column}, {}, [&](const std::vector<FieldValue>& row) { rows.push_back(row); });
    reader.finish();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], t.storedValue(column, c.value)) << rows[0][0].debugString().toStdString();
}

// Worked cases. 35 x's in RAZAOSOC are cut to 29. "AB  " into the CHAR(2) ALUGUEL loses its
// trailing blanks and fits, while "ABC" has none to lose and fails. In the VARCHAR(10) CIDADE,
// "Campinas" (8) fits, "Campinas do Sul" (15) fails, and "Campinas   " (11) fails too, because a
// VARCHAR keeps its blanks.
INSTANTIATE_TEST_SUITE_P(
    TargetCases, TargetTextRules,
    ::testing::Values(TextCase{"VarcharKeepsTrailingBlanks", "RAZAOSOC",
                               FieldValue::text(QStringLiteral("Ana  ")), "Ana  "},
                      TextCase{"CutToDeclaredSize", "RAZAOSOC",
                               FieldValue::text(QString(35, QLatin1Char('x'))), QByteArray(29, 'x')},
                      TextCase{"EmptyTextStaysEmptyText", "RAZAOSOC", FieldValue::text(QString()), ""},
                      TextCase{"NullLeavesTheColumnEmpty", "RAZAOSOC", FieldValue::null(), "<null>"},
                      TextCase{"Accents", "RAZAOSOC", FieldValue::text(QString::fromUtf8("Ação € Ç")),
                               "A\xe7\xe3o \x80 \xc7"},
                      TextCase{"UnmappableBecomesQuestionMark", "RAZAOSOC",
                               FieldValue::text(QString::fromUtf8("Ωmega")), "?mega"},
                      TextCase{"NarrowCharDropsTrailingBlanksFirst", "ALUGUEL",
                               FieldValue::text(QStringLiteral("AB  ")), "AB"},
                      TextCase{"NarrowCharLongerTextFails", "ALUGUEL",
                               FieldValue::text(QStringLiteral("ABC")), "", true},
                      TextCase{"NarrowVarcharTextThatFits", "CIDADE",
                               FieldValue::text(QStringLiteral("Campinas")), "Campinas"},
                      TextCase{"NarrowVarcharLongerTextFails", "CIDADE",
                               FieldValue::text(QStringLiteral("Campinas do Sul")), "", true},
                      TextCase{"NarrowVarcharBlanksCount", "CIDADE",
                               FieldValue::text(QStringLiteral("Campinas   ")), "", true},
                      TextCase{"NumberIntoTextFails", "RAZAOSOC", FieldValue::number(1), "", true}),
    [](const auto& p) { return std::string(p.param.name); });

// Text of a single-byte code page set as its bytes, each recoded on its own: the same parameter as its
// decoded text set the usual way, cut, trimmed or refused alike, for every byte of the code pages the tables
// use.
TEST_F(TargetValues, TextSetAsCodePageBytesIsTheDecodedTextsValue) {
    TargetTable& t = DM->TbClientes;
    // Every byte from 1 to 255; byte 0 is left out.
    QByteArray every;
    for (int b = 1; b < 256; ++b)
        every += char(b);
    // Samples: all bytes, the 29 bytes from 0x7F (the width RAZAOSOC is cut to), the CHAR and
    // VARCHAR edge cases of the text rules, and the empty text.
    const std::vector<QByteArray> samples = {
        every,         every.mid(0x7F, 29), "AB  ", "ABC",
        "Campinas   ", "Campinas ",         "",     "\x81\x8D\x8F\x90\x9D \xA0"};
    for (int codePage : {437, 850, 1252}) {
        std::array<QChar, 256> characters;
        // Each byte is decoded alone, giving a 256-entry table from byte to character for this
        // code page.
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            characters[std::size_t(b)] = paradox::decodeText(codePage, QByteArrayView(&byte, 1)).front();
        }
        // Turns that character table into a byte-to-byte translation to Windows-1252, which
        // setText applies to each byte.
        const std::array<char, 256> toWin1252 = win1252Bytes(characters);
        for (const char* column : {"RAZAOSOC", "ALUGUEL", "CIDADE"})
            for (const QByteArray& bytes : samples) {
                const int i = t.fieldIndex(QLatin1String(column));
                ASSERT_GE(i, 0);
                // Each optional stays empty when its set throws. The assertion below thus demands
                // that both paths refuse exactly the same inputs.
                std::optional<fb::Param> asText, asBytes;
                t.append();
                try {
                    t.setValue(i, FieldValue::text(paradox::decodeText(codePage, bytes)));
                    // The bound parameter is copied out of the table's private row before the
                    // second set overwrites the same column.
                    asText = t.d()->row[std::size_t(i)];
                } catch (const std::exception&) {
                }
                try {
                    t.setText(i, bytes, toWin1252);
                    asBytes = t.d()->row[std::size_t(i)];
                } catch (const std::exception&) {
                }
                // Cancelling after each pair gives every attempt a fresh row.
                t.cancel();
                const std::string where =
                    std::to_string(codePage) + " " + column + " " + bytes.toHex().toStdString();
                ASSERT_EQ(asText.has_value(), asBytes.has_value()) << where;
                if (asText) {
                    EXPECT_EQ(asText->bytes, asBytes->bytes) << where;
                    EXPECT_EQ(asText->length, asBytes->length) << where;
                }
            }
    }
}

TEST_F(TargetValues, TextArrivesInNoneWin1252AndUtf8ColumnsWithTheirOwnBytes) {
    // The same text goes into a NONE column (K_PROPRIET), a UTF8 column (K_ENDERECO) and K_TEL,
    // whose character set is WIN1252.
    ASSERT_EQ(writeRow(DM->TbParametros, {{QStringLiteral("K_PROPRIET"), text(kSampleText)},
                                          {QStringLiteral("K_ENDERECO"), text(kSampleText)},
                                          {QStringLiteral("K_TEL"), text(kSampleText)}}),
              0);
    // kSampleText's Windows-1252 form: 32 bytes, one per character.
    const QByteArray win1252 = "Cobran\xe7"
                               "a Hist\xf3ricos Usu\xe1rios \xc7\xc3\xd5";
    const QByteArray utf8 = kSampleText.toUtf8();
    Checker c(database);
    auto octets = [&](const char* column) {
        // Casting to OCTETS makes Firebird return the stored bytes without transliterating them to
        // the connection's character set.
        return c.value(QStringLiteral("SELECT CAST(%1 AS VARCHAR(160) CHARACTER SET OCTETS) FROM PARA_SIS")
                           .arg(QLatin1String(column)));
    };
    EXPECT_EQ(octets("K_PROPRIET"), win1252); // NONE: the ANSI bytes as the old program wrote them
    EXPECT_EQ(octets("K_TEL"), win1252);      // WIN1252
    EXPECT_EQ(octets("K_ENDERECO"), utf8);    // UTF8: correct UTF-8
    // The UTF8 column holds more bytes than characters: OCTET_LENGTH gives the UTF-8 byte count,
    // while CHAR_LENGTH still gives the 32 characters.
    EXPECT_EQ(c.value(QStringLiteral("SELECT OCTET_LENGTH(K_ENDERECO) FROM PARA_SIS")),
              QByteArray::number(utf8.size()));
    EXPECT_EQ(c.value(QStringLiteral("SELECT CHAR_LENGTH(K_ENDERECO) FROM PARA_SIS")), "32");

    // Read back, each column's text is decoded from its own character set.
    TargetTable& t = DM->TbParametros;
    const std::vector<int> columns = {t.fieldIndex(QStringLiteral("K_PROPRIET")),
                                      t.fieldIndex(QStringLiteral("K_ENDERECO")),
                                      t.fieldIndex(QStringLiteral("K_TEL"))};
    std::vector<std::vector<FieldValue>> rows;
    TargetReader reader;
    reader.readRows(t, columns, {}, [&](const std::vector<FieldValue>& row) { rows.push_back(row); });
    ASSERT_EQ(rows.size(), 1u);
    for (std::size_t i = 0; i < rows[0].size(); ++i)
        EXPECT_EQ(rows[0][i], FieldValue::text(kSampleText))
            << t.fieldName(columns[i]).toStdString() << ": "
            << rows[0][i].debugString().toUtf8().toStdString();
    // A NONE column compares its text as Windows-1252 bytes, the UTF8 column as UTF-8.
    EXPECT_EQ(t.collationBytes(columns[0], kSampleText), win1252);
    EXPECT_EQ(t.collationBytes(columns[1], kSampleText), utf8);
}

TEST_F(TargetValues, ColumnsNeverSetTakeTheDatabaseDefault) {
    // FORM_CHILD_AJUST and FORM_ALTURA are never set, so the insert leaves them to their defaults,
    // which concatenate to "S0". NOMEUSUARIO is set explicitly to Null and reads back Null.
    ASSERT_EQ(writeRow(DM->TbUsuarios, {{QStringLiteral("SENHAUSUARIO"), text(QStringLiteral("abc"))},
                                        {QStringLiteral("NOMEUSUARIO"), FieldValue::null()}}),
              0);
    EXPECT_EQ(Checker(database).value(QStringLiteral("SELECT FORM_CHILD_AJUST || FORM_ALTURA FROM PSWPEXA")),
              "S0");
    EXPECT_EQ(Checker(database).value(QStringLiteral("SELECT NOMEUSUARIO FROM PSWPEXA")), "<null>");
}

TEST_F(TargetValues, AmountsAndDatesArriveUnchanged) {
    const double amount = 110.00000000000001; // a literal Firebird would read as 110.0
    ASSERT_EQ(writeRow(DM->TbValores, {{QStringLiteral("CODIGO_HO"), text(QStringLiteral("0001"))},
                                       {QStringLiteral("vr_honora"), FieldValue::number(amount)}}),
              0);
    // The bound double matches the stored value but the literal 110e0 does not. The stored value
    // is therefore the exact double, not 110.0.
    Checker c(database);
    EXPECT_EQ(
        c.value(QStringLiteral("SELECT COUNT(*) FROM VALORES WHERE VR_HONORA = ?"), {fb::Param::dbl(amount)}),
        "1");
    EXPECT_EQ(c.value(QStringLiteral("SELECT COUNT(*) FROM VALORES WHERE VR_HONORA = 110e0")), "0");

    // The client comes first because COBRANCA's COD_CLI must name an existing CLIENTES row.
    ASSERT_EQ(writeRow(DM->TbClientes, {{QStringLiteral("CODIGO"), text(QStringLiteral("001"))}}), 0);
    ASSERT_EQ(writeRow(DM->TbCobranca, {{QStringLiteral("COD_CLI"), text(QStringLiteral("001"))},
                                        {QStringLiteral("MES"), text(QStringLiteral("Fevereiro"))},
                                        {QStringLiteral("ANO"), text(QStringLiteral("2010"))},
                                        {QStringLiteral("EMISSAO"), FieldValue::dateTime(QDate(2010, 2, 28))},
                                        {QStringLiteral("DT_LIQUIDA"), FieldValue::null()}}),
              0);
    // Only the date part is compared; DT_LIQUIDA, set to Null, stays Null.
    EXPECT_EQ(c.value(QStringLiteral("SELECT EMISSAO FROM COBRANCA")), "2010-02-28");
    EXPECT_EQ(c.value(QStringLiteral("SELECT DT_LIQUIDA FROM COBRANCA")), "<null>");
    ASSERT_EQ(writeRow(DM->TbCobranca, {{QStringLiteral("COD_CLI"), text(QStringLiteral("001"))},
                                        {QStringLiteral("MES"), text(QStringLiteral("Zero"))},
                                        {QStringLiteral("ANO"), text(QStringLiteral("1899"))},
                                        {QStringLiteral("EMISSAO"), FieldValue::dateTime(zeroDateTime())}}),
              0);
    // zeroDateTime() arrives as 1899-12-30.
    EXPECT_EQ(c.value(QStringLiteral("SELECT EMISSAO FROM COBRANCA WHERE ANO = '1899'")), "1899-12-30");
}

// ---- blobs -----------------------------------------------------------------------------------------

class TargetBlobs : public TargetValues, public ::testing::WithParamInterface<int> {};

TEST_P(TargetBlobs, BytesArriveIdentical) {
    // The parameter is the blob size. The pattern below varies from byte to byte, so a shifted or
    // truncated copy would not compare equal.
    QByteArray bytes(GetParam(), '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((unsigned(i) * 7919u + 13u) & 0xffu); // unsigned: wraps, never overflows
    ASSERT_EQ(writeRow(DM->TbParametros, {{QStringLiteral("K_LOGOTIPO"), FieldValue::bytes(bytes)}}), 0);
    const fb::Rows rows = Checker(database).rows(QStringLiteral("SELECT K_LOGOTIPO FROM PARA_SIS"));
    ASSERT_EQ(rows.size(), 1u);
    // Even the 0-byte case must read back as an empty blob, not as Null.
    ASSERT_TRUE(rows[0][0].has_value());
    EXPECT_EQ(rows[0][0]->size(), bytes.size());
    EXPECT_TRUE(*rows[0][0] == bytes);
}

// Sizes run from empty and one byte up to 32 KiB and 300 KiB.
INSTANTIATE_TEST_SUITE_P(TargetSizes, TargetBlobs, ::testing::Values(0, 1, 32768, 300 * 1024),
                         [](const auto& p) { return std::to_string(p.param) + "Bytes"; });

TEST_F(TargetValues, TextIntoABlobIsStoredInWin1252) {
    ASSERT_EQ(
        writeRow(DM->TbParametros, {{QStringLiteral("K_LOGOTIPO"), text(QString::fromUtf8("Logotipo ÇÃ"))}}),
        0);
    // Text set into a blob column is stored as its Windows-1252 bytes, not as UTF-8.
    EXPECT_EQ(Checker(database).value(QStringLiteral("SELECT K_LOGOTIPO FROM PARA_SIS")),
              "Logotipo \xc7\xc3");
}

// ---- refused rows ----------------------------------------------------------------------------------

struct Refusal {
    const char* name;
    // A function rather than a reference, so DM is only read when the test runs, after SetUp has
    // opened the target.
    TargetTable& (*table)();
    std::function<std::vector<std::pair<QString, FieldValue>>(int)> row; // 0 and 2 accepted, 1 refused
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

// One CLIENTES row holding only its key CODIGO.
std::vector<std::pair<QString, FieldValue>> client(const char* code) {
    return {{QStringLiteral("CODIGO"), FieldValue::text(QString::fromLatin1(code))}};
}

class TargetRefusals : public TargetValues, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TargetRefusals, AreCountedNotRaisedAndTheRowsAroundThemWritten) {
    const Refusal& c = GetParam();
    // Client 100 is the one the accepted COBRANCA rows of the ForeignKey case refer to. It is
    // counted in before when the table under test is CLIENTES.
    ASSERT_EQ(writeRow(DM->TbClientes, client("100")), 0); // a client the billing rows may refer to
    TargetTable& t = c.table();
    Checker check(database);
    const int before = check.count(t.tableName());
    EXPECT_EQ(writeRow(t, c.row(0)), 0);

    // Row 1 is written by hand rather than through writeRow, so applyUpdates can be wrapped in
    // EXPECT_NO_THROW and its refused count checked.
    t.append();
    for (const auto& [column, value] : c.row(1))
        t.setValue(column, value);
    t.post();
    int refused = -1;
    EXPECT_NO_THROW(refused = t.applyUpdates(0));
    EXPECT_EQ(refused, 1);
    ASSERT_EQ(t.changeCount(), 1); // kept in the log, marked with the database's reason
    EXPECT_FALSE(t.changeError(0).isEmpty());
    t.commitUpdates();
    // commitUpdates empties the log, the refused row too.
    EXPECT_EQ(t.changeCount(), 0);

    EXPECT_EQ(writeRow(t, c.row(2)), 0);
    // Exactly rows 0 and 2 reached the table; the refusal of row 1 stopped neither.
    EXPECT_EQ(check.count(t.tableName()), before + 2);
}

FieldValue txt(const char* s) {
    // Decodes the C string as Latin-1.
    return FieldValue::text(QString::fromLatin1(s));
}

// Row 1 breaks one rule per case. DuplicateKey repeats "001". NotNull leaves out HISTORICO, which
// is NOT NULL here. Check sets VR_HONORA to -5 against VR_HONORA >= 0. ForeignKey bills client
// 999, which does not exist. TriggerException names the user BLOQUEADO. NumericOverflow puts 1e6
// into FORM_ALTURA, where 600 is accepted.
INSTANTIATE_TEST_SUITE_P(
    TargetCases, TargetRefusals,
    ::testing::Values(Refusal{"DuplicateKey", []() -> TargetTable& { return DM->TbClientes; },
                              [](int i) { return client(i == 2 ? "002" : "001"); }},
                      Refusal{"NotNull", []() -> TargetTable& { return DM->TbHistoric; },
                              [](int i) {
                                  std::vector<std::pair<QString, FieldValue>> r = {
                                      {QStringLiteral("CODIGO_HIS"), txt(i == 0   ? "01"
                                                                         : i == 1 ? "02"
                                                                                  : "03")}};
                                  if (i != 1)
                                      r.push_back({QStringLiteral("HISTORICO"), txt("Honorarios")});
                                  return r;
                              }},
                      Refusal{"Check", []() -> TargetTable& { return DM->TbValores; },
                              [](int i) {
                                  return std::vector<std::pair<QString, FieldValue>>{
                                      {QStringLiteral("CODIGO_HO"), txt(i == 0   ? "0001"
                                                                        : i == 1 ? "0002"
                                                                                 : "0003")},
                                      {QStringLiteral("VR_HONORA"), FieldValue::number(i == 1 ? -5.0 : 5.0)}};
                              }},
                      Refusal{"ForeignKey", []() -> TargetTable& { return DM->TbCobranca; },
                              [](int i) {
                                  return std::vector<std::pair<QString, FieldValue>>{
                                      {QStringLiteral("COD_CLI"), txt(i == 1 ? "999" : "100")},
                                      {QStringLiteral("MES"), txt(i == 0 ? "Janeiro" : "Fevereiro")},
                                      {QStringLiteral("ANO"), txt("2010")}};
                              }},
                      Refusal{"TriggerException", []() -> TargetTable& { return DM->TbUsuarios; },
                              [](int i) {
                                  return std::vector<std::pair<QString, FieldValue>>{
                                      {QStringLiteral("SENHAUSUARIO"), txt(i == 0   ? "a"
                                                                           : i == 1 ? "b"
                                                                                    : "c")},
                                      {QStringLiteral("NOMEUSUARIO"), txt(i == 1 ? "BLOQUEADO" : "Maria")}};
                              }},
                      Refusal{"NumericOverflow", []() -> TargetTable& { return DM->TbUsuarios; },
                              [](int i) {
                                  return std::vector<std::pair<QString, FieldValue>>{
                                      {QStringLiteral("SENHAUSUARIO"), txt(i == 0   ? "a"
                                                                           : i == 1 ? "b"
                                                                                    : "c")},
                                      {QStringLiteral("FORM_ALTURA"),
                                       FieldValue::number(i == 1 ? 1e6 : 600)}};
                              }}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- post and the change log -----------------------------------------------------------------------

TEST_F(TargetValues, PostNeedsEveryRequiredColumnButTakesEmptyText) {
    // COBRANCA requires MES. Its COD_CLI needs client 001, written first.
    TargetTable& t = DM->TbCobranca;
    ASSERT_EQ(writeRow(DM->TbClientes, client("001")), 0);
    t.append();
    t.setValue(QStringLiteral("COD_CLI"), txt("001"));
    t.setValue(QStringLiteral("ANO"), txt("2010"));
    try {
        t.post();
        FAIL() << "post accepted a row without MES";
    } catch (const std::exception& e) {
        // post names the first missing required column in a Portuguese message. It throws before
        // anything reaches the log.
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Campo 'MES' deve ter um valor"));
    }
    // A refused post keeps the row open, so the missing column can still be set and the post
    // retried.
    EXPECT_TRUE(t.isInserting());
    t.setValue(QStringLiteral("MES"), FieldValue::null()); // Null is still no value
    EXPECT_THROW(t.post(), std::exception);
    t.setValue(QStringLiteral("MES"), txt("")); // the empty text is a value
    t.post();
    EXPECT_FALSE(t.isInserting());
    EXPECT_EQ(Checker(database).count(QStringLiteral("COBRANCA")), 0); // posted rows wait in the log
    EXPECT_EQ(t.applyUpdates(0), 0);
    t.commitUpdates();
    // The brackets tell an empty MES, which gives "[]", from a Null one, which the concatenation
    // would turn into Null.
    EXPECT_EQ(Checker(database).value(QStringLiteral("SELECT '[' || MES || ']' FROM COBRANCA")), "[]");
}

TEST_F(TargetValues, CancelDropsTheRowAndCommitUpdatesSendsNothing) {
    TargetTable& t = DM->TbHistoric;
    t.append();
    t.setValue(QStringLiteral("CODIGO_HIS"), txt("01"));
    t.setValue(QStringLiteral("HISTORICO"), txt("x"));
    EXPECT_TRUE(t.isInserting());
    t.cancel();
    EXPECT_FALSE(t.isInserting());
    // After cancel, setValue throws because no row is being inserted.
    EXPECT_THROW(t.setValue(QStringLiteral("HISTORICO"), txt("y")), std::exception); // not inserting any more
    t.append();
    t.setValue(QStringLiteral("CODIGO_HIS"), txt("02"));
    t.setValue(QStringLiteral("HISTORICO"), txt("x"));
    t.post();
    // commitUpdates before applyUpdates throws away the posted row. applyUpdates then sends
    // nothing, and HISTORIC stays empty.
    t.commitUpdates();
    EXPECT_EQ(t.applyUpdates(0), 0);
    EXPECT_EQ(Checker(database).count(QStringLiteral("HISTORIC")), 0);
    t.append();
    // A column the table does not declare is refused on set. The cancel after it leaves the table
    // out of insert mode.
    EXPECT_THROW(t.setValue(QStringLiteral("NOT_DECLARED"), txt("x")), std::exception);
    t.cancel();
}

TEST_F(TargetValues, EachDistinctColumnSetIsPreparedOnce) {
    // Five rows with the same two columns cost one prepared statement. A row setting only
    // CODIGO_HO is a new column set and costs a second one.
    const int before = DM->d()->attachment->preparedCount();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(
            writeRow(DM->TbValores, {{QStringLiteral("CODIGO_HO"), txt(QByteArray::number(i).constData())},
                                     {QStringLiteral("VR_HONORA"), FieldValue::number(i)}}),
            0);
    EXPECT_EQ(DM->d()->attachment->preparedCount(), before + 1);
    ASSERT_EQ(writeRow(DM->TbValores, {{QStringLiteral("CODIGO_HO"), txt("9")}}), 0);
    EXPECT_EQ(DM->d()->attachment->preparedCount(), before + 2);
    // All six rows arrive, whichever statement wrote them.
    EXPECT_EQ(Checker(database).count(QStringLiteral("VALORES")), 6);
}

} // namespace
