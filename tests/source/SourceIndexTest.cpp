/*
 * Checks which index a SourceTable reads through, based on the field list it is given. A four-row
 * people table is written with its primary key and two secondary indexes, NOME and CIDADE;NOME.
 * Each case builds a table, declares its three text fields, and opens it. It then compares the
 * chosen index and the CODIGO order with the case, and checks that a filter keeps that order. A
 * field list that no index covers must make the open fail with a message naming the fields and
 * leave the table closed.
 */
#include "SourceTestSupport.h"

#include "Failure.h"
#include "SourceTablePrivate.h"

namespace {

using fixtures::Cell;

// A keyed table of people with two composite secondary indexes: NOME, and CIDADE;NOME.
fixtures::Table pessoas() {
    // Code page 850 with accented names. Row 004 has a null NOME, so the name indexes put it
    // first.
    fixtures::Table t;
    t.fileName = QStringLiteral("Pessoas.DB");
    t.codePage = 850;
    t.keyFields = 1;
    t.fields = {{QStringLiteral("CODIGO"), 'A', 3},
                {QStringLiteral("NOME"), 'A', 20},
                {QStringLiteral("CIDADE"), 'A', 15}};
    // An empty name string becomes an empty Cell, which is a blank field, not an empty text.
    auto row = [](const char* c, const char* n, const char* city) {
        return fixtures::Row{Cell(QString::fromUtf8(c)), *n ? Cell(QString::fromUtf8(n)) : Cell(),
                             Cell(QString::fromUtf8(city))};
    };
    t.rows = {row("001", "Zélia", "São Paulo"), row("002", "Ana", "Campinas"), row("003", "Márcio", "Santos"),
              row("004", "", "Campinas")};
    return t;
}

// codes is also the switch between a case that opens and a case that fails.
struct IndexCase {
    const char* name;
    const char* indexFields;
    QStringList codes;       // CODIGO in the order read; empty: the open fails
    QStringList activeIndex; // the index chosen, as the file names it
};
void PrintTo(const IndexCase& c, std::ostream* os) {
    *os << c.name;
}

class IndexSelection : public SourceTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexSelection, ReadsInTheChosenIndexOrder) {
    const fixtures::Table t = pessoas();
    fixtures::writeTable(tables, t);
    // The last argument numbers the index file. Both indexes must exist before the open picks one.
    fixtures::writeSecondaryIndex(tables, t, {QStringLiteral("NOME")}, 0);
    fixtures::writeSecondaryIndex(tables, t, {QStringLiteral("CIDADE"), QStringLiteral("NOME")}, 1);

    SourceTable s(QStringLiteral("TbPessoas"), QStringLiteral("Pessoas.DB"),
                  QLatin1String(GetParam().indexFields), true);
    // Every field must be declared before open(), because the open checks the table against these
    // declarations.
    for (const char* f : {"CODIGO", "NOME", "CIDADE"})
        s.d()->declare(QLatin1String(f), SourceFieldKind::Text);
    if (GetParam().codes.isEmpty()) {
        try {
            s.open();
            ADD_FAILURE() << "the open did not fail";
        } catch (const Failure& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'Pessoas.DB' não tem índice para os campos '%1'")
                                       .arg(QLatin1String(GetParam().indexFields)));
        }
        // A failed open must leave nothing half open.
        EXPECT_FALSE(s.isOpen());
        return;
    }
    s.open();
    EXPECT_EQ(s.d()->activeIndexFields(), GetParam().activeIndex);
    // For NOME the order is blank (004), Ana (002), Márcio (003), Zélia (001).
    EXPECT_EQ(rows(s, {QStringLiteral("CODIGO")}), GetParam().codes);
    // A filter keeps the index order.
    s.setFilter(QStringLiteral("CIDADE <> 'Santos'"));
    QStringList expected = GetParam().codes;
    // 003 is the only Santos row. For the NOME order the filtered list becomes 004, 002, 001.
    expected.removeAll(QStringLiteral("003"));
    EXPECT_EQ(rows(s, {QStringLiteral("CODIGO")}), expected);
}

// A single field that begins the CIDADE;NOME index selects that index. NOME;CIDADE and
// CIDADE;CODIGO match no index prefix, so those opens fail.
INSTANTIATE_TEST_SUITE_P(
    Source, IndexSelection,
    ::testing::Values(
        IndexCase{"NoIndexFieldsReadsTheChain", "", {"001", "002", "003", "004"}, {}},
        IndexCase{"PrimaryKeyAnyCase", "codigo", {"001", "002", "003", "004"}, {"CODIGO"}},
        IndexCase{"SecondaryExact", "Nome", {"004", "002", "003", "001"}, {"NOME"}},
        IndexCase{"SecondaryExactTwoFields", "CIDADE;NOME", {"004", "002", "003", "001"}, {"CIDADE", "NOME"}},
        IndexCase{
            "SecondaryBeginningWithTheField", "CIDADE", {"004", "002", "003", "001"}, {"CIDADE", "NOME"}},
        IndexCase{"NoIndexForTwoFields", "CODIGO;NOME", {}, {}},
        IndexCase{"NoIndexInOtherOrder", "NOME;CIDADE", {}, {}},
        IndexCase{"NoIndexForAnUnindexedField", "CIDADE;CODIGO", {}, {}}),
    [](const auto& i) { return std::string(i.param.name); });

} // namespace
