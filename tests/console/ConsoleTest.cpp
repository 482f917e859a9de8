// The command line on the real binary: pxlib-written Paradox tables, an embedded Firebird target made from
// the shipped schema, the program started with QProcess with no display and no Qt platform set.
#include "ConsoleOptions.h"
#include "ConsoleTestSupport.h"
#include "PexaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include <QThread>
#include <csignal>

namespace {

// A pseudo-terminal for a child's standard error: what the child writes there is collected by a reader
// thread until every holder of the terminal's side has closed it.
class PseudoTerminal {
public:
    PseudoTerminal() {
        // The descriptors open in order: master, grant and unlock, then the slave by its name. Any
        // failure returns early with no reader thread, so isOpen() reports false and the test
        // stops at its ASSERT. O_NOCTTY keeps the test process from taking either side as its
        // controlling terminal.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave_ < 0)
            return;
        // The reader starts only once both ends exist. It runs until the master read fails, so
        // everything the child writes before exiting is kept, and only finish() ends it.
        reader_ = std::thread([this] {
            char buf[4096];
            for (;;) {
                // A blocking read. n <= 0 covers both a closed side and any other read error, and
                // either one ends the loop.
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0)
                    break; // EIO once the last holder of the terminal's side closes it
                // seen() may be polled from the test thread while this thread appends, so every
                // access to seen_ goes through lock_.
                const std::lock_guard<std::mutex> g(lock_);
                seen_.append(buf, n);
            }
        });
    }
    // The destructor calls finish() so the reader is joined before std::thread is destroyed.
    // Destroying a joinable std::thread calls std::terminate.
    ~PseudoTerminal() { finish(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // True only when all four setup steps succeeded, because the reader thread is the last thing
    // the constructor creates.
    bool isOpen() const { return reader_.joinable(); }

    // Makes the terminal the standard error of the process when it starts.
    void attach(QProcess& p) const {
        // The descriptor number is copied into the lambda, so the modifier uses no member of this
        // object. It must run while slave_ is still open, so attach() and the process start come
        // before finish().
        const int slave = slave_;
        // Qt runs the modifier in the child after fork and before exec. dup2 puts the terminal on
        // descriptor 2, so the child's standard error is a terminal and not a pipe.
        p.setChildProcessModifier([slave] { ::dup2(slave, 2); });
    }

    // What has arrived so far.
    QString seen() const {
        // The QByteArray is decoded only here. A UTF-8 character split across two reads is still
        // whole by the time of the call.
        const std::lock_guard<std::mutex> g(lock_);
        return QString::fromUtf8(seen_);
    }

    // Once the child has ended: closes this side, waits for the last bytes and returns everything.
    QString finish() {
        if (slave_ >= 0)
            ::close(std::exchange(slave_, -1));
        // The reader is joined before the master is closed, so the thread never reads from a
        // descriptor that has been closed under it.
        if (reader_.joinable())
            reader_.join();
        if (master_ >= 0)
            ::close(std::exchange(master_, -1));
        // seen_ outlives both descriptors, so a call after finish() still returns the whole
        // capture.
        return seen();
    }

private:
    // -1 in either descriptor means that side was never opened or has been closed.
    int master_ = -1;
    int slave_ = -1;
    // mutable so the const seen() can lock it.
    mutable std::mutex lock_;
    QByteArray seen_;
    std::thread reader_;
};

// Builds on ConsoleFixture, which supplies the pexa source folder, the target database path, the
// temporary dir, the ini settings file and run(). The helpers here only prepare tables and read
// results back.
class ConsoleTest : public ConsoleFixture {
public:
    // The standard tables; without the bill that has no EMISSAO when asked.
    void writeTables(bool withBlankEmissao = true, int billingRows = 0,
                     const std::function<void(std::vector<fixtures::Table>&)>& change = {}) {
        // billingRows passes through to the fixtures as the number of extra bills to generate; the
        // default of 0 adds none.
        fixtures::Options o;
        o.billingRows = billingRows;
        std::vector<fixtures::Table> tables = fixtures::pexaTables(o);
        if (change)
            change(tables);
        // The blank-EMISSAO filter runs after change. Rows that change adds with an empty EMISSAO
        // are therefore also dropped when withBlankEmissao is false.
        if (!withBlankEmissao) {
            auto& rows = tables[fixtures::Cobranca].rows;
            const int e = tables[fixtures::Cobranca].fieldIndex(QStringLiteral("EMISSAO"));
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [e](const fixtures::Row& r) {
                                          // A cell holding std::monostate is an empty value. Those
                                          // bills are removed with the erase-remove idiom.
                                          return std::holds_alternative<std::monostate>(r[std::size_t(e)]);
                                      }),
                       rows.end());
        }
        // Every table is written, including the ones a run will not select, so --tables has
        // something to choose from.
        for (const auto& t : tables)
            fixtures::writeTable(pexa, t);
    }

    // Each call opens its own Checker on the target. where is appended as it stands, so it must
    // begin with a space, as in " WHERE CODIGO_HIS = 'ZZ'".
    int count(const QString& table, const QString& where = {}) const {
        Checker c(target);
        return c.value(QStringLiteral("SELECT COUNT(*) FROM ") + table + where).toInt();
    }
    // Reads the first column of every row. A NULL becomes the text <null>, and each value is
    // trimmed so padded CHAR values compare with plain strings. An empty db means the fixture's
    // target.
    QStringList column(const QString& sql, const QString& db = {}) const {
        Checker c(db.isEmpty() ? target : db);
        QStringList out;
        for (const auto& r : c.rows(sql))
            out << QString::fromLatin1(r.front().value_or("<null>")).trimmed();
        return out;
    }
    // Runs one statement on the target through its own Checker, to change the target between runs.
    void sql(const QString& statement) const {
        Checker c(target);
        c.att.executeImmediate(statement);
    }

