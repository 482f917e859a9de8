// The dump tool against the real corpus: every golden value by value, the tables the corpus says must be
// refused, and every other table (which must dump or be refused cleanly, never crash or hang).

#include "Corpus.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <set>

namespace {

// finished false means the timeout hit and the process was killed; status and code then describe
// the kill.
struct DumpRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A codePage of 0 leaves the --codepage argument out.
DumpRun runDump(const QString& table, int codePage = 0) {
    QProcess p;
    QStringList args;
    if (codePage)
        args << QStringLiteral("--codepage") << QString::number(codePage);
    args << table;
    p.start(corpus::dumpTool(), args);
    DumpRun r;
    // Two minutes per table; a hung dump is killed and waited for, so the outputs below are read
    // from a stopped process.
    r.finished = p.waitForFinished(120000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.status = p.exitStatus();
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// One JSON document per non-empty line; on the first bad line *error is set and an empty vector
// returned, so callers check error before using the lines.
std::vector<QJsonValue> parseLines(const QByteArray& text, QString* error) {
    std::vector<QJsonValue> lines;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        // QJsonDocument only takes an object or an array at top level, which is what each line is.
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
        // The line number in the message counts non-empty lines, so blank lines do not shift it.
        if (pe.error != QJsonParseError::NoError) {
            *error = QStringLiteral("line %1 is not JSON: %2").arg(lines.size() + 1).arg(pe.errorString());
            return {};
        }
        lines.push_back(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
    }
    return lines;
}

// Numbers compare as numbers (40 == 40.0); everything else structurally.
bool sameValue(const QJsonValue& a, const QJsonValue& b) {
    // Checked before the type test so the integer and fractional spellings of one number agree.
    if (a.isDouble() && b.isDouble())
        return a.toDouble() == b.toDouble();
    if (a.type() != b.type())
        return false;
    if (a.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i]))
                return false;
        }
        return true;
    }
    if (a.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        // QJsonObject keeps its keys sorted, so equal key lists mean the same key set whatever the
        // order in the text.
        if (x.keys() != y.keys())
            return false;
        for (const QString& k : x.keys()) {
            if (!sameValue(x[k], y[k]))
                return false;
        }
        return true;
    }
    // Strings, booleans and nulls compare with QJsonValue's own equality.
    return a == b;
}

QString show(const QJsonValue& v) {
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    // QJsonDocument holds only an array or an object, so a scalar is shown wrapped in a
    // one-element array, e.g. 40 as [40].
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// ASSERT failures here only leave this helper; the calling test goes on.
void expectCleanRefusal(const DumpRun& r, const QString& table) {
    ASSERT_TRUE(r.finished) << "the dump hung";
    ASSERT_EQ(r.status, QProcess::NormalExit) << "the dump crashed: " << r.err.toStdString();
    EXPECT_EQ(r.exitCode, 1);
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    // Trimmed first, so a trailing newline does not count as a second line.
    EXPECT_EQ(lines.size(), 1) << "stderr: " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QFileInfo(table).fileName().toUtf8())) << "stderr: " << r.err.toStdString();
}

// ---- goldens ----

struct GoldenCase {
    QString table;
    QString golden;
    int codePage = 0;
    QString skipColumn; // a BCD column whose stored digits are not decimal
};

