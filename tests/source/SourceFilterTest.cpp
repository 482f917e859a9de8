/*
 * Checks the row filter that FiltrarTabela puts on the billing table, using expressions of the
 * kind the billing copy builds. Each valid case opens the six tables, sets one filter and compares
 * the visible rows with a list of COD_CLI/NMES/ANO keys. Each invalid case first filters to client
 * 001, then sets a bad expression, and checks both the failure text and that the earlier filter
 * still applies. The last test sets a filter before the tables are open. The fixture from
 * SourceTestSupport.h supplies the table files and the settings, and TearDown deletes the data
 * module so no filter carries over to the next test.
 */
#include "SourceTestSupport.h"

#include "Failure.h"

namespace {

// Walks the cursor from the first visible row to eof and joins the three key fields with '/'. This
// leaves the cursor at eof, so it is called after any check that needs the current row.
QStringList keys(SourceTable& c) {
    QStringList out;
    for (c.first(); !c.eof(); c.next())
        out << c.fieldByName(QStringLiteral("COD_CLI")).asString() + QLatin1Char('/') +
                   c.fieldByName(QStringLiteral("NMES")).asString() + QLatin1Char('/') +
                   c.fieldByName(QStringLiteral("ANO")).asString();
    return out;
}

// The expression the billing copy builds for a period.
QString period(const char* from, const char* to) {
    // The leading space and the quoted dd/mm/yyyy constants are kept as the billing copy writes
    // them. The filter must read these constants as dates: compared as text, "01/03/2010" would
    // fall between "01/02/2010" and "28/02/2010".
    return QStringLiteral(" EMISSAO >= '%1' AND EMISSAO <= '%2'").arg(QLatin1String(from), QLatin1String(to));
}

// One valid filter: the gtest suffix, the expression, and the rows it must leave visible.
struct FilterCase {
    const char* name;
    QString expression;
    QStringList expected; // COD_CLI/NMES/ANO of the visible rows, in key order
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class Filter : public SourceTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filter, ShowsTheMatchingRows) {
    writeTables();
    AbrirTabelasParadox();
    ASSERT_FALSE(termination::requested());
    SourceTable& c = F_Tabelas->TbCobranca;
    // Moves off the first row so the check after the filter shows that FiltrarTabela repositioned
    // the cursor.
    c.next();
    FiltrarTabela(c, GetParam().expression);
    // recordCount counts only the rows that pass the filter, so it must equal the length of the
    // expected list.
    EXPECT_EQ(c.recordCount(), GetParam().expected.size());
    // Setting the filter moved to the first visible row.
    if (!GetParam().expected.isEmpty()) {
        ASSERT_FALSE(c.eof());
        EXPECT_EQ(c.fieldByName(QStringLiteral("COD_CLI")).asString() + QLatin1Char('/') +
                      c.fieldByName(QStringLiteral("NMES")).asString() + QLatin1Char('/') +
                      c.fieldByName(QStringLiteral("ANO")).asString(),
                  GetParam().expected.first());
    } else {
        EXPECT_TRUE(c.eof());
    }
    // The rows must come in key order. MES holds month names, so FEVEREIRO sorts before JANEIRO
    // and 001/02 comes before 001/01.
    EXPECT_EQ(keys(c), GetParam().expected);
}

// The seven February rows. 001/01 (29/01), 001/03 (01/03) and 002/01 (blank date) are left out.
const QStringList kFebruary = {"001/02/2010", "002/02/2010", "003/02/2010", "004/02/2010",
                               "005/02/2010", "006/02/2010", "009/02/2010"};

// WidePeriod expects 11 of the 12 rows because only 002/01 has a blank EMISSAO.
// AndBindsTighterThanOr would give only 001/03 if OR bound first. The quoted '150' is compared as
// a number, and only 002/01 (275.5) passes.
INSTANTIATE_TEST_SUITE_P(
    Billing, Filter,
    ::testing::Values(
        // Both ends included: 01/02 and 28/02 in, 29/01 and 01/03 out; the blank emission date is out.
        FilterCase{"FebruaryBothEndsIncluded", period("01/02/2010", "28/02/2010"), kFebruary},
        FilterCase{"OneDay", period("01/03/2010", "01/03/2010"), {"001/03/2010"}},
        FilterCase{"ReversedPeriodShowsNothing", period("28/02/2010", "01/02/2010"), {}},
        FilterCase{"WidePeriodLeavesOutBlankDates",
                   period("01/01/1990", "31/12/2030"),
                   {"001/02/2010", "001/01/2010", "001/03/2010", "002/02/2010", "003/02/2010", "004/02/2010",
                    "005/02/2010", "006/12/2009", "006/02/2010", "007/04/2010", "009/02/2010"}},
        FilterCase{
            "TextEquality", QStringLiteral("COD_CLI = '001'"), {"001/02/2010", "001/01/2010", "001/03/2010"}},
        FilterCase{"OrAndParentheses",
                   QStringLiteral("(cod_cli = '001' or COD_CLI = '002') and EMISSAO >= '01/02/2010'"),
                   {"001/02/2010", "001/03/2010", "002/02/2010"}},
        FilterCase{"AndBindsTighterThanOr",
                   QStringLiteral("COD_CLI = '009' OR COD_CLI = '001' AND NMES = '03'"),
                   {"001/03/2010", "009/02/2010"}},
        FilterCase{"QuoteDoubledInsideTheConstant",
                   QStringLiteral("OBS2 = 'Pagto. c/ Sr. D''Ângelo'"),
                   {"004/02/2010"}},
        FilterCase{
            "AccentedText", QStringLiteral("[OBS2] = 'Recebido por Conceição Ávila'"), {"003/02/2010"}},
        FilterCase{"NumberBlankSatisfiesNoComparison",
                   QStringLiteral("VR_PAGO <> 0"),
                   {"001/02/2010", "001/01/2010", "003/02/2010", "005/02/2010", "006/12/2009"}},
        FilterCase{"NumberAsQuotedConstant", QStringLiteral("VR_HONO > '150'"), {"002/01/2010"}},
        FilterCase{"EmptyExpressionShowsAll",
                   QStringLiteral("  "),
                   {"001/02/2010", "001/01/2010", "001/03/2010", "002/02/2010", "002/01/2010", "003/02/2010",
                    "004/02/2010", "005/02/2010", "006/12/2009", "006/02/2010", "007/04/2010",
                    "009/02/2010"}}),
    [](const auto& i) { return std::string(i.param.name); });

// One invalid expression and a fragment that the Failure message must contain.
struct BadCase {
    const char* name;
    QString expression;
    const char* message; // part of the failure text
};
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// Shares the fixture with Filter, but each case is a bad expression.
class BadFilter : public SourceTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFilter, FailsClearlyAndLeavesTheFilterInForce) {
    writeTables();
    AbrirTabelasParadox();
    ASSERT_FALSE(termination::requested());
    SourceTable& c = F_Tabelas->TbCobranca;
    // Leaves the three client-001 rows visible. The check at the end uses this count to show the
    // failing call kept this filter.
    FiltrarTabela(c, QStringLiteral("COD_CLI = '001'"));
    try {
        FiltrarTabela(c, GetParam().expression);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
        // Matches only part of the message, so wording around the quoted detail can change without
        // breaking the case.
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().message))) << e.what();
    }
    // Three rows means the bad expression did not replace or clear the filter set just before it.
    EXPECT_EQ(c.recordCount(), 3);
}