    // A file of the newest copy report under a report folder (default: the settings' one).
    QString reportFile(const QString& name, const QString& base = {}) const {
        const QDir reports(base.isEmpty() ? dir.filePath(QStringLiteral("reports")) : base);
        QStringList runs = reports.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        runs.erase(std::remove_if(runs.begin(), runs.end(),
                                  [](const QString& r) { return r.contains(QLatin1String("-verify")); }),
                   runs.end());
        // No copy folder yet gives an empty string, and so does a file that cannot be opened.
        // Callers see both as text that contains nothing.
        if (runs.isEmpty())
            return {};
        QFile f(reports.filePath(runs.last() + QLatin1Char('/') + name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Every copy run in these tests starts with the copy command and the fixture's target; more
    // follows it.
    QStringList copyArgs(const QStringList& more = {}) const {
        return QStringList{QStringLiteral("copy"), QStringLiteral("--target"), target} + more;
    }
};

// ---- usage ----------------------------------------------------------------------------------------

struct UsageCase {
    // Used both as the parameter's printed form and as the test instance name, so it must be a
    // valid identifier.
    const char* name;
    QStringList args;
    // A substring expected in the standard error output, not the whole text.
    QString message;
};

// Without this, googletest would print the struct's raw bytes in failure messages; here it prints
// only the case name.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleUsage : public ConsoleTest, public ::testing::WithParamInterface<UsageCase> {};

// Every usage case must end with status 2, the case's message on standard error, a pointer to the
// help, and nothing on standard output.
TEST_P(ConsoleUsage, IsRefusedWithItsMessageAndStatus2) {
    const UsageCase& c = GetParam();
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << show(r);
    EXPECT_TRUE(r.err.contains(c.message)) << show(r);
    EXPECT_TRUE(r.err.contains(QStringLiteral("mudabase --help"))) << show(r);
    EXPECT_TRUE(r.out.isEmpty()) << show(r);
}

// No usage case gets as far as opening this file, so it need not exist.
const QString kDb = QStringLiteral("/tmp/nothing-is-opened.fdb");

// The last argument names each instance after its case, such as ConsoleUsage/Cases.BadDate in test
// listings.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleUsage,
    ::testing::Values(
        UsageCase{"MissingTarget", {"copy", "--tables", "clientes"}, "falta a base de destino"},
        UsageCase{"TargetWithoutValue", {"copy", "--target"}, "a opção --target precisa de um valor"},
        UsageCase{"UnknownTable",
                  {"copy", "--target", kDb, "--tables", "clientes,fornecedores"},
                  "tabela desconhecida: fornecedores (tabelas: clientes, cobranca, historicos, parametros, "
                  "usuarios, valores)"},
        UsageCase{"BadDate",
                  {"copy", "--target", kDb, "--from", "31/02/2010", "--to", "28/02/2010"},
                  "data inválida em --from: 31/02/2010 (use dd/mm/aaaa ou aaaa-mm-dd)"},
        UsageCase{"BadDateForm",
                  {"copy", "--target", kDb, "--from", "01/02/2010", "--to", "2010/02/28"},
                  "data inválida em --to: 2010/02/28"},
        UsageCase{"FromAfterTo",
                  {"copy", "--target", kDb, "--from", "2010-03-01", "--to", "28/02/2010"},
                  "período invertido: --from 2010-03-01 é depois de --to 28/02/2010"},
        UsageCase{"BillingWithoutFrom",
                  {"copy", "--target", kDb, "--to", "28/02/2010"},
                  "a cobrança precisa do período: --from DATA --to DATA"},
        UsageCase{"VerifyBillingWithoutPeriod",
                  {"verify", "--target", kDb, "--tables", "cobranca"},
                  "a cobrança precisa do período"},
        UsageCase{"UnknownOption",
                  {"copy", "--target", kDb, "--tables", "clientes", "--fast"},
                  "opção desconhecida: --fast"},
        UsageCase{"CommitEveryZero",
                  {"copy", "--target", kDb, "--tables", "clientes", "--commit-every", "0"},
                  "--commit-every precisa de um número inteiro maior que zero: 0"},
        UsageCase{"EmptyAndKeep",
                  {"copy", "--target", kDb, "--tables", "clientes", "--empty", "--keep"},
                  "use --empty ou --keep, não as duas"},
        UsageCase{"FlagWithValue",
                  {"copy", "--target", kDb, "--tables", "clientes", "--quiet=yes"},
                  "a opção --quiet não leva valor"},
        UsageCase{"StrayArgument", {"copy", "--target", kDb, "clientes"}, "argumento inesperado: clientes"},
        UsageCase{"DryRunIsForCopy",
                  {"verify", "--target", kDb, "--tables", "clientes", "--dry-run"},
                  "--dry-run é uma opção de copy"},
        // Any word asks for the command line: a wrong one is refused, never taken for the window.
        UsageCase{"CommandInCapitals",
                  {"COPY", "--target", kDb},
                  "comando desconhecido: COPY (use copy ou verify)"},
        UsageCase{"MisspelledCommand", {"cpy"}, "comando desconhecido: cpy"},
        UsageCase{"OptionsWithoutACommand",
                  {"--target", kDb, "--tables", "clientes"},
                  "falta o comando: copy ou verify"},
        UsageCase{"TwoCommands",
                  {"--tables", "clientes", "copy", "verify", "--target", kDb},
                  "argumento inesperado: verify"}),
    [](const auto& p) { return std::string(p.param.name); });

// Checks that copy --help and a bare --help give the same text, and that the in-process helpText
// differs between path styles only in its example lines.
TEST_F(ConsoleTest, HelpListsEveryOptionWithAnExampleAndVersionNamesTheProgram) {
    const Result help = run({QStringLiteral("copy"), QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0) << show(help);
    for (const char* option :
         {"--source", "--target", "--from", "--to", "--tables", "--empty", "--keep", "--commit-every",
          "--dry-run", "--report", "--quiet", "--config", "--help", "--version"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
    EXPECT_TRUE(
        help.out.contains(QStringLiteral("mudabase copy --source /dados/pexa --target /dados/base1.fdb")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("mudabase verify --target")));
    // The help text is the same with or without the command word.
    EXPECT_EQ(run({QStringLiteral("--help")}).out, help.out);

    // On Windows the examples name drives and backslashes, and nothing else changes.
    const QString windows = console::helpText(console::PathStyle::Windows);
    EXPECT_TRUE(windows.contains(
        QStringLiteral("mudabase copy --source C:\\Pexa\\Dados --target C:\\Dados\\base1.fdb")));
    EXPECT_TRUE(windows.contains(QStringLiteral("--target \"C:\\Dados\\Cobrança 2011.fdb\"")));
    EXPECT_FALSE(windows.contains(QStringLiteral("/dados")));
    // Removes the Exemplos block, meaning the heading and every following line that starts with
    // two spaces and the program name. The Windows and plain texts must then match character for
    // character.
    const auto withoutExamples = [](QString text) {
        return text.remove(QRegularExpression(QStringLiteral("Exemplos:\n(  mudabase [^\n]*\n)*")));
    };
    EXPECT_EQ(withoutExamples(windows), withoutExamples(help.out));

    const Result version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    // Only the prefix is checked, so the version number itself can change freely.
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("mudabase "))) << show(version);
}

// With no arguments the program would open its window. The run has no display, so it must fail
// with status 1.
TEST_F(ConsoleTest, WithoutArgumentsAndWithoutADisplayItSaysSoInPortugueseWithStatus1) {
    const Result r = run({});
    EXPECT_EQ(r.status, 1) << show(r);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("mudabase: não há tela para abrir a janela"))) << show(r);
    EXPECT_TRUE(r.err.contains(QStringLiteral("mudabase copy ou mudabase verify"))) << show(r);
    // Keeps any English platform message that mentions a display out of what the user reads.
    EXPECT_FALSE(r.err.contains(QStringLiteral("display"))) << show(r);
}

// Settings that cannot be used stop the run before anything is opened, with status 2 and what is wrong.
TEST_F(ConsoleTest, AMissingSettingsFileOrAnUnreadableCommitCountIsRefused) {
    // The missing folder name has a space and a non-ASCII letter. The whole stderr line must match
    // exactly, with the path as given.
    const QString missing = dir.filePath(QStringLiteral("não há/mudabase.ini"));
    const Result noFile =
        run({QStringLiteral("copy"), QStringLiteral("--config"), missing, QStringLiteral("--target"), target,
             QStringLiteral("--tables"), QStringLiteral("clientes")});
    EXPECT_EQ(noFile.status, 2) << show(noFile);
    EXPECT_EQ(noFile.err, QStringLiteral("mudabase: o arquivo de configuração não existe: ") + missing +
                              QLatin1Char('\n'));

    // Each value holds a thousands separator or is a word. writeIni's third argument ends up as
    // CommitEvery, as the expected message shows. All three must be refused with status 2 before
    // any output.
    for (const QByteArray& value : {QByteArray("1.000"), QByteArray("1,000"), QByteArray("mil")}) {
        writeIni(ini, pexa, QString::fromLatin1(value));
        const Result r = run(copyArgs({QStringLiteral("--tables"), QStringLiteral("clientes")}));
        EXPECT_EQ(r.status, 2) << show(r);
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("mudabase: CommitEvery=") + QString::fromLatin1(value) +
                                     QStringLiteral(" na seção [Firebird] de ") + ini +
                                     QStringLiteral(" não é um número inteiro de linhas")))
            << show(r);
        EXPECT_TRUE(r.out.isEmpty()) << show(r);
    }
}

// ---- copy and verify ------------------------------------------------------------------------------

TEST_F(ConsoleTest, OptionsMayComeBeforeTheCommandWord) {
    // The tables are written without the blank-EMISSAO bill, so nothing is left out and the run
    // can end with status 0.
    writeTables(false);
    createTarget();
    const QString other = dir.filePath(QStringLiteral("other.ini"));
    writeIni(other, pexa);
    // The default settings point at a folder that does not exist. The copy can only succeed if
    // --config, given before the command word, was used.
    writeIni(ini, QStringLiteral("/nowhere"));
    const Result r =
        run({QStringLiteral("--config"), other, QStringLiteral("--tables"), QStringLiteral("valores"),
             QStringLiteral("copy"), QStringLiteral("--target"), target});
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(count(QStringLiteral("VALORES")), 5);
}