// With the corpus absent one empty case stands in so the suite still instantiates; it is named
// CorpusAbsent and skips.
std::vector<GoldenCase> goldenCases() {
    if (!corpus::present())
        return {GoldenCase{}};
    std::vector<GoldenCase> cases;
    for (const QStringList& row : corpus::tsv(QStringLiteral("golden/MANIFEST.tsv"))) {
        // Manifest columns as read here: 0 the table's corpus path, 2 its golden file or "-", 3
        // notes; shorter rows are ignored.
        if (row.size() < 4 || row[2] == QLatin1String("-"))
            continue;
        GoldenCase c{row[0], row[2], 0, {}};
        // "<table>.cpNNNN.jsonl": the table dumped with --codepage NNNN.
        const QStringList parts = row[2].split(QLatin1Char('.'));
        // Example: "AREA.cp866.jsonl" splits into AREA, cp866 and jsonl, and the second to last
        // part gives 866; names with fewer than three parts keep 0.
        if (parts.size() >= 3 && parts[parts.size() - 2].startsWith(QLatin1String("cp")))
            c.codePage = parts[parts.size() - 2].mid(2).toInt();
        const qsizetype at = row[3].indexOf(QLatin1String("bcd-unverified(column "));
        if (at >= 0) {
            // 22 is the length of "bcd-unverified(column ", so rest starts at the column name,
            // which ends at the next colon or runs to the end if there is none.
            const QString rest = row[3].mid(at + 22);
            c.skipColumn = rest.left(rest.indexOf(QLatin1Char(':')));
        }
        cases.push_back(c);
    }
    return cases;
}

