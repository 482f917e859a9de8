// One run over all six tables, every source value compared with what the target holds afterwards. The
// expected values come from the fixture writer's own rows, not from our reader.
#include "E2ESupport.h"

namespace e2e {
namespace {

struct FullCase {
    const char* name;
    int codePage;
    char amountType;
};

void PrintTo(const FullCase& c, std::ostream* os) {
    *os << c.name;
}

class FullRun : public RunTest, public ::testing::WithParamInterface<FullCase> {
protected:
    fixtures::Options fixtureOptions() const override {
        fixtures::Options o;
        o.codePage = GetParam().codePage;
        o.amountType = GetParam().amountType;
        return o;
    }
};

const QDate kFrom(2010, 2, 1);
const QDate kTo(2010, 2, 28);

// Target column for a source field: the same name in capitals (the users' table has mixed-case names).
QString targetColumn(const fixtures::Field& f) {
    return f.name.toUpper();
}

// The value a copier writes for a source cell: blank text is the empty text, a blank amount 0, a blank
// date Null.
Expected expectedValue(const fixtures::Field& f, const fixtures::Cell& cell) {
    const bool blank = std::holds_alternative<std::monostate>(cell);
    switch (f.type) {
    case 'A':
        return blank ? QString() : std::get<QString>(cell);
    case 'N':
    case '$':
        return blank ? 0.0 : std::get<double>(cell);
    case 'D':
        return blank ? Expected{} : Expected{std::get<QDate>(cell)};
    }
    ADD_FAILURE() << "unexpected field type " << f.type;
    return {};
}

// The record lines a table's copy shows, built from the fixture's rows.
QStringList recordLines(const fixtures::Table& t, const QString& suffix, const QString& suffixField,
                        int count) {
    QStringList lines;
    const int f = suffixField.isEmpty() ? -1 : t.fieldIndex(suffixField);
    int n = 0;
    for (const fixtures::Row& r : t.rows) {
        if (t.fileName == QStringLiteral("Cobranca.DB")) {
            const auto* d = std::get_if<QDate>(&r[size_t(t.fieldIndex(QStringLiteral("EMISSAO")))]);
            if (!d || *d < kFrom || *d > kTo)
                continue;
        }
        const QString* value = f < 0 ? nullptr : std::get_if<QString>(&r[size_t(f)]);
        lines << QStringLiteral("Transferindo registro %1 de %2").arg(++n).arg(count) + suffix +
                     (value ? *value : QString());
    }
    return lines;
}

TEST_P(FullRun, EverySourceValueArrives) {
    const std::vector<fixtures::Table> source = fixtures::pexaTables(fixtureOptions());
    // Ticked in three ways: box clicks, a Ctrl+click on a box, and Space on the focused row.
    clickBox(0);
    clickBox(1);
    clickBox(2, Qt::ControlModifier);
    clickBox(3);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(list->isChecked(i)) << i;
    typePeriod(QStringLiteral("01/02/2010"), QStringLiteral("28/02/2010"));
    typePath(database);

    startAndConfirm();

    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion});