// Selects the February 2010 bills in dd/mm/aaaa form. It is used by copy and verify alike so both
// see the same bills.
const QStringList kFebruary = {QStringLiteral("--from"), QStringLiteral("01/02/2010"), QStringLiteral("--to"),
                               QStringLiteral("28/02/2010")};

TEST_F(ConsoleTest, CopyThenVerifyMatchThenAChangedValueIsNamedExactly) {
    writeTables(/*withBlankEmissao=*/false);
    createTarget();
    const Result copy = run(copyArgs(kFebruary));
    ASSERT_EQ(copy.status, 0) << show(copy);
    // The expected output is the whole standard output, one line: four bills outside February,
    // none left unselected for other reasons.
    EXPECT_EQ(copy.out,
              QStringLiteral("Concluído: todas as linhas selecionadas foram gravadas (4 cobrança(s) fora do "
                             "período, não selecionadas).\n"));
    EXPECT_EQ(count(QStringLiteral("CLIENTES")), 7);
    EXPECT_EQ(count(QStringLiteral("COBRANCA")), 7); // the February bills
    EXPECT_EQ(count(QStringLiteral("PARA_SIS")), 1);

    const QStringList verifyArgs =
        QStringList{QStringLiteral("verify"), QStringLiteral("--target"), target, QStringLiteral("--report"),
                    dir.filePath(QStringLiteral("reports"))} +
        kFebruary;
    const Result same = run(verifyArgs);
    EXPECT_EQ(same.status, 0) << show(same);
    // Six tables are compared, and each one that matches prints one " - confere" line.
    EXPECT_EQ(same.out.count(QStringLiteral(" - confere")), 6) << show(same);

    // The source holds 100.3 for this bill, so the target now differs in one value of one row.
    sql(QStringLiteral("UPDATE COBRANCA SET VR_PAGO = 100.25 WHERE COD_CLI = '003' AND MES = 'FEVEREIRO'"));
    const Result changed = run(verifyArgs);
    // Status 3 marks a run that finished but found differences, as opposed to 1 for a failure.
    EXPECT_EQ(changed.status, 3) << show(changed);
    EXPECT_EQ(changed.out.count(QStringLiteral(" - confere")), 5) << show(changed);
    EXPECT_TRUE(changed.out.contains(QStringLiteral("Cobrança (COBRANCA): 7 na origem, 7 no destino, 0 "
                                                    "faltando, 0 sobrando, 1 valores diferentes - DIFERE")))
        << show(changed);
    EXPECT_TRUE(changed.out.contains(QStringLiteral("  COBRANCA [COD_CLI=003, MES=FEVEREIRO, ANO=2010] "
                                                    "diferente VR_PAGO: origem 100.3, destino 100.25\n")))
        << show(changed);
    // Only the one changed value is listed, so no other row is wrongly paired or compared.
    EXPECT_EQ(changed.out.count(QStringLiteral("] diferente")), 1) << show(changed);

    // Every difference is in the report folder, too.
    const QStringList runs = QDir(dir.filePath(QStringLiteral("reports")))
                                 .entryList({QStringLiteral("*-verify*")}, QDir::Dirs, QDir::Name);
    ASSERT_FALSE(runs.isEmpty());
    QFile csv(dir.filePath(QStringLiteral("reports/") + runs.last() + QStringLiteral("/differences.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString csvText = QString::fromUtf8(csv.readAll());
    // differences.csv uses semicolons and the key as key=value pairs joined by ", ".
    EXPECT_TRUE(csvText.contains(
        QStringLiteral("COBRANCA;COD_CLI=003, MES=FEVEREIRO, ANO=2010;diferente;VR_PAGO;100.3;100.25")))
        << csvText.toStdString();

    // A row removed and one added: missing and extra, by key.
    sql(QStringLiteral("DELETE FROM CLIENTES WHERE CODIGO = '002'"));
    sql(QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('ZZ', 'Extra')"));
    const Result moved = run(verifyArgs);
    EXPECT_EQ(moved.status, 3) << show(moved);
    EXPECT_TRUE(moved.out.contains(QStringLiteral("  CLIENTES [CODIGO=002] faltando\n"))) << show(moved);
    EXPECT_TRUE(moved.out.contains(QStringLiteral("  HISTORIC [CODIGO_HIS=ZZ] sobrando\n"))) << show(moved);
}

// verify reads both sides in key order and pairs them as it goes. Where they are not in one order, the
// database sorting the key its own way (a collation that ignores case) or the source's rows not in key order,
// it still pairs every row by its key.
TEST_F(ConsoleTest, VerifyPairsRowsByKeyInWhateverOrderEitherSideHasThem) {
    // caseInsensitiveTarget changes the key's collation in the target schema. sourceOutOfOrder
    // writes the Paradox rows reversed.
    struct Case {
        const char* name;
        bool caseInsensitiveTarget;
        bool sourceOutOfOrder;
    };
    for (const Case& c :
         {Case{"both in order", false, false}, Case{"target collation ignores case", true, false},
          Case{"source rows out of key order", false, true}}) {
        SCOPED_TRACE(c.name);
        // The keys mix digits, capitals and small letters. Byte order puts them 01, 02, B1, C3,
        // a2, b4; a collation that ignores case gives 01, 02, a2, B1, b4, C3. So the two sides
        // come back in different orders unless pairing goes by key.
        writeTables(false, 0, [&](std::vector<fixtures::Table>& tables) {
            auto& rows = tables[fixtures::Historic].rows;
            rows.clear();
            for (const char* k : {"01", "02", "B1", "C3", "a2", "b4"})
                rows.push_back({fixtures::Cell(QString::fromLatin1(k)),
                                fixtures::Cell(QStringLiteral("Histórico ") + QLatin1String(k))});
            if (c.sourceOutOfOrder)
                std::reverse(rows.begin(), rows.end());
        });
        // The target is made again for each case, so the collation change of the previous case
        // does not carry over.
        QFile::remove(target);
        QList<std::pair<QString, QString>> changes;
        // Only CODIGO_HIS changes: it gets the WIN1252 character set with the WIN_PTBR collation,
        // and the rest of the schema stays as shipped.
        if (c.caseInsensitiveTarget)
            changes.append(
                {QStringLiteral("CODIGO_HIS CHAR(2) NOT NULL"),
                 QStringLiteral("CODIGO_HIS CHAR(2) CHARACTER SET WIN1252 NOT NULL COLLATE WIN_PTBR")});
        createTargetDatabase(settings::clientLibrary(), target, TargetDir::params(),
                             TargetDir::schema(changes));
        // The copy must succeed before verify means anything.
        ASSERT_EQ(run(copyArgs(kFebruary)).status, 0);
        const QStringList verifyArgs =
            QStringList{QStringLiteral("verify"), QStringLiteral("--target"), target} + kFebruary;
        const Result same = run(verifyArgs);
        EXPECT_EQ(same.status, 0) << show(same);
        EXPECT_EQ(same.out.count(QStringLiteral(" - confere")), 6) << show(same);

        // After these four statements the source has 6 rows and the target 6 - 1 + 2 = 7. One key
        // is missing (B1), two are extra (00 and c5), and one value differs (a2). That gives the
        // summary line checked below.
        sql(QStringLiteral("UPDATE HISTORIC SET HISTORICO = 'Outro' WHERE CODIGO_HIS = 'a2'"));
        sql(QStringLiteral("DELETE FROM HISTORIC WHERE CODIGO_HIS = 'B1'"));
        sql(QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('c5', 'Extra')"));
        sql(QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('00', 'Extra')"));
        const Result changed = run(verifyArgs);
        EXPECT_EQ(changed.status, 3) << show(changed);
        // The table is matched by its target name in parentheses, so the label before it does not
        // matter.
        EXPECT_TRUE(changed.out.contains(QStringLiteral("(HISTORIC): 6 na origem, 7 no destino, 1 faltando, "
                                                        "2 sobrando, 1 valores diferentes - DIFERE\n")))
            << show(changed);
        EXPECT_TRUE(changed.out.contains(QStringLiteral("  HISTORIC [CODIGO_HIS=B1] faltando\n")))
            << show(changed);
        EXPECT_TRUE(
            changed.out.contains(QStringLiteral("  HISTORIC [CODIGO_HIS=a2] diferente HISTORICO: origem "
                                                "\"Histórico a2\", destino \"Outro\"\n")))
            << show(changed);
        // The rows only the target has come last, by key.
        EXPECT_TRUE(changed.out.contains(
            QStringLiteral("  HISTORIC [CODIGO_HIS=00] sobrando\n  HISTORIC [CODIGO_HIS=c5] sobrando\n")))
            << show(changed);
        // Only HISTORIC differs, so five of the six tables still match.
        EXPECT_EQ(changed.out.count(QStringLiteral(" - confere")), 5) << show(changed);
    }
}

// Each case adds its own arguments, an optional preparation step and its own checks to a shared
// copy run.
struct OptionCase {
    const char* name;
    QStringList args;                         // after copy --target <db>
    // Runs after the tables are written, the target is made and the ZZ row is inserted, and before
    // the copy.
    std::function<void(ConsoleTest&)> before; // runs before the copy
    // Gets the fixture as const, so it can only read the target through count() and column().
    std::function<void(const ConsoleTest&, const Result&)> check;
};

// Prints the case name instead of the struct, as for UsageCase.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class ConsoleOptions : public ConsoleTest, public ::testing::WithParamInterface<OptionCase> {};

// Every case starts from the same state: the tables without the blank-EMISSAO bill, a fresh
// target, and one HISTORIC row (ZZ) that only the target has, so keeping and emptying can be told
// apart.
TEST_P(ConsoleOptions, DoWhatTheySay) {
    const OptionCase& c = GetParam();
    writeTables(false);
    createTarget();
    sql(QStringLiteral("INSERT INTO HISTORIC (CODIGO_HIS, HISTORICO) VALUES ('ZZ', 'Antes da cópia')"));
    if (c.before)
        c.before(*this);
    QStringList args = c.args;
    // <dir> becomes the temporary folder, because the cases are built before any fixture, and so
    // before the folder exists.
    for (QString& a : args)
        a.replace(QStringLiteral("<dir>"), dir.path());
    const Result r = run(copyArgs(args), QProcessEnvironment());
    c.check(*this, r);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleOptions,
    ::testing::Values(
        OptionCase{"TablesAndKeepByDefault",
                   {"--tables", "Clientes,VALORES,historicos"},
                   {},
                   [](const ConsoleTest& fx, const Result& r) {
                       EXPECT_EQ(r.status, 0) << show(r);
                       EXPECT_EQ(fx.count(QStringLiteral("CLIENTES")), 7);
                       EXPECT_EQ(fx.count(QStringLiteral("VALORES")), 5);
                       // The table names are given in mixed case. Copying historicos keeps the
                       // target's ZZ row, so 6 + 1 = 7.
                       EXPECT_EQ(fx.count(QStringLiteral("HISTORIC")), 7); // six copied, the one before kept
                       EXPECT_EQ(fx.count(QStringLiteral("COBRANCA")), 0);
                       EXPECT_EQ(fx.count(QStringLiteral("PSWPEXA")), 0);
                   }},
        OptionCase{"Empty",
                   {"--tables", "historicos", "--empty"},
                   {},
                   [](const ConsoleTest& fx, const Result& r) {
                       EXPECT_EQ(r.status, 0) << show(r);
                       // --empty removes the target's rows first. Only the six source rows remain
                       // and the ZZ row is gone.
                       EXPECT_EQ(fx.count(QStringLiteral("HISTORIC")), 6);
                       EXPECT_EQ(
                           fx.count(QStringLiteral("HISTORIC"), QStringLiteral(" WHERE CODIGO_HIS = 'ZZ'")),
                           0);
                   }},
        OptionCase{"PeriodInIsoForm",
                   {"--tables", "cobranca", "--from", "2009-12-01", "--to", "2010-01-31"},
                   {},
                   [](const ConsoleTest& fx, const Result& r) {
                       EXPECT_EQ(r.status, 0) << show(r);
                       EXPECT_EQ(
                           fx.column(QStringLiteral("SELECT COD_CLI || '/' || MES FROM COBRANCA ORDER BY 1")),
                           (QStringList{QStringLiteral("001/JANEIRO"), QStringLiteral("006/DEZEMBRO")}));
                   }},
        OptionCase{"SourceOverridesTheAlias",
                   {"--tables", "usuarios", "--source", "<dir>/pexa"},
                   [](ConsoleTest& fx) { ConsoleOptions::writeIni(fx.ini, QStringLiteral("/nowhere")); },
                   [](const ConsoleTest& fx, const Result& r) {
                       EXPECT_EQ(r.status, 0) << show(r);
                       EXPECT_EQ(fx.count(QStringLiteral("PSWPEXA")), 3);
                   }},
        OptionCase{"ConfigNamesTheSettingsFile",
                   {"--tables", "valores", "--config", "<dir>/other.ini"},
                   [](ConsoleTest& fx) {
                       // The named file points at the real tables and the default one points
                       // nowhere. Success shows which file was read.
                       ConsoleOptions::writeIni(fx.dir.filePath(QStringLiteral("other.ini")), fx.pexa);
                       ConsoleOptions::writeIni(fx.ini, QStringLiteral("/nowhere"));
                   },
                   [](const ConsoleTest& fx, const Result& r) {
                       EXPECT_EQ(r.status, 0) << show(r);
                       EXPECT_EQ(fx.count(QStringLiteral("VALORES")), 5);
                   }},
        OptionCase{"QuietShowsNoProgress",
                   {"--tables", "clientes", "--quiet"},
                   {},
                   [](const ConsoleTest& fx, const Result& r) {
                       EXPECT_EQ(r.status, 0) << show(r);
                       // Without --quiet the progress lines on stderr contain the word linhas, as
                       // the progress tests show. Here that word must not appear at all.
                       EXPECT_FALSE(r.err.contains(QStringLiteral("linhas"))) << show(r);
                       EXPECT_EQ(fx.count(QStringLiteral("CLIENTES")), 7);
                   }},
        OptionCase{"CommitEveryAndTheSetting",
                   {"--tables", "clientes,valores", "--commit-every", "3"},
                   [](ConsoleTest& fx) { ConsoleOptions::writeIni(fx.ini, fx.pexa, QStringLiteral("1000")); },
                   [](const ConsoleTest& fx, const Result& r) {
                       EXPECT_EQ(r.status, 0) << show(r);
                       EXPECT_EQ(fx.count(QStringLiteral("CLIENTES")), 7);
                       EXPECT_EQ(fx.count(QStringLiteral("VALORES")), 5);
                   }},
        OptionCase{"TargetThatCannotBeOpened",
                   {"--tables", "clientes"},
                   [](ConsoleTest& fx) { QFile::remove(fx.dir.filePath(QStringLiteral("target.fdb"))); },
                   [](const ConsoleTest&, const Result& r) {
                       EXPECT_EQ(r.status, 1) << show(r);
                       EXPECT_TRUE(
                           r.err.contains(QStringLiteral("O banco de dados não pode ser aberto no momento!")))
                           << show(r);
                   }},
        OptionCase{"SourceThatCannotBeOpened",
                   {"--tables", "clientes", "--source", "<dir>/missing"},
                   {},
                   [](const ConsoleTest&, const Result& r) {
                       EXPECT_EQ(r.status, 1) << show(r);
                       EXPECT_TRUE(r.err.contains(QStringLiteral("/missing"))) << show(r);
                   }}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the run report and the exit status -----------------------------------------------------------

TEST_F(ConsoleTest, BillsWithABlankEmissaoGiveStatus3AndAreInTheReport) {
    // The blank-EMISSAO bill stays in the source. It belongs to no period, so it is left out and
    // reported, and the status is 3.
    writeTables(/*withBlankEmissao=*/true);
    createTarget();
    const Result r = run(copyArgs(kFebruary));
    EXPECT_EQ(r.status, 3) << show(r);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral(
        "Concluído com pendências: 1 cobrança(s) com EMISSAO em branco, fora de qualquer período")))
        << show(r);
    // Still seven February bills; the blank one is not among them.
    EXPECT_EQ(count(QStringLiteral("COBRANCA")), 7);
    // left-out.csv writes the key as parts joined by " / ", unlike the ", " of differences.csv.
    const QString leftOut = reportFile(QStringLiteral("left-out.csv"));
    EXPECT_TRUE(leftOut.contains(QStringLiteral("COD_CLI=002 / MES=JANEIRO / ANO=2010")))
        << leftOut.toStdString();
    EXPECT_TRUE(leftOut.contains(QStringLiteral("EMISSAO em branco"))) << leftOut.toStdString();
    // report.txt records the command that produced it.
    EXPECT_TRUE(reportFile(QStringLiteral("report.txt")).contains(QStringLiteral("mudabase copy --target")));
}

// Checks that, when the target already holds a key the source also has, the default keep mode
// refuses that row, leaves the target's row unchanged, and reports it.
TEST_F(ConsoleTest, ARefusedDuplicateWithKeepGivesStatus3AndIsReported) {
    writeTables(false);
    createTarget();
    // Client 003 already exists in the target with another name, so inserting the source's 003
    // breaks the primary key.
    sql(QStringLiteral("INSERT INTO CLIENTES (CODIGO, RAZAOSOC) VALUES ('003', 'Nome Antigo')"));
    const Result r = run(copyArgs({QStringLiteral("--tables"), QStringLiteral("clientes")}));
    EXPECT_EQ(r.status, 3) << show(r);
    EXPECT_EQ(r.out,
              QStringLiteral("Concluído com pendências: 1 linha(s) recusada(s) pela base de destino.\n"));
    EXPECT_EQ(count(QStringLiteral("CLIENTES")), 7);
    // The existing row is not overwritten: the old name survives.
    EXPECT_EQ(column(QStringLiteral("SELECT RAZAOSOC FROM CLIENTES WHERE CODIGO = '003'")),
              QStringList{QStringLiteral("Nome Antigo")});
    // refused.csv uses CR LF line ends. Splitting on them with empty parts skipped leaves the
    // heading plus one line per refused row.
    const QStringList refused =
        reportFile(QStringLiteral("refused.csv")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(refused.size(), 2) << refused.join(QLatin1Char('\n')).toStdString(); // the heading and the row
    EXPECT_TRUE(refused[1].startsWith(QStringLiteral("CLIENTES;CODIGO=003;"))) << refused[1].toStdString();
    // 23000 is the SQLSTATE class for an integrity constraint violation, the database's reason as
    // recorded.
    EXPECT_TRUE(refused[1].contains(QStringLiteral("23000"))) << refused[1].toStdString();

    // With the table emptied first nothing is refused.
    const Result again =
        run(copyArgs({QStringLiteral("--tables"), QStringLiteral("clientes"), QStringLiteral("--empty")}));
    // The target table is emptied before the copy, so the pre-inserted 003 no longer collides.
    EXPECT_EQ(again.status, 0) << show(again);
}

TEST_F(ConsoleTest, LockFilesOfTheOldSystemAreSaidOnTheTerminalAndInTheLastLine) {
    writeTables(false);
    createTarget();
    // One lock file name is in capitals and one in small letters. Both must be noticed and named
    // with their full path.
    for (const char* name : {"PDOXUSRS.LCK", "clientes.lck"}) {
        QFile lock(QDir(pexa).filePath(QLatin1String(name)));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("lock");
    }
    const Result r = run(copyArgs({QStringLiteral("--tables"), QStringLiteral("clientes")}));
    // Warnings do not change the status: the copy ends with 0 and all seven clients written.
    EXPECT_EQ(r.status, 0) << show(r);
    EXPECT_EQ(count(QStringLiteral("CLIENTES")), 7);
    for (const char* name : {"PDOXUSRS.LCK", "clientes.lck"})
        EXPECT_TRUE(r.err.contains(QStringLiteral("Aviso: arquivo de bloqueio ") +
                                   QDir(pexa).filePath(QLatin1String(name)) +
                                   QStringLiteral(" (a tabela pode estar em uso pelo sistema antigo)\n")))
            << name << "\n"
            << show(r);
    EXPECT_EQ(r.out,
              QStringLiteral("Concluído com avisos: todas as linhas selecionadas foram gravadas, mas houve 2 "
                             "aviso(s), ver acima.\n"));
}

// ---- commit every N -------------------------------------------------------------------------------

TEST_F(ConsoleTest, CommitEveryWritesAndRefusesTheSameRowsAsARowPerTransaction) {
    // The 200 generated bills include ones with blank EMISSAO, so the billing rows exercise
    // left-out as well as written and refused rows.
    writeTables(true, 200);
    // Some generated bills are refused by the target: the larger copy charges.
    const QStringList refuse = {
        QStringLiteral("ALTER TABLE COBRANCA ADD CONSTRAINT CK_XEROX CHECK (VR_XEROXCO <= 5)")};
    const QString one = dir.filePath(QStringLiteral("one.fdb"));
    const QString fifty = dir.filePath(QStringLiteral("fifty.fdb"));
    createTarget(refuse, one);
    createTarget(refuse, fifty);
    const QStringList common = {QStringLiteral("--tables"), QStringLiteral("cobranca"),
                                QStringLiteral("--from"),   QStringLiteral("01/01/2001"),
                                QStringLiteral("--to"),     QStringLiteral("31/12/2011")};
    // Separate report folders, so reportFile can read each run's refused.csv apart from the
    // other's.
    const QString report1 = dir.filePath(QStringLiteral("report1")),
                  report50 = dir.filePath(QStringLiteral("report50"));
    // r1 uses the default commit mode and r50 commits every 50 rows. Everything else is identical,
    // including the wide period that takes in all dated bills.
    const Result r1 = run(QStringList{QStringLiteral("copy"), QStringLiteral("--target"), one,
                                      QStringLiteral("--report"), report1} +
                          common);
    const Result r50 = run(QStringList{QStringLiteral("copy"), QStringLiteral("--target"), fifty,
                                       QStringLiteral("--commit-every"), QStringLiteral("50"),
                                       QStringLiteral("--report"), report50} +
                           common);
    EXPECT_EQ(r1.status, 3) << show(r1);
    EXPECT_EQ(r50.status, 3) << show(r50);
    // The same rows refused, each with the database's reason.
    const QString refused1 = reportFile(QStringLiteral("refused.csv"), report1);
    // The refused rows and the database's reasons must match text for text between the two modes.
    EXPECT_EQ(reportFile(QStringLiteral("refused.csv"), report50), refused1);
    EXPECT_GT(refused1.count(QStringLiteral("CK_XEROX")), 0) << refused1.toStdString();
    const QString keys = QStringLiteral("SELECT COD_CLI || MES || ANO FROM COBRANCA ORDER BY 1");
    const QStringList written = column(keys, one);
    // Both targets end up holding the same keys in the same sorted order.
    EXPECT_EQ(column(keys, fifty), written);
    // 200 bills, 12 with no EMISSAO, the rest in the period; some of those refused.
    EXPECT_LT(written.size(), 200 - 12);
    EXPECT_GT(written.size(), 150);
}

// ---- progress -------------------------------------------------------------------------------------

TEST_F(ConsoleTest, ProgressIsOnePlainLinePerTableWithoutATerminal) {
    // Run without a terminal, the progress on standard error is one finished line per table.
    writeTables();
    createTarget();
    const Result r = run(copyArgs({QStringLiteral("--tables"), QStringLiteral("clientes,valores")}));
    EXPECT_EQ(r.status, 0) << show(r);
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Seconds are shown with a decimal comma, as in 0,4 s. The rows per second are a whole number.
    const QRegularExpression clientes(
        QStringLiteral("^Clientes: 7 de 7 linhas em \\d+,\\d s, \\d+ linhas/s$"));
    const QRegularExpression valores(QStringLiteral("^Valores: 5 de 5 linhas em \\d+,\\d s, \\d+ linhas/s$"));
    ASSERT_GE(lines.size(), 2) << show(r);
    EXPECT_TRUE(clientes.match(lines[0]).hasMatch()) << show(r);
    EXPECT_TRUE(valores.match(lines[1]).hasMatch()) << show(r);
    // No carriage return or escape sequence: nothing is redrawn when stderr is not a terminal.
    EXPECT_FALSE(r.err.contains(QLatin1Char('\r')));
    EXPECT_FALSE(r.err.contains(QLatin1Char('\x1b')));
}

TEST_F(ConsoleTest, ProgressIsABarPerTableOnATerminal) {
    // 300 extra bills make the billing table large enough for the bar to be drawn over several
    // updates.
    writeTables(true, 300);
    createTarget();
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isOpen());
    const Result r = run(
        copyArgs({QStringLiteral("--tables"), QStringLiteral("cobranca,valores"), QStringLiteral("--from"),
                  QStringLiteral("01/01/2001"), QStringLiteral("--to"), QStringLiteral("31/12/2011")}),
        {}, [&terminal](QProcess& p) { terminal.attach(p); });
    // finish() is called only after run has returned, so the child has ended and the reader will
    // get its last bytes.
    const QString bar = terminal.finish();
    // Status 0 and status 3 are both accepted, since the blank-EMISSAO bills may be left out. Only
    // a failure, status 1, is rejected.
    EXPECT_NE(r.status, 1) << show(r);
    // Redrawn in place, and left at its final values at the end of each table.
    EXPECT_TRUE(bar.contains(QStringLiteral("\rCobrança    [########################] ")) ||
                bar.contains(QStringLiteral("\rCobrança    [")))
        << bar.toStdString();
    // The backreference requires the done count to equal the total, as in 312/312. Then comes the
    // clear-to-end-of-line escape, ESC [ K. The optional carriage return allows for the terminal
    // turning a newline into CR LF.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("\\rCobrança +\\[#{24}\\] (\\d+)/\\1 +\\d+ linhas/s\\x1b\\[K\\r?\\n"))
                    .match(bar)
                    .hasMatch())
        << bar.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("\\rValores +\\[#{24}\\] 5/5 +\\d+ linhas/s\\x1b\\[K\\r?\\n"))
            .match(bar)
            .hasMatch())
        << bar.toStdString();
}

TEST_F(ConsoleTest, ALineWrittenDuringTheBarStartsOnALineOfItsOwn) {
    // 4000 extra bills keep the billing table busy long enough for the copy to be caught in the
    // middle.
    writeTables(true, 4000);
    createTarget();
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isOpen());
    QProcess p;
    // Started by hand rather than through run(), so the test can signal the child while it is
    // still copying.
    p.setProcessEnvironment(noDisplayEnvironment());
    terminal.attach(p);
    p.start(kProgram, copyArgs({QStringLiteral("--tables"), QStringLiteral("cobranca,valores"),
                                QStringLiteral("--from"), QStringLiteral("01/01/2001"),
                                QStringLiteral("--to"), QStringLiteral("31/12/2011")}));
    ASSERT_TRUE(p.waitForStarted());
    // Stopped in the middle of the billing table: its stop and the table not copied after it are said while
    // the bar is on the terminal.
    const QRegularExpression moving(QStringLiteral("Cobrança +\\[[#.]+\\] [1-9]\\d*/"));
    // Polls every 10 ms for at most 2000 rounds, about 20 seconds. The loop stops early if the
    // child exits.
    for (int i = 0; i < 2000 && p.state() == QProcess::Running; ++i) {
        if (moving.match(terminal.seen()).hasMatch())
            break;
        QThread::msleep(10);
    }
    ASSERT_EQ(p.state(), QProcess::Running) << "the copy ended before it could be stopped";
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = terminal.finish();
    // A copy stopped by SIGTERM exits with 128 plus the signal number, 143 where SIGTERM is 15.
    EXPECT_EQ(p.exitCode(), 128 + SIGTERM);
    // Each line of text begins a line of the terminal: after a line break, or after the bar's line was
    // taken back and cleared.
    for (const QString& text : {QStringLiteral("COBRANCA: execução interrompida pelo sinal"),
                                QStringLiteral("VALORES: não copiada")}) {
        // Each message must appear. Whatever comes just before it shows whether it started on a
        // line of its own.
        const qsizetype at = out.indexOf(text);
        ASSERT_GE(at, 0) << text.toStdString() << "\n" << out.toStdString();
        const QString before = out.left(at);
        // Either a newline ended the previous line, or the bar was taken back with a carriage
        // return and erased with ESC [ K.
        EXPECT_TRUE(before.endsWith(QLatin1Char('\n')) || before.endsWith(QStringLiteral("\r\x1b[K")))
            << text.toStdString() << " follows: " << before.right(80).toStdString();
    }
}

// ---- dates, secrets and the report's account of the run ------------------------------------------

// The period is held as dates from the options to the filter: under a locale whose short date format has a
// two-digit year, 1970 and 2099 stay in their century, and copy and verify select the same bills.
TEST_F(ConsoleTest, ThePeriodIsTheSameWhateverTheLocale) {
    // The tables have no blank-EMISSAO bill, so every bill has a date and can fall into the
    // period.
    writeTables(/*withBlankEmissao=*/false);
    createTarget();
    // The period mixes the dd/mm/aaaa and aaaa-mm-dd forms, and its ends are years that a
    // two-digit year would place in the wrong century.
    const QStringList period = {QStringLiteral("--tables"), QStringLiteral("cobranca"),
                                QStringLiteral("--from"),   QStringLiteral("01/01/1970"),
                                QStringLiteral("--to"),     QStringLiteral("2099-12-31")};
    const int bills = count(QStringLiteral("COBRANCA")); // none yet
    ASSERT_EQ(bills, 0);
    // --empty on each pass keeps the count at 11 instead of piling up across the four locales.
    for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8", "pt_BR.UTF-8", "C"}) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("LANG"), QLatin1String(locale));
        env.insert(QStringLiteral("LC_ALL"), QLatin1String(locale));
        const Result copy = run(copyArgs(period + QStringList{QStringLiteral("--empty")}), env);
        EXPECT_EQ(copy.status, 0) << locale << "\n" << show(copy);
        EXPECT_EQ(count(QStringLiteral("COBRANCA")), 11) << locale; // every bill with an EMISSAO
        // The period is written in dd/mm/aaaa form whatever the locale.
        EXPECT_TRUE(reportFile(QStringLiteral("report.txt"))
                        .contains(QStringLiteral("Período: 01/01/1970 a 31/12/2099\n")))
            << locale;
        // Verify runs under the same locale and must select the same 11 bills on both sides.
        const Result verify =
            run(QStringList{QStringLiteral("verify"), QStringLiteral("--target"), target} + period, env);
        EXPECT_EQ(verify.status, 0) << locale << "\n" << show(verify);
        EXPECT_TRUE(verify.out.contains(QStringLiteral("11 na origem, 11 no destino"))) << locale << "\n"
                                                                                        << show(verify);
    }
    // A narrow period at the edge of a century: one bill issued on 30/12/2009 and nothing else.
    QProcessEnvironment us;
    us.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    const Result narrow =
        run(copyArgs({QStringLiteral("--tables"), QStringLiteral("cobranca"), QStringLiteral("--empty"),
                      QStringLiteral("--from"), QStringLiteral("30/12/2009"), QStringLiteral("--to"),
                      QStringLiteral("31/12/2009")}),
            us);
    EXPECT_EQ(narrow.status, 0) << show(narrow);
    // Exactly one bill, issued on 30/12/2009, falls in these two days.
    EXPECT_EQ(column(QStringLiteral("SELECT COD_CLI || '/' || MES || '/' || ANO FROM COBRANCA")),
              QStringList{QStringLiteral("006/DEZEMBRO/2009")});
}

// A refused user row: the database's message keeps every word of its own, and the password it quotes in
// its key part is hidden, however short or common the password is.
TEST_F(ConsoleTest, APasswordIsHiddenWhereTheKeyQuotesItAndNowhereElse) {
    // The passwords are chosen to clash with text around them: on and KEY also occur in the
    // database's message (on table, UNIQUE KEY) and in the name Ana Key. ab has trailing spaces,
    // and a'b) holds a quote and a parenthesis.
    std::vector<fixtures::Table> tables = fixtures::pexaTables({});
    tables[fixtures::Pswpexa].rows = {
        {QStringLiteral("on"), QStringLiteral("Ana Key"), QStringLiteral("Gerente")},
        {QStringLiteral("KEY"), QStringLiteral("Bruno"), QStringLiteral("Operador")},
        {QStringLiteral("ab  "), QStringLiteral("Carla"), QStringLiteral("Operador")},
        {QStringLiteral("a'b)"), QStringLiteral("Davi"), QStringLiteral("Operador")}};
    for (const auto& t : tables)
        fixtures::writeTable(pexa, t);
    createTarget();
    // The target already holds every one of the four passwords, so each source user breaks the
    // primary key. The doubled quote in the last statement is SQL for one quote inside a string.
    sql(QStringLiteral("INSERT INTO PSWPEXA (SENHAUSUARIO, NOMEUSUARIO) VALUES ('on', 'x1')"));
    sql(QStringLiteral("INSERT INTO PSWPEXA (SENHAUSUARIO, NOMEUSUARIO) VALUES ('KEY', 'x2')"));
    sql(QStringLiteral("INSERT INTO PSWPEXA (SENHAUSUARIO, NOMEUSUARIO) VALUES ('ab', 'x3')"));
    sql(QStringLiteral("INSERT INTO PSWPEXA (SENHAUSUARIO, NOMEUSUARIO) VALUES ('a''b)', 'x4')"));
    const Result r = run(copyArgs({QStringLiteral("--tables"), QStringLiteral("usuarios")}));
    EXPECT_EQ(r.status, 3) << show(r);
    const QStringList rows =
        reportFile(QStringLiteral("refused.csv")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Five lines: the heading and one refused row per user.
    ASSERT_EQ(rows.size(), 5) << rows.join(QLatin1Char('\n')).toStdString();
    for (const QString& name : {QStringLiteral("Ana Key"), QStringLiteral("Bruno"), QStringLiteral("Carla"),
                                QStringLiteral("Davi")}) {
        // Each refused row is found by the user's name, which refused.csv keeps in the key as
        // NomeUsuario=.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const QString& l) {
            return l.contains(QStringLiteral("NomeUsuario=") + name);
        });
        ASSERT_NE(row, rows.end()) << name.toStdString();
        // The quotes are doubled because refused.csv quotes the message field. These words must
        // survive untouched even though on and KEY are also passwords.
        EXPECT_TRUE(row->contains(
            QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"\"PK_PSWPEXA\"\" on "
                           "table \"\"PSWPEXA\"\"")))
            << row->toStdString();
        EXPECT_TRUE(
            row->contains(QStringLiteral("Problematic key value is (\"\"SENHAUSUARIO\"\" = (oculta))")))
            << row->toStdString();
    }
    // Every place the run writes to is searched at once: refused.csv, stdout, stderr and
    // report.txt.
    const QString all =
        rows.join(QLatin1Char('\n')) + r.out + r.err + reportFile(QStringLiteral("report.txt"));
    for (const char* secret :
         {"'on'", "'KEY'", "'ab", "'a'b)'", "a'b)", "SenhaUsuario=on", "SenhaUsuario=KEY"})
        EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret << "\n" << all.toStdString();
}

