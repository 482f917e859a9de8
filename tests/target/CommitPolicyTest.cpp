// Rows per transaction: with N > 1 the applied rows share one transaction committed every N rows and on
// demand; a row the database refuses (for any of its reasons) is undone alone by the engine and the
// transaction goes on, so the same rows are written and refused as with a commit per row.
#include "Failure.h"
#include "ScriptedDialogs.h"
#include "TargetTestSupport.h"
#include "fDMPrivate.h"

#include <functional>
#include <set>

void PrintTo(RowOutcome::Kind kind, std::ostream* os) {
    constexpr const char* names[] = {"Written", "Pending", "Refused", "Lost"};
    *os << names[static_cast<int>(kind)];
}

namespace {

QStringList policySchema() {
    return TargetDir::schema(
        {{QStringLiteral("HISTORICO  VARCHAR(23)"), QStringLiteral("HISTORICO VARCHAR(23) NOT NULL")}},
        {
            QStringLiteral("ALTER TABLE VALORES ADD CONSTRAINT CK_VALORES CHECK (VR_HONORA >= 0)"),
            QStringLiteral("ALTER TABLE COBRANCA ADD CONSTRAINT FK_COBRANCA FOREIGN KEY (COD_CLI) REFERENCES "
                           "CLIENTES (CODIGO)"),
            QStringLiteral(
                "ALTER TABLE PARA_SIS ADD CONSTRAINT CK_PARA_SIS CHECK (K_PROPRIET <> 'RECUSADO')"),
            QStringLiteral("CREATE EXCEPTION E_USUARIO 'Usuario bloqueado'"),
            QStringLiteral("CREATE TRIGGER TI_PSWPEXA FOR PSWPEXA BEFORE INSERT AS BEGIN "
                           "IF (NEW.NOMEUSUARIO = 'BLOQUEADO') THEN EXCEPTION E_USUARIO; END"),
        });
}

using Row = std::vector<std::pair<QString, FieldValue>>;

FieldValue txt(const QString& s) {
    return FieldValue::text(s);
}

// A table and a row maker: row(i, refused) gives a row with a key of its own, one the database refuses
// when asked.
struct Refusal {
    const char* name;
    TargetTable& (*table)();
    std::function<Row(int, bool)> row;
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

const Refusal kRefusals[] = {
    {"DuplicateKey", []() -> TargetTable& { return DM->TbClientes; },
     [](int i, bool refused) {
         return Row{{QStringLiteral("CODIGO"),
                     txt(refused ? QStringLiteral("K00") : QStringLiteral("K%1").arg(i + 1))}};
     }},
    {"NotNull", []() -> TargetTable& { return DM->TbHistoric; },
     [](int i, bool refused) {
         Row r{{QStringLiteral("CODIGO_HIS"), txt(QString::number(i))}};
         if (!refused)
             r.push_back({QStringLiteral("HISTORICO"), txt(QStringLiteral("Honorários"))});
         return r;
     }},
    {"Check", []() -> TargetTable& { return DM->TbValores; },
     [](int i, bool refused) {
         return Row{{QStringLiteral("CODIGO_HO"), txt(QString::number(i))},
                    {QStringLiteral("VR_HONORA"), FieldValue::number(refused ? -5.0 : 5.0)}};
     }},
    {"ForeignKey", []() -> TargetTable& { return DM->TbCobranca; },
     [](int i, bool refused) {
         return Row{{QStringLiteral("COD_CLI"), txt(refused ? QStringLiteral("999") : QStringLiteral("K00"))},
                    {QStringLiteral("MES"), txt(QString::number(i))},
                    {QStringLiteral("ANO"), txt(QStringLiteral("2010"))}};
     }},
    {"TriggerException", []() -> TargetTable& { return DM->TbUsuarios; },
     [](int i, bool refused) {
         return Row{{QStringLiteral("SENHAUSUARIO"), txt(QString::number(i))},
                    {QStringLiteral("NOMEUSUARIO"),
                     txt(refused ? QStringLiteral("BLOQUEADO") : QStringLiteral("Maria"))}};
     }},
    {"CheckWithABlobInTheRow", []() -> TargetTable& { return DM->TbParametros; },
     [](int i, bool refused) {
         // The blob is created in the transaction before the statement fails.
         return Row{
             {QStringLiteral("K_PROPRIET"), txt(refused ? QStringLiteral("RECUSADO") : QString::number(i))},
             {QStringLiteral("K_LOGOTIPO"), FieldValue::bytes(QByteArray(40000, char('a' + i)))}};
     }},
};

class CommitPolicy : public ::testing::TestWithParam<std::tuple<Refusal, int>> {
protected:
    static void SetUpTestSuite() {
        dir = new TargetDir;
        database = dir->createDatabase(QStringLiteral("policy.fdb"), policySchema());
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openEmptiedTarget(*dir, database));
        DM->setCommitEvery(1);
        send(DM->TbClientes, Row{{QStringLiteral("CODIGO"), txt(QStringLiteral("K00"))}});
    }
    void TearDown() override {
        FecharBaseFirebird();
        termination::reset();
    }

    // One row as a copier writes it; returns what became of it.
    static RowOutcome send(TargetTable& t, const Row& values) {
        t.append();
        for (const auto& [column, value] : values)
            t.setValue(column, value);
        t.post();
        return t.applyRow();
    }

