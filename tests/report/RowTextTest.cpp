// How the reports show a row: FIELD=value with the secrecy rule, the run report's value text, secret values
// hidden in the database's messages; and the CSV file every report writes through.
#include "RowText.h"
#include "Csv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// With no third argument the field name decides whether the value is hidden, so SenhaUsuario shows
// as (oculta). An explicit false shows even SENHAUSUARIO's value, and an explicit true hides MES's
// value, so the argument overrides the name.
TEST(RowText, FieldsAndValuesAsTheReportsShowThem) {
    EXPECT_EQ(report::fieldText(QStringLiteral("CODIGO"), QStringLiteral("002")),
              QStringLiteral("CODIGO=002"));
    EXPECT_EQ(report::fieldText(QStringLiteral("SenhaUsuario"), QStringLiteral("abc")),
              QStringLiteral("SenhaUsuario=(oculta)"));
    EXPECT_EQ(report::fieldText(QStringLiteral("SENHAUSUARIO"), QStringLiteral("abc"), false),
              QStringLiteral("SENHAUSUARIO=abc"));
    EXPECT_EQ(report::fieldText(QStringLiteral("MES"), QStringLiteral("MAIO"), true),
              QStringLiteral("MES=(oculta)"));

    // Each value is paired with its expected text: null gives an empty string, text keeps its edge
    // blanks, numbers use a comma as the decimal mark, dates show the date only, and bytes show
    // their count.
    const std::vector<std::pair<FieldValue, QString>> values = {
        {FieldValue::null(), QString()},
        {FieldValue::text(QStringLiteral(" Ação ")), QStringLiteral(" Ação ")},
        {FieldValue::number(1234.5), QStringLiteral("1234,5")},
        {FieldValue::number(0.1 + 0.2), QStringLiteral("0,3")},
        {FieldValue::dateTime(QDate(2010, 2, 28), 3600000), QStringLiteral("28/02/2010")},
        {FieldValue::bytes(QByteArray(7, 'x')), QStringLiteral("(7 bytes)")},
    };
    for (const auto& [value, text] : values)
        EXPECT_EQ(report::valueText(value), text) << value.debugString().toStdString();
}

struct MessageCase {
    const char* name;
    std::vector<report::SecretValue> secrets;
    QString message;
    QString shown;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class SecretsInMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SecretsInMessages, AreHiddenWhereTheKeyListQuotesThem) {
    EXPECT_EQ(report::withoutSecrets(GetParam().message, GetParam().secrets), GetParam().shown);
}

// This is the head of a unique-key violation message, up to the opening parenthesis of the key
// list where the columns and values are quoted.
const QString kUnique =
    QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_PSWPEXA\" on table \"PSWPEXA\"\n"
                   "-Problematic key value is (");

// Only a column named exactly as a secret, in double quotes, has its quoted value replaced by
// (oculta). If that value differs from the secret, the rest of the list up to its closing
// parenthesis goes too, while later lines stay. The secret's text elsewhere in the message is left
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecretsInMessages,
    ::testing::Values(MessageCase{"FirstOfTheList",
                                  {{QStringLiteral("SENHAUSUARIO"), QStringLiteral("abc")}},
                                  kUnique + QStringLiteral("\"SENHAUSUARIO\" = 'abc')"),
                                  kUnique + QStringLiteral("\"SENHAUSUARIO\" = (oculta))")},
                      MessageCase{"AfterAnotherColumn",
                                  {{QStringLiteral("SENHA"), QStringLiteral("abc")}},
                                  kUnique + QStringLiteral("\"NOME\" = 'abc', \"SENHA\" = 'abc')"),
                                  kUnique + QStringLiteral("\"NOME\" = 'abc', \"SENHA\" = (oculta))")},
                      MessageCase{"NotExactlyTheValueHidesTheRestOfTheList",
                                  {{QStringLiteral("SENHA"), QStringLiteral("abc")}},
                                  kUnique +
                                      QStringLiteral("\"SENHA\" = 'ab', \"NOME\" = 'x')\nnext line (kept)"),
                                  kUnique + QStringLiteral("\"SENHA\" = (oculta))\nnext line (kept)")},
                      MessageCase{"ANameEndingLikeTheSecretsIsNotIt",
                                  {{QStringLiteral("SENHA"), QStringLiteral("abc")}},
                                  kUnique + QStringLiteral("\"XSENHA\" = 'abc')"),
                                  kUnique + QStringLiteral("\"XSENHA\" = 'abc')")},
                      MessageCase{"TheValueElsewhereInTheTextStays",
                                  {{QStringLiteral("SENHA"), QStringLiteral("on")}},
                                  QStringLiteral("violation of constraint on table"),
                                  QStringLiteral("violation of constraint on table")},
                      MessageCase{"NoSecretsNoChange",
                                  {},
                                  kUnique + QStringLiteral("\"SENHA\" = 'abc')"),
                                  kUnique + QStringLiteral("\"SENHA\" = 'abc')")}),
    [](const auto& p) { return std::string(p.param.name); });

// create writes a byte-order mark and the heading at once, cells are joined by ';' and lines end
// in CR LF. A cell that holds ';' is quoted.
TEST(CsvFile, WritesTheHeadingThenEachRowAndNeverOverAnotherFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("differences.csv"));
    report::CsvFile csv;
    ASSERT_TRUE(csv.create(path, {QStringLiteral("Tabela"), QStringLiteral("Situação")}));
    EXPECT_TRUE(csv.write({QStringLiteral("CLIENTES"), QStringLiteral("a;b")}));
    EXPECT_TRUE(csv.close());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBFTabela;Situa\xC3\xA7\xC3\xA3o\r\nCLIENTES;\"a;b\"\r\n"));
    f.close();

    report::CsvFile again;
    // create refuses a path that already exists, and write on a CsvFile whose create failed
    // returns false.
    EXPECT_FALSE(again.create(path, {QStringLiteral("Tabela")}));
    EXPECT_FALSE(again.write({QStringLiteral("x")}));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // 3 mark bytes + 19 for the heading (ç and ã take two bytes each) + 16 for the row = 38, so
    // the existing file was left untouched.
    EXPECT_EQ(f.readAll().size(), 38); // as written above
}

} // namespace