// report.txt says what the run was given: the command as the shell reads it, the target a relative path
// stands for, the commit mode; and after a failed open, the period and the emptying before the failure.
TEST_F(ConsoleTest, TheReportSaysWhatTheRunWasGivenInOrder) {
    writeTables(false);
    createTarget();
    const QString reports = dir.filePath(QStringLiteral("relatórios de 2010"));
    // With the working directory set to the temporary folder, the relative target.fdb names the
    // fixture's target, as the Destino line checks.
    const auto inDir = [this](QProcess& p) { p.setWorkingDirectory(dir.path()); };
    // The report folder name has spaces and an accented letter. This makes the Comando line quote
    // it the way a shell would read it.
    const Result ok = run({QStringLiteral("copy"), QStringLiteral("--target"), QStringLiteral("target.fdb"),
                           QStringLiteral("--tables"), QStringLiteral("clientes"), QStringLiteral("--report"),
                           reports, QStringLiteral("--commit-every"), QStringLiteral("50")},
                          {}, inDir);
    ASSERT_EQ(ok.status, 0) << show(ok);
    const QStringList lines = reportFile(QStringLiteral("report.txt"), reports).split(QLatin1Char('\n'));
    const auto has = [&lines](const QString& l) {
        EXPECT_TRUE(lines.contains(l)) << "no line " << l.toStdString() << " in\n"
                                       << lines.join(QLatin1Char('\n')).toStdString();
    };
    has(QStringLiteral(
            "Comando: mudabase copy --target target.fdb --tables clientes --report '%1' --commit-every 50")
            .arg(reports));
    has(QStringLiteral("Destino (base Firebird): target.fdb (%1)").arg(target));
    has(QStringLiteral("Gravação: uma transação a cada 50 linhas (commit a cada 50 linhas)"));
    // report.txt names the settings file that was read.
    has(QStringLiteral("Arquivo de configuração: ") + ini);

    // A target that does not open: what was asked, then the failure and its cause.
    const Result failed =
        run(copyArgs({QStringLiteral("--from"), QStringLiteral("01/02/2010"), QStringLiteral("--to"),
                      QStringLiteral("28/02/2010"), QStringLiteral("--empty")})
                .replaceInStrings(target, dir.filePath(QStringLiteral("nao-existe.fdb"))));
    EXPECT_EQ(failed.status, 1) << show(failed);
    const QStringList after = reportFile(QStringLiteral("report.txt")).split(QLatin1Char('\n'));
    // Returns the index of the first line that starts with the given text, or -1 when no line
    // does.
    const auto at = [&after](const QString& start) {
        for (int i = 0; i < after.size(); ++i)
            if (after[i].startsWith(start))
                return i;
        return -1;
    };
    const int period = at(QStringLiteral("Período: 01/02/2010 a 28/02/2010"));
    const int emptying = at(QStringLiteral("Excluir os dados das tabelas antes da transferência: sim"));
    const int failure = at(QStringLiteral("Falha: "));
    ASSERT_GE(failure, 0) << after.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(period, 0);
    EXPECT_LT(period, failure) << after.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(emptying, failure) << after.join(QLatin1Char('\n')).toStdString();
    // The commit mode is written only once rows are written. A failed open leaves it out.
    EXPECT_EQ(at(QStringLiteral("Gravação: ")), -1); // nothing was written, no commit mode to tell
}