class GoldenDump : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenDump, MatchesValueByValue) {
    SKIP_WITHOUT_CORPUS();
    const GoldenCase& c = GetParam();
    const DumpRun r = runDump(corpus::path(c.table), c.codePage);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.status, QProcess::NormalExit) << r.err.toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    QString error;
    const std::vector<QJsonValue> got = parseLines(r.out, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const std::vector<QJsonValue> want =
        parseLines(corpus::readFile(corpus::path(QStringLiteral("golden/") + c.golden)), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(want.empty());
    ASSERT_FALSE(got.empty());

    // The header is checked without asserting, so a header difference still lets the records be
    // compared.
    EXPECT_TRUE(sameValue(got[0], want[0]))
        << "header\n got  " << show(got[0]).toStdString() << "\n want " << show(want[0]).toStdString();
    // Asserted before the loop, since the loop indexes got by the rows of want.
    ASSERT_EQ(got.size(), want.size()) << "number of lines";

    std::set<qsizetype> skip;
    // Each "fields" entry is an array whose first element is the field's name; skipColumn is
    // turned into column positions here.
    const QJsonArray fields = want[0].toObject()[QStringLiteral("fields")].toArray();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (!c.skipColumn.isEmpty() && fields[i].toArray()[0].toString() == c.skipColumn)
            skip.insert(i);
    }
    int reported = 0;
    // A new row is only started while fewer than ten mismatches were reported; a row in progress
    // can still add more.
    for (size_t row = 1; row < want.size() && reported < 10; ++row) {
        const QJsonArray g = got[row].toArray(), w = want[row].toArray();
        ASSERT_EQ(g.size(), w.size()) << "record " << row - 1;
        for (qsizetype i = 0; i < w.size(); ++i) {
            if (skip.count(i) || sameValue(g[i], w[i]))
                continue;
            ADD_FAILURE() << "record " << row - 1 << ", field "
                          << fields[i].toArray()[0].toString().toStdString() << ": got "
                          << show(g[i]).toStdString() << ", want " << show(w[i]).toStdString();
            ++reported;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoldenDump, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& p) {
                             // chopped(6) removes ".jsonl" from the golden's name.
                             return p.param.golden.isEmpty() ? corpus::absentName()
                                                             : corpus::testName(p.param.golden.chopped(6));
                         });

// ---- tables the corpus says must be refused ----

struct RefusedCase {
    QString table;
    QString reason; // the MANIFEST's reason, e.g. "encrypted"
};

std::vector<RefusedCase> refusedCases() {
    if (!corpus::present())
        return {RefusedCase{}};
    std::vector<RefusedCase> cases;
    for (const QStringList& row : corpus::tsv(QStringLiteral("golden/MANIFEST.tsv"))) {
        // Refused rows have "-" for a golden and notes starting "refused:"; mid(8) skips that
        // prefix and section cuts at the first "(", so "refused:encrypted(x)" gives encrypted.
        if (row.size() >= 4 && row[2] == QLatin1String("-") && row[3].startsWith(QLatin1String("refused:")))
            cases.push_back({row[0], row[3].mid(8).section(QLatin1Char('('), 0, 0)});
    }
    return cases;
}

class RefusedDump : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDump, FailsWithOneClearLine) {
    SKIP_WITHOUT_CORPUS();
    const RefusedCase& c = GetParam();
    const DumpRun r = runDump(corpus::path(c.table));
    expectCleanRefusal(r, c.table);
    if (c.reason == QLatin1String("encrypted")) {
        EXPECT_TRUE(r.err.contains("password-protected")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << "nothing is printed for an encrypted table";
    } else if (c.reason == QLatin1String("blob-file-missing")) {
        EXPECT_TRUE(r.err.contains(".MB is missing")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("record 0, field Memo")) << r.err.toStdString();
        // Only the header line came out before the fault.
        EXPECT_EQ(r.out.count('\n'), 1);
    } else {
        // A reason with no expectation here fails the case instead of passing unchecked.
        ADD_FAILURE() << "no expectation for reason " << c.reason.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, RefusedDump, ::testing::ValuesIn(refusedCases()),
                         [](const ::testing::TestParamInfo<RefusedCase>& p) {
                             return p.param.table.isEmpty() ? corpus::absentName()
                                                            : corpus::testName(p.param.table);
                         });

// ---- every other table of the corpus ----

std::vector<QString> otherTables() {
    // The same placeholder as the other suites when the corpus is absent.
    if (!corpus::present())
        return {QString()};
    std::set<QString> inManifest;
    for (const QStringList& row : corpus::tsv(QStringLiteral("golden/MANIFEST.tsv")))
        inManifest.insert(row[0]);
    std::vector<QString> tables;
    // Each INDEX.tsv table whose path is not in the manifest's first column is tested here.
    for (const QStringList& row : corpus::tsv(QStringLiteral("INDEX.tsv"))) {
        if (!inManifest.count(row[0]))
            tables.push_back(row[0]);
    }
    return tables;
}

class OtherTable : public ::testing::TestWithParam<QString> {};

TEST_P(OtherTable, DumpsOrIsRefusedCleanly) {
    SKIP_WITHOUT_CORPUS();
    const DumpRun r = runDump(corpus::path(GetParam()));
    ASSERT_TRUE(r.finished) << "the dump hung";
    ASSERT_EQ(r.status, QProcess::NormalExit) << "the dump crashed: " << r.err.toStdString();
    // A nonzero exit passes only as a clean refusal.
    if (r.exitCode != 0) {
        expectCleanRefusal(r, GetParam());
        return;
    }
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    QString error;
    const std::vector<QJsonValue> lines = parseLines(r.out, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_FALSE(lines.empty());
    // The header's "records" count must equal the record lines after it.
    EXPECT_EQ(static_cast<qint64>(lines.size()) - 1,
              lines[0].toObject()[QStringLiteral("records")].toInteger());
}

INSTANTIATE_TEST_SUITE_P(Corpus, OtherTable, ::testing::ValuesIn(otherTables()),
                         [](const ::testing::TestParamInfo<QString>& p) {
                             return p.param.isEmpty() ? corpus::absentName() : corpus::testName(p.param);
                         });

// ---- the tool's own argument errors ----

TEST(DumpTool, MissingFileAndBadArgumentsFailWithOneLine) {
    // Needs no corpus: the path cannot exist, and the refusal must still name the file.
    const DumpRun missing = runDump(QStringLiteral("/nonexistent/NOPE.DB"));
    expectCleanRefusal(missing, QStringLiteral("NOPE.DB"));

    QProcess p;
    // 12345 is a code page the reader reports as unsupported; the tool must fail, print nothing to
    // stdout and mention the code page.
    p.start(corpus::dumpTool(), {QStringLiteral("--codepage"), QStringLiteral("12345"),
                                 corpus::path(QStringLiteral("pyparadox/test.db"))});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(p.readAllStandardError().contains("code page"));
}

} // namespace
