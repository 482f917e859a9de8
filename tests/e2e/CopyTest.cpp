// What single tables bring into the target through a whole run: emptying on and off over a duplicate key,
// the billing period's edges, clients with an empty code or name.
#include "E2ESupport.h"

namespace e2e {
namespace {

// ---- emptying --------------------------------------------------------------------------------------

class Emptying : public RunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Emptying, DuplicateKeyIsSkippedSilentlyUnlessTheTableIsEmptiedFirst) {
    const bool emptying = GetParam();
    // 003 is also in the source; 999 is not.
    seed({QStringLiteral(
              "INSERT INTO CLIENTES (CODIGO, RAZAOSOC, CIDADE) VALUES ('003', 'Nome Antigo', 'Antiga')"),
          QStringLiteral("INSERT INTO CLIENTES (CODIGO, RAZAOSOC) VALUES ('999', 'Cliente Antigo')")});
    fillInputs({0});
    setEmptying(emptying);

    startAndConfirm();

    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion}); // the refused row is not reported
    // Every source row was stepped through, the refused one included.
    EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS_TAB")).size(), 7);
    EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS_TAB")).last(),
              QStringLiteral("Transferindo registro 7 de 7 - Cliente Cobrança Ágil Serviços S/C"));
    const QStringList expected =
        emptying ? QStringList{"001|Padaria São João Ltda",      "002|Conceição & Filhos Ltda",
                               "003|Açougue Três Irmãos ME",     "004|",
                               "005|João Gonçalves Calçados ME", "006|Farmácia Esperança Ltda",
                               "007|Cobrança Ágil Serviços S/C"}
                 : QStringList{"001|Padaria São João Ltda",
                               "002|Conceição & Filhos Ltda",
                               "003|Nome Antigo",
                               "004|",
                               "005|João Gonçalves Calçados ME",
                               "006|Farmácia Esperança Ltda",
                               "007|Cobrança Ágil Serviços S/C",
                               "999|Cliente Antigo"};
    EXPECT_EQ(column(QStringLiteral("SELECT CODIGO, RAZAOSOC FROM CLIENTES ORDER BY CODIGO")), expected);
    // The kept row keeps all its old values.
    if (!emptying) {
        EXPECT_EQ(column(QStringLiteral("SELECT CIDADE, ENDERECO FROM CLIENTES WHERE CODIGO = '003'")),
                  QStringList{"Antiga|<null>"});
    }
    expectRunEnded();
}

INSTANTIATE_TEST_SUITE_P(E2E, Emptying, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "On" : "Off"; });

// ---- the billing period ----------------------------------------------------------------------------

struct PeriodCase {
    const char* name;
    const char* from;
    const char* to;
    bool emptying;
    QStringList keys; // "COD_CLI|MES|ANO" in the target afterwards, in key order
};

void PrintTo(const PeriodCase& c, std::ostream* os) {
    *os << c.name;
}

class BillingPeriod : public RunTest, public ::testing::WithParamInterface<PeriodCase> {};

const QString kOldBill = QStringLiteral("777|JANEIRO|2010");

TEST_P(BillingPeriod, CopiesTheRowsIssuedInThePeriod) {
    const PeriodCase& c = GetParam();
    seed(
        {QStringLiteral("INSERT INTO COBRANCA (COD_CLI, MES, ANO, EMISSAO) VALUES ('777', 'JANEIRO', '2010', "
                        "'2010-02-10')")});
    fillInputs({1}, QString::fromLatin1(c.from), QString::fromLatin1(c.to));
    setEmptying(c.emptying);

    startAndConfirm();

    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion});
    EXPECT_EQ(column(QStringLiteral("SELECT COD_CLI, MES, ANO FROM COBRANCA ORDER BY COD_CLI, MES, ANO")),
              c.keys);
    const int copied = int(c.keys.size()) - (c.keys.contains(kOldBill) ? 1 : 0);
    // The record gauge counted the rows inside the window.
    EXPECT_EQ(window->Gauge2->maxValue(), copied);
    EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS_TAB")).size(), copied);
    if (copied > 0) {
        EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS_TAB")).last(),
                  QStringLiteral("Transferindo registro %1 de %1 - Cobrança ").arg(copied));
    }
    expectRunEnded();
}

const QStringList kFebruary{"001|FEVEREIRO|2010", "002|FEVEREIRO|2010", "003|FEVEREIRO|2010",
                            "004|FEVEREIRO|2010", "005|FEVEREIRO|2010", "006|FEVEREIRO|2010",
                            "009|FEVEREIRO|2010"};

QStringList withOldBill(QStringList keys) {
    keys << kOldBill;
    keys.sort();
    return keys;
}