// ---- verify's output and report ------------------------------------------------------------------

// The verify folders under a report folder, oldest first.
QStringList verifyFolders(const QString& base) {
    QStringList runs = QDir(base).entryList({QStringLiteral("*-verify*")}, QDir::Dirs, QDir::Name);
    for (QString& r : runs)
        r = QDir(base).filePath(r);
    return runs;
}

// An unreadable or missing file gives empty bytes, which the callers' content checks then fail on.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Checks that verify names users by name rather than password, keeps passwords out of every
// output, shows control characters as escapes, and writes differences.csv in the same format as
// refused.csv.
TEST_F(ConsoleTest, VerifyNamesUsersWithoutTheirPasswordsAndShowsControlCharactersEscaped) {
    writeTables(false);
    createTarget();
    ASSERT_EQ(run(copyArgs(kFebruary)).status, 0);
    // Users are keyed by password in the target. These three statements give one changed, one
    // missing and one extra user, all to be reported by name.
    sql(QStringLiteral("UPDATE PSWPEXA SET NIVELUSUARIO = 'Chefe' WHERE SENHAUSUARIO = 'ADM001'"));
    sql(QStringLiteral("DELETE FROM PSWPEXA WHERE SENHAUSUARIO = 'OPE002'"));
    sql(QStringLiteral("INSERT INTO PSWPEXA (SENHAUSUARIO, NOMEUSUARIO) VALUES ('ZZ9X7Q', 'Intrusa')"));
    // Puts ESC [2J and BEL into a client's name: a terminal would clear the screen and ring if the
    // value were printed raw.
    sql(QStringLiteral("UPDATE CLIENTES SET RAZAOSOC = 'Tela' || ASCII_CHAR(27) || '[2J' || ASCII_CHAR(7) "
                       "WHERE CODIGO = '003'"));
    // A semicolon and quotes: the CSV separator and the CSV quote character in one value.
    sql(QStringLiteral("UPDATE CLIENTES SET CIDADE = 'Rio; \"RJ\"' WHERE CODIGO = '002'"));
    const QString reports = dir.filePath(QStringLiteral("reports"));
    const Result r = run(QStringList{QStringLiteral("verify"), QStringLiteral("--target"), target,
                                     QStringLiteral("--report"), reports} +
                         kFebruary);
    EXPECT_EQ(r.status, 3) << show(r);

    // Users are named by their name; no password is on the terminal or in any file of the report.
    EXPECT_TRUE(r.out.contains(QStringLiteral("  PSWPEXA [NOMEUSUARIO=Maria da Conceição] diferente "
                                              "NIVELUSUARIO: origem \"Gerente\", destino \"Chefe\"\n")))
        << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("  PSWPEXA [NOMEUSUARIO=José Estêvão Araújo] faltando\n")))
        << show(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("  PSWPEXA [NOMEUSUARIO=Intrusa] sobrando\n"))) << show(r);
    const QStringList folders = verifyFolders(reports);
    ASSERT_EQ(folders.size(), 1);
    const QByteArray summary = fileBytes(folders[0] + QStringLiteral("/summary.txt"));
    const QByteArray csv = fileBytes(folders[0] + QStringLiteral("/differences.csv"));
    ASSERT_FALSE(summary.isEmpty());
    // The report files must not be readable by the group or by others.
    for (const QString& file : {QStringLiteral("/summary.txt"), QStringLiteral("/differences.csv")})
        EXPECT_EQ(QFile(folders[0] + file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  0)
            << file.toStdString();
    // The column name is checked as well, so not even the password column is named anywhere.
    for (const char* secret : {"ADM001", "OPE002", "ZZ9X7Q", "SENHAUSUARIO"}) {
        EXPECT_FALSE(r.out.contains(QLatin1String(secret)) || r.err.contains(QLatin1String(secret)))
            << secret;
        EXPECT_FALSE(summary.contains(secret)) << secret;
        EXPECT_FALSE(csv.contains(secret)) << secret;
    }

    // A terminal's escape sequence in a value is shown, not obeyed.
    EXPECT_TRUE(r.out.contains(QStringLiteral("destino \"Tela\\x1B[2J\\x07\"\n"))) << show(r);
    EXPECT_FALSE(r.out.contains(QLatin1Char('\x1b'))) << show(r);
    EXPECT_FALSE(csv.contains('\x1b'));

    // differences.csv is written like refused.csv: byte-order mark, CR LF, headings, values quoted only
    // where the separator or a quote needs it.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBFTabela;Chave;Situação;Coluna;Origem;Destino\r\n"))
        << csv.toStdString();
    // Equal counts mean every newline in the file is part of a CR LF pair.
    EXPECT_EQ(csv.count("\r\n"), csv.count('\n')) << csv.toStdString();
    const QString csvText = QString::fromUtf8(csv);
    // The value is quoted because it holds the separator, and each inner quote is doubled: Rio;
    // "RJ" becomes "Rio; ""RJ""".
    EXPECT_TRUE(csvText.contains(
        QStringLiteral("\r\nCLIENTES;CODIGO=002;diferente;CIDADE;São Paulo;\"Rio; \"\"RJ\"\"\"\r\n")))
        << csv.toStdString();
    EXPECT_TRUE(csvText.contains(QStringLiteral("\r\nCLIENTES;CODIGO=003;diferente;RAZAOSOC;")))
        << csv.toStdString();
    // An extra row has no column or values, so its last three fields are empty.
    EXPECT_TRUE(csvText.contains(QStringLiteral("\r\nPSWPEXA;NOMEUSUARIO=Intrusa;sobrando;;;\r\n")))
        << csv.toStdString();
}