// The two date cases fail on the text of the constant: 31/02 is no date, and a cleared date editor
// leaves only its slashes and blanks.
INSTANTIATE_TEST_SUITE_P(
    Billing, BadFilter,
    ::testing::Values(
        BadCase{"DateThatDoesNotExist", period("31/02/2010", "28/02/2010"),
                "'31/02/2010' não é uma data válida"},
        BadCase{"ClearedDateEditor", period("  /  /    ", "28/02/2010"),
                "'  /  /    ' não é uma data válida"},
        BadCase{"UnknownField", QStringLiteral("NADA = '1'"), "Campo 'NADA' não encontrado"},
        BadCase{"UnterminatedConstant", QStringLiteral("COD_CLI = '001"),
                "Filtro inválido (texto sem aspa final"},
        BadCase{"UnknownOperator", QStringLiteral("COD_CLI == '001'"), "Filtro inválido"},
        BadCase{"DanglingAnd", QStringLiteral("COD_CLI = '001' AND"), "Filtro inválido"},
        BadCase{"UnknownJoin", QStringLiteral("COD_CLI = '001' XOR COD_CLI = '002'"), "texto inesperado"},
        BadCase{"MissingParenthesis", QStringLiteral("(COD_CLI = '001'"), "falta ')'"},
        BadCase{"BareTextConstant", QStringLiteral("COD_CLI = 001"), "entre aspas"},
        BadCase{"NotANumber", QStringLiteral("VR_HONO > 'muito'"), "'muito' não é um valor numérico válido"}),
    [](const auto& i) { return std::string(i.param.name); });

// The data module exists but its tables are closed when the filter is set. The filter is kept and
// applied when AbrirTabelasParadox opens the tables.
TEST_F(SourceTest, FilterSetBeforeOpenAppliesAtOpen) {
    writeTables();
    F_Tabelas = new TF_Tabelas;
    FiltrarTabela(F_Tabelas->TbCobranca, period("01/02/2010", "28/02/2010"));
    AbrirTabelasParadox();
    ASSERT_FALSE(termination::requested());
    EXPECT_EQ(keys(F_Tabelas->TbCobranca), kFebruary);
    EXPECT_TRUE(F_Tabelas->TbCobranca.filtered());
    // Only the billing table got a filter, so the parameters table must come out unfiltered.
    EXPECT_FALSE(F_Tabelas->TbParametros.filtered());
}

} // namespace