    static inline TargetDir* dir = nullptr;
    static inline QString database;
    ScriptedDialogs dialogs;
};

// Each row says what became of it: refused with the database's reason and SQLSTATE, pending in the open
// transaction, or written (the N-th, whose commit takes the pending ones with it); the row leaves the change
// log whatever its outcome.
TEST_P(CommitPolicy, RefusedRowsAreUndoneAloneAndTheRestCommitEveryNRows) {
    const auto& [c, every] = GetParam();
    TargetTable& t = c.table();
    DM->setCommitEvery(every);
    Checker check(database);
    const int before = check.count(t.tableName());
    // Rows 2, 3 and 9 are refused (two in a row, one just before a commit point when N is 5).
    const std::set<int> refusedRows = {2, 3, 9};
    const int total = 12;
    int written = 0;
    for (int i = 0; i < total; ++i) {
        const bool shouldRefuse = refusedRows.count(i) > 0;
        const RowOutcome o = send(t, c.row(i, shouldRefuse));
        EXPECT_EQ(o.kind == RowOutcome::Kind::Refused, shouldRefuse) << "row " << i;
        if (!shouldRefuse)
            ++written;
        // Applied rows stay uncommitted until the N-th; another connection sees only committed ones.
        const int pending = every == 1 ? 0 : written % every;
        if (shouldRefuse) {
            EXPECT_FALSE(o.reason.isEmpty()) << "row " << i;
            EXPECT_EQ(o.sqlState.size(), 5) << "row " << i << ": " << o.sqlState.toStdString();
        } else {
            EXPECT_EQ(o.kind, pending == 0 ? RowOutcome::Kind::Written : RowOutcome::Kind::Pending)
                << "row " << i;
            EXPECT_TRUE(o.reason.isEmpty()) << "row " << i;
        }
        EXPECT_EQ(t.changeCount(), 0) << "row " << i;
        EXPECT_EQ(t.uncommittedRows(), pending) << "row " << i;
        EXPECT_EQ(check.count(t.tableName()), before + written - pending) << "row " << i;
    }
    t.commitRows();
    EXPECT_EQ(t.uncommittedRows(), 0);
    EXPECT_EQ(check.count(t.tableName()), before + written);
    EXPECT_THROW(t.applyRow(), Failure); // nothing posted
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, CommitPolicy,
                         ::testing::Combine(::testing::ValuesIn(kRefusals), ::testing::Values(1, 5)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_Every" +
                                    std::to_string(std::get<1>(p.param));
                         });

TEST(CommitEverySetting, ReadFromTheSettingsAtOpenBelowOneReadsAsOne) {
    TargetDir dir;
    const QString database = dir.createDatabase(QStringLiteral("setting.fdb"));
    for (const auto& [written, expected] :
         std::vector<std::pair<QString, int>>{{QString(), 1},
                                              {QStringLiteral("1000"), 1000},
                                              {QStringLiteral("0"), 1},
                                              {QStringLiteral("-4"), 1},
                                              {QStringLiteral("abc"), 1}}) {
        dir.writeSettings();
        if (!written.isNull())
            dir.writeSettings(dir.settings().set("Firebird", "CommitEvery", written));
        termination::reset();
        ScriptedDialogs dialogs;
        AbrirBaseFirebird(database);
        ASSERT_TRUE(DM->connected()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(DM->commitEvery(), expected) << written.toStdString();
        FecharBaseFirebird();
    }
}

} // namespace

// A dry run: the same rows applied and refused as above, the emptying and the counts inside one transaction
// that another connection never sees committed, and that closing the connection undoes.
class DryRun : public CommitPolicy {};

TEST_P(DryRun, RefusesTheSameRowsAndCommitsNothing) {
    const auto& [c, every] = GetParam();
    TargetTable& t = c.table();
    DM->setCommitEvery(every); // no effect on a dry run
    DM->setDryRun(true);
    Checker check(database);
    const QString table = t.tableName();
    const int before = check.count(table);
    const std::set<int> refusedRows = {2, 3, 9};
    int written = 0;
    for (int i = 0; i < 12; ++i) {
        const bool shouldRefuse = refusedRows.count(i) > 0;
        // Written at once or refused, never pending.
        EXPECT_EQ(send(t, c.row(i, shouldRefuse)).kind,
                  shouldRefuse ? RowOutcome::Kind::Refused : RowOutcome::Kind::Written)
            << "row " << i;
        written += shouldRefuse ? 0 : 1;
        EXPECT_EQ(t.uncommittedRows(), 0) << "row " << i; // counted as written at once, as a real run would
        EXPECT_EQ(countTargetRows(table), before + written) << "row " << i;
        EXPECT_EQ(check.count(table), before) << "row " << i;
    }
    t.commitRows();
    EXPECT_EQ(check.count(table), before);

    // Emptying, inside the same transaction: the run sees an empty table, nobody else does.
    ExcluirTabelaDestino(table);
    EXPECT_EQ(countTargetRows(table), 0);
    EXPECT_EQ(check.count(table), before);
    // A row whose key the emptying freed is taken again.
    EXPECT_EQ(send(t, c.row(0, false)).kind, RowOutcome::Kind::Written);
    EXPECT_EQ(countTargetRows(table), 1);

    FecharBaseFirebird();
    EXPECT_EQ(check.count(table), before);
    AbrirBaseFirebird(database);
    EXPECT_FALSE(DM->dryRun()); // each open starts a real run again
    EXPECT_EQ(countTargetRows(table), before);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, DryRun,
                         ::testing::Combine(::testing::ValuesIn(kRefusals), ::testing::Values(1, 5)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + "_Every" +
                                    std::to_string(std::get<1>(p.param));
                         });