TEST_F(ConsoleTest, VerifiesInTheSameSecondKeepTheirOwnReports) {
    // The targets are created without a copy, so all three source users are missing from each of
    // them.
    writeTables(false);
    // Two targets (the embedded engine opens a database for one process at a time), one report folder.
    const QString other = dir.filePath(QStringLiteral("other.fdb"));
    createTarget();
    createTarget({}, other);
    const QString reports = dir.filePath(QStringLiteral("reports"));
    // Started together, often in the same second; each finds its own folder whatever the clock did.
    QProcess a, b;
    // Both processes start before either is waited on, so their report folders are likely made
    // within the same second.
    for (QProcess* p : {&a, &b}) {
        p->setProcessEnvironment(noDisplayEnvironment());
        p->start(kProgram, {QStringLiteral("verify"), QStringLiteral("--target"), p == &a ? target : other,
                            QStringLiteral("--tables"), QStringLiteral("usuarios"),
                            QStringLiteral("--report"), reports});
    }
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 3) << p->readAllStandardError().toStdString(); // three users missing
    }
    const QStringList folders = verifyFolders(reports);
    // Two folders, not one shared or overwritten: a name already taken gets a -2 suffix.
    ASSERT_EQ(folders.size(), 2) << folders.join(QLatin1Char(' ')).toStdString();
    for (const QString& f : folders) {
        // The name is the timestamp with dashes in place of colons, then -verify and at most a -2.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("/\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d-verify(-2)?$"))
                .match(f)
                .hasMatch())
            << f.toStdString();
        // Each folder holds its own run's three missing users, not a mix of both runs.
        EXPECT_EQ(fileBytes(f + QStringLiteral("/differences.csv")).count("faltando"), 3) << f.toStdString();
    }
}

TEST_F(ConsoleTest, VerifyWhoseReportCannotBeWrittenSaysSoAndFails) {
    writeTables(false);
    createTarget();
    // USUARIOS is copied first, so verify has matching data and only the report can fail.
    ASSERT_EQ(run(copyArgs({QStringLiteral("--tables"), QStringLiteral("usuarios")})).status, 0);
    // A report folder that is a file: nothing can be made in it.
    const Result r =
        run({QStringLiteral("verify"), QStringLiteral("--target"), target, QStringLiteral("--tables"),
             QStringLiteral("usuarios"), QStringLiteral("--report"), ini});
    EXPECT_EQ(r.status, 1) << show(r);
    EXPECT_TRUE(r.err.contains(QStringLiteral("mudabase: o relatório não pôde ser gravado"))) << show(r);
    // No line announcing the report is printed when the report was not written.
    EXPECT_FALSE(r.err.contains(QStringLiteral("Relatório: "))) << show(r);
}

} // namespace