INSTANTIATE_TEST_SUITE_P(
    E2E, BillingPeriod,
    ::testing::Values(
        // 01/02 and 28/02 both in; 29/01 and 01/03 out; the row with no emission date is never in.
        PeriodCase{"February", "01/02/2010", "28/02/2010", true, kFebruary},
        PeriodCase{"FebruaryKeepingTheTarget", "01/02/2010", "28/02/2010", false, withOldBill(kFebruary)},
        PeriodCase{"OneDay", "28/02/2010", "28/02/2010", true, {"001|FEVEREIRO|2010"}},
        PeriodCase{
            "AcrossTheMonthEnd", "28/02/2010", "01/03/2010", true, {"001|FEVEREIRO|2010", "001|MARÇO|2010"}},
        PeriodCase{"Wide",
                   "01/01/1990",
                   "31/12/2030",
                   true,
                   {"001|FEVEREIRO|2010", "001|JANEIRO|2010", "001|MARÇO|2010", "002|FEVEREIRO|2010",
                    "003|FEVEREIRO|2010", "004|FEVEREIRO|2010", "005|FEVEREIRO|2010", "006|DEZEMBRO|2009",
                    "006|FEVEREIRO|2010", "007|ABRIL|2010", "009|FEVEREIRO|2010"}},
        // A reversed period is accepted and finds nothing; the emptying still happens.
        PeriodCase{"ReversedEmptying", "28/02/2010", "01/02/2010", true, {}},
        PeriodCase{"ReversedKeeping", "28/02/2010", "01/02/2010", false, {kOldBill}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(RunTest, BillingDatesInThePeriodArriveAsDatesAndBlankOnesAsNull) {
    fillInputs({1});
    startAndConfirm();
    Checker c = checker();
    const auto count = [&](const QString& where) {
        return c.value(QStringLiteral("SELECT COUNT(*) FROM COBRANCA WHERE ") + where).toInt();
    };
    EXPECT_EQ(count(QStringLiteral("EMISSAO IS NULL")), 0);
    EXPECT_EQ(count(QStringLiteral(
                  "COD_CLI = '001' AND EMISSAO = DATE '2010-02-28' AND DT_LIQUIDA = DATE '2010-03-10'")),
              1);
    // Not paid yet: 002, 004, 006 and 009 of February.
    EXPECT_EQ(
        column(QStringLiteral("SELECT COD_CLI FROM COBRANCA WHERE DT_LIQUIDA IS NULL ORDER BY COD_CLI")),
        (QStringList{"002", "004", "006", "009"}));
    // Blank amounts arrive as 0, not Null.
    EXPECT_EQ(count(QStringLiteral("VR_PAGO IS NULL OR VR_HONO IS NULL OR VR_HISTO4 IS NULL")), 0);
    EXPECT_EQ(count(QStringLiteral("COD_CLI = '002' AND VR_HONO = 0 AND VR_PAGO = 0")), 1);
    expectRunEnded();
}

// ---- clients with an empty code or name ------------------------------------------------------------

class EmptyCode : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        // The standard clients plus one with no code, which sorts first.
        fixtures::Table t = fixtures::pexaTables()[fixtures::Clientes];
        fixtures::Row r(t.fields.size());
        r[1] = QStringLiteral("Cliente sem Código");
        r[4] = QStringLiteral("Barueri");
        t.rows.insert(t.rows.begin(), r);
        fixtures::writeTable(pexa, t);
    }
};

TEST_F(EmptyCode, EmptyCodeAndEmptyNameArriveAsEmptyText) {
    fillInputs({0});

    startAndConfirm();

    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion});
    const QStringList lines = watch->texts(QStringLiteral("LabelSTATUS_TAB"));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Transferindo registro 1 de 8 - Cliente Cliente sem Código"));
    // Client 004 has no name: the line ends with the suffix's blank.
    EXPECT_EQ(lines[4], QStringLiteral("Transferindo registro 5 de 8 - Cliente "));
    Checker c = checker();
    EXPECT_EQ(c.count(QStringLiteral("CLIENTES")), 8);
    // The empty code is text, not Null (the key column takes it, padded with blanks).
    EXPECT_EQ(countMatching(c, QStringLiteral("CLIENTES"),
                            {{QStringLiteral("CODIGO"), QString()},
                             {QStringLiteral("RAZAOSOC"), QStringLiteral("Cliente sem Código")},
                             {QStringLiteral("CIDADE"), QStringLiteral("Barueri")},
                             {QStringLiteral("TELEFONE"), QString()}}),
              1);
    EXPECT_EQ(c.value(QStringLiteral("SELECT CODIGO FROM CLIENTES WHERE CIDADE = 'Barueri'")),
              QByteArray("   "));
    EXPECT_EQ(countMatching(c, QStringLiteral("CLIENTES"),
                            {{QStringLiteral("CODIGO"), QStringLiteral("004")},
                             {QStringLiteral("RAZAOSOC"), QString()}}),
              1);
    EXPECT_EQ(c.value(QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE RAZAOSOC IS NULL")),
              QByteArray("0"));
    expectRunEnded();
}

} // namespace
} // namespace e2e