    // ---- the progress display --------------------------------------------------------------------
    const QList<Shown> status = watch->of(QStringLiteral("LabelSTATUS"));
    const QStringList names{"Clientes", "Cobrança", "Históricos", "Parâmetros", "Usuários", "Valores"};
    ASSERT_EQ(status.size(), 7);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(status[i].text, QStringLiteral("Transferindo dados da tabela ") + names[i]);
        EXPECT_EQ(status[i].gauge1Percent, i * 20);
    }
    EXPECT_EQ(status[6].text, QStringLiteral("Processo encerrado!"));

    using fixtures::PexaTable;
    QStringList lines;
    lines << recordLines(source[fixtures::Clientes], QStringLiteral(" - Cliente "),
                         QStringLiteral("RAZAOSOC"), 7)
          << recordLines(source[fixtures::Cobranca], QStringLiteral(" - Cobrança "), {}, 7)
          << recordLines(source[fixtures::Historic], QStringLiteral(" - Históricos "),
                         QStringLiteral("CODIGO_HIS"), 6)
          << recordLines(source[fixtures::ParaSis], QStringLiteral(" - Parametros "), {}, 1)
          << recordLines(source[fixtures::Pswpexa], QStringLiteral(" - Usuários "),
                         QStringLiteral("NomeUsuario"), 3)
          << recordLines(source[fixtures::Valores], QStringLiteral(" - Valores "),
                         QStringLiteral("CODIGO_HO"), 5);
    EXPECT_EQ(watch->texts(QStringLiteral("LabelSTATUS_TAB")), lines);
    EXPECT_EQ(window->Gauge2->percent(), 100);

    // ---- the values --------------------------------------------------------------------------------
    Checker c = checker();
    const std::pair<PexaTable, const char*> targets[] = {
        {fixtures::Clientes, "CLIENTES"}, {fixtures::Cobranca, "COBRANCA"}, {fixtures::Historic, "HISTORIC"},
        {fixtures::Pswpexa, "PSWPEXA"},   {fixtures::Valores, "VALORES"},   {fixtures::ParaSis, "PARA_SIS"}};
    for (const auto& [index, targetName] : targets) {
        const fixtures::Table& t = source[index];
        const QString table = QLatin1String(targetName);
        int expectedRows = 0;
        for (const fixtures::Row& r : t.rows) {
            std::vector<std::pair<QString, Expected>> values;
            bool inPeriod = true;
            for (size_t f = 0; f < t.fields.size(); ++f) {
                const fixtures::Field& field = t.fields[f];
                if (field.type == 'B')
                    continue; // compared below, byte for byte
                if (field.name == QStringLiteral("K_DATALOCK")) {
                    values.emplace_back(QStringLiteral("K_DATALOCK"), Expected{}); // not copied
                    continue;
                }
                if (field.name == QStringLiteral("EMISSAO")) {
                    const auto* d = std::get_if<QDate>(&r[f]);
                    inPeriod = d && *d >= kFrom && *d <= kTo;
                }
                values.emplace_back(targetColumn(field), expectedValue(field, r[f]));
            }
            if (!inPeriod)
                continue;
            ++expectedRows;
            EXPECT_EQ(countMatching(c, table, values), 1)
                << table.toStdString() << " row " << expectedRows << " of " << t.fileName.toStdString();
        }
        EXPECT_EQ(c.count(table), expectedRows) << table.toStdString();
    }

    // The picture, byte for byte.
    EXPECT_EQ(c.value(QStringLiteral("SELECT K_LOGOTIPO FROM PARA_SIS")), fixtures::logoPicture());
    // Columns no copier sets take the database's defaults.
    EXPECT_EQ(c.value(QStringLiteral("SELECT COUNT(*) FROM CLIENTES WHERE TIPO_COBRANCA = 'MENSAL'")), "7");
    EXPECT_EQ(c.value(QStringLiteral("SELECT COUNT(*) FROM PARA_SIS WHERE K_DIR_BACKUP = ''")), "1");
    EXPECT_EQ(
        c.value(QStringLiteral("SELECT COUNT(*) FROM PSWPEXA WHERE FORM_MAX = 'N' AND FORM_CHILD_MAX = 'N' "
                               "AND FORM_CHILD_AJUST = 'S' AND FORM_ALTURA = 0 AND FORM_LARGURA = 0")),
        "3");
    // Accents arrive as Windows-1252 whatever the source's code page.
    EXPECT_EQ(
        c.value(QStringLiteral("SELECT CAST(RAZAOSOC AS VARCHAR(29) CHARACTER SET OCTETS) FROM CLIENTES "
                               "WHERE CODIGO = '002'")),
        QByteArray("Concei\xe7\xe3o & Filhos Ltda"));
    expectRunEnded();
}

INSTANTIATE_TEST_SUITE_P(E2E, FullRun,
                         ::testing::Values(FullCase{"Cp1252Numbers", 1252, 'N'},
                                           FullCase{"Cp850Money", 850, '$'}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
