// The reader's API on real corpus tables: typed values and blanks, code pages, keys and secondary indexes,
// read-only folders and companion files found without regard to case.

#include "Corpus.h"
#include "ParadoxTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The path is relative to the corpus folder; options default to none.
paradox::Table openCorpus(const char* relative, paradox::OpenOptions options = {}) {
    return paradox::Table::open(corpus::path(QString::fromUtf8(relative)), options);
}

const char* const kTypes = "Rparadox/inst/extdata/TypSammlung.DB";

TEST(ParadoxReader, HeaderAndFieldLookup) {
    SKIP_WITHOUT_CORPUS();
    const paradox::Table t = openCorpus(kTypes);
    // fileName is the bare name without folders.
    EXPECT_EQ(t.fileName(), QStringLiteral("TypSammlung.DB"));
    EXPECT_EQ(t.versionText(), QStringLiteral("7"));
    // With no option given, the effective code page is the header's.
    EXPECT_EQ(t.headerCodePage(), 1252);
    EXPECT_EQ(t.codePage(), 1252);
    EXPECT_EQ(t.languageDriver(), QStringLiteral("ANSIINTL"));
    EXPECT_TRUE(t.isKeyed());
    EXPECT_EQ(t.keyFieldCount(), 2);
    EXPECT_EQ(t.recordCount(), 5);
    EXPECT_EQ(t.headerRecordCount(), 5);
    EXPECT_EQ(t.fieldIndex(u"wÄhrung"), 2); // names decoded from cp1252 and matched without case
    EXPECT_EQ(t.fieldIndex(u"BCD"), 5);
    // An unknown name gives -1 instead of throwing.
    EXPECT_EQ(t.fieldIndex(u"nope"), -1);
    EXPECT_EQ(t.field(5).type, paradox::type::Bcd);
    EXPECT_EQ(t.field(5).size, 17);
    EXPECT_EQ(t.field(5).scale, 6);
    EXPECT_TRUE(t.field(9).isBlob());
    int offset = 0;
    // Fields lie end to end: each offset is the sum of the earlier sizes, and the sizes add up to
    // recordSize. Example: sizes 10, 8, 4 give offsets 0, 10, 18 and a record of 22.
    for (const paradox::Field& f : t.fields()) {
        EXPECT_EQ(f.offset, offset);
        offset += f.size;
    }
    EXPECT_EQ(offset, t.recordSize());
}

TEST(ParadoxReader, TypedValuesAndBlankIsNotZero) {
    SKIP_WITHOUT_CORPUS();
    const paradox::Table t = openCorpus(kTypes);
    // Column positions in TypSammlung.DB's field order.
    const int alpha = 0, num = 1, money = 2, shortI = 3, longI = 4, bcd = 5, date = 6, time = 7, stamp = 8,
              memo = 9, logical = 10, autoinc = 11;

    const paradox::Record first = t.record(0); // "AAA Irgendein Text": every number 40
    EXPECT_EQ(first.text(alpha), QStringLiteral("AAA Irgendein Text"));
    EXPECT_EQ(first.number(num), 40.0);
    EXPECT_EQ(first.number(money), 40.0);
    EXPECT_EQ(first.integer(shortI), 40);
    EXPECT_EQ(first.integer(longI), 40);
    EXPECT_EQ(first.number(longI), 40.0);
    EXPECT_EQ(first.bcd(bcd), QStringLiteral("40.000000"));
    EXPECT_EQ(first.number(bcd), 40.0);
    EXPECT_EQ(first.date(date), QDate(1970, 1, 1));
    EXPECT_FALSE(first.isBlank(time)); // midnight is a value
    EXPECT_EQ(first.timeMs(time), 0);
    // The timestamp is compared as UTC.
    EXPECT_EQ(first.timestamp(stamp), QDateTime(QDate(1970, 1, 1), QTime(11, 0), Qt::UTC));
    EXPECT_EQ(first.date(stamp), QDate(1970, 1, 1));
    EXPECT_TRUE(first.isBlank(memo));
    EXPECT_TRUE(first.blob(memo).isEmpty());
    EXPECT_EQ(first.integer(autoinc), 1);

    const paradox::Record blanks = t.record(1); // "Erste Zeile": most fields blank
    // Record 1 leaves these empty; the blank flag, not a zero value, is what marks them.
    for (int f : {money, shortI, longI, bcd, date, time, stamp})
        EXPECT_TRUE(blanks.isBlank(f)) << f;
    for (int f : {money, shortI, longI, bcd})
        EXPECT_EQ(blanks.number(f), 0.0) << f; // blank reads as 0 only when asked for a number
    // A blank BCD gives an empty string, where a stored zero gives "0.000000" below.
    EXPECT_EQ(blanks.bcd(bcd), QString());
    EXPECT_FALSE(blanks.date(date).isValid());
    EXPECT_FALSE(blanks.timestamp(stamp).isValid());
    // This logical field is not blank and reads false.
    EXPECT_FALSE(blanks.isBlank(logical));
    EXPECT_FALSE(blanks.logical(logical));

    const paradox::Record zeros = t.record(3); // "Null-Werte": zeros, which are not blank
    // Stored zeros are not blank yet read as 0, the opposite case to the blanks above.
    for (int f : {num, money, shortI, longI, bcd}) {
        EXPECT_FALSE(zeros.isBlank(f)) << f;
        EXPECT_EQ(zeros.number(f), 0.0) << f;
    }
    EXPECT_EQ(zeros.bcd(bcd), QStringLiteral("0.000000"));

    const paradox::Record negative = t.record(4); // "Zweite Zeile": -40 everywhere, true, 1999-09-09
    EXPECT_EQ(negative.number(num), -40.0);
    EXPECT_EQ(negative.integer(shortI), -40);
    EXPECT_EQ(negative.bcd(bcd), QStringLiteral("-40.000000"));
    EXPECT_EQ(negative.date(date), QDate(1999, 9, 9));
    // 11:11:11 in milliseconds: (39600 + 660 + 11) * 1000 = 40271000.
    EXPECT_EQ(negative.timeMs(time), (11 * 3600 + 11 * 60 + 11) * 1000);
    EXPECT_TRUE(negative.logical(logical));

    const paradox::Record early = t.record(2); // a date before year 1 and a 40-byte memo in the .MB
    // dayNumber gives the stored day count even where it is negative.
    EXPECT_EQ(early.dayNumber(date), -366);
    EXPECT_EQ(early.blob(memo).size(), 40);

    // Asking for a kind of value the field's type does not hold throws Error, as does row 5 of a
    // five-record table.
    EXPECT_THROW((void)first.text(num), paradox::Error);
    EXPECT_THROW((void)first.blob(alpha), paradox::Error);
    EXPECT_THROW((void)first.date(alpha), paradox::Error);
    EXPECT_THROW((void)t.record(5), paradox::Error);
}

TEST(ParadoxReader, GraphicBlobLosesItsPrefixAndBinaryBlobsAreBytes) {
    SKIP_WITHOUT_CORPUS();
    const paradox::Table g = openCorpus("paradoxdriver/src/test/resources/fields/graphic.db");
    // fieldIndex ignores case, so "graphic" finds the field however its name is stored.
    const int field = g.fieldIndex(u"graphic");
    EXPECT_EQ(g.record(0).blob(field).size(), 20078);
    EXPECT_TRUE(g.record(0).blob(field).startsWith("BM")); // Paradox keeps pictures as bitmaps
    // A value of about two megabytes must come back whole.
    EXPECT_EQ(g.record(2).blob(field).size(), 2074678);

    const paradox::Table b = openCorpus("MedilinkPS-Paradox-Reader/ParadoxTest/data/testtab.DB");
    int nonBlank = 0;
    // Sums blob sizes over non-blank rows; the table holds one byte of binary data in all.
    for (int row = 0; row < b.recordCount(); ++row) {
        if (!b.record(row).isBlank(b.fieldIndex(u"BYTES")))
            nonBlank += b.record(row).blob(b.fieldIndex(u"BYTES")).size();
    }
    EXPECT_EQ(nonBlank, 1);
}

struct CodePageCase {
    const char* name;
    int codePage;
    QByteArray bytes;
    QString text;
};

class CodePage : public ::testing::TestWithParam<CodePageCase> {};

// Each case pairs a code page with a few bytes and the text they must decode to.
TEST_P(CodePage, DecodesItsOwnLetters) {
    SKIP_WITHOUT_CORPUS();
    EXPECT_TRUE(paradox::isCodePageSupported(GetParam().codePage));
    EXPECT_EQ(paradox::decodeText(GetParam().codePage, GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, CodePage,
    ::testing::Values(CodePageCase{"cp437", 437, "\x80\x87\xA4\xE1", QStringLiteral("Çç\u00F1ß")},
                      CodePageCase{"cp850", 850, "\x87\xC6\xE4\xB5\x90", QStringLiteral("çãõÁÉ")},
                      CodePageCase{"cp852", 852, "\xA5\x9F", QStringLiteral("\u0105\u010D")},
                      CodePageCase{"cp866", 866, "\x80\xAF\xE0", QStringLiteral("\u0410\u043F\u0440")},
                      CodePageCase{"cp1250", 1250, "\x8A\xB9", QStringLiteral("\u0160\u0105")},
                      CodePageCase{"cp1251", 1251, "\xC0\xFF", QStringLiteral("\u0410\u044F")},
                      CodePageCase{"cp1252", 1252, "\xE7\xE3\x80\x81", QStringLiteral("çã\u20AC\u0081")},
                      CodePageCase{"gbk", 936, "\xC4\xE3", QStringLiteral("\u4F60")}),
    [](const ::testing::TestParamInfo<CodePageCase>& p) { return std::string(p.param.name); });

// Code page 936 comes from the reader's own table (alike on every platform): pairs, the single bytes, and a
// lead byte that is not followed by a trail byte.
TEST(ParadoxReader, CodePage936) {
    // Hand-picked byte strings with their expected text, checked against the reader's own 936
    // table.
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"pairs at both ends of the table", "\x81\x40\xFE\xFE", QStringLiteral("\u4E02\uE4C5")},
        {"trail bytes on both sides of 0x7F", "\x81\x7E\x81\x80", QStringLiteral("\u4E8A\u4E90")},
        {"ASCII between pairs",
         "a\xC4\xE3"
         "b\xBA\xC3",
         QStringLiteral("a\u4F60b\u597D")},
        {"euro sign and 0xFF", "\x80\xFF", QStringLiteral("\u20AC\uF8F5")},
        {"lead byte before ASCII", "\x81\x30x", QStringLiteral("\uFFFD0x")},
        {"lead byte before 0x7F and before 0xFF", "\x81\x7F\x81\xFF",
         QStringLiteral("\uFFFD\x7F\uFFFD\uF8F5")},
        {"lead byte at the end", "ab\xC4", QStringLiteral("ab\uFFFD")},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the case's description into any failure.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(paradox::decodeText(936, c.bytes), c.text);
    }

    // Where Qt has the system converter, every pair and byte decodes as it does there.
    if (!QStringDecoder("GBK").isValid())
        GTEST_SKIP() << "this Qt has no GBK converter to compare with";
    int compared = 0;
    // Every lead byte from 0x80 to 0xFF with every following byte: 128 * 256 = 32768 pairs.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int next = 0x00; next <= 0xFF; ++next) {
            // The trailing 'z' gives an incomplete pair a following ASCII byte, so both decoders
            // must show how they resume after it.
            const char pair[3] = {char(lead), char(next), 'z'};
            const QByteArrayView bytes(pair, 3);
            // A fresh decoder per pair carries no state over from the pair before.
            QStringDecoder system("GBK");
            const QString want = system.decode(bytes);
            // Stops at the first difference, printing lead and next in hex.
            ASSERT_EQ(paradox::decodeText(936, bytes), want) << std::hex << lead << ' ' << next;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 128 * 256);
}

TEST(ParadoxReader, CodePageOverrideAndDefault) {
    SKIP_WITHOUT_CORPUS();
    EXPECT_FALSE(paradox::isCodePageSupported(12345));
    // Unsupported code pages are reported by isCodePageSupported and make decodeText throw
    // std::invalid_argument.
    EXPECT_THROW(paradox::decodeText(12345, "x"), std::invalid_argument);

    // of.db (Paradox 3.5) has no code page; of_cp866.db is the same data with 866 in its header.
    const paradox::Table marked = openCorpus("Rparadox/inst/extdata/of_cp866.db");
    const paradox::Table plain = openCorpus("Rparadox/inst/extdata/of.db");
    const paradox::Table byDefault = openCorpus("Rparadox/inst/extdata/of.db", {.defaultCodePage = 866});
    const paradox::Table byOverride = openCorpus("Rparadox/inst/extdata/of.db", {.codePageOverride = 866});
    EXPECT_EQ(plain.headerCodePage(), 0);
    // A header code page of 0 with no options falls back to 437.
    EXPECT_EQ(plain.codePage(), 437);
    // The default is used here because the header gives none.
    EXPECT_EQ(byDefault.codePage(), 866);
    EXPECT_EQ(byOverride.codePage(), 866);
    ASSERT_EQ(marked.recordCount(), byDefault.recordCount());
    int cyrillic = 0;
    // Every Alpha value of the table marked 866 must match of.db read with 866 as default and as
    // override.
    for (int row = 0; row < marked.recordCount(); ++row) {
        for (int i = 0; i < marked.fieldCount(); ++i) {
            if (marked.field(i).type != paradox::type::Alpha)
                continue;
            const QString want = marked.record(row).text(i);
            EXPECT_EQ(byDefault.record(row).text(i), want);
            EXPECT_EQ(byOverride.record(row).text(i), want);
            // A U+0430 in some value shows the text decoded as Cyrillic, not merely equal under
            // one shared wrong page.
            cyrillic += want.contains(QChar(0x0430)) ? 1 : 0;
        }
    }
    EXPECT_GT(cyrillic, 0);

    // A default never beats the header; an override does.
    const paradox::Table lying = openCorpus("pyparadox/test.db", {.defaultCodePage = 1251});
    // test.db's header names 1252, so the 1251 default is ignored while an override replaces it.
    EXPECT_EQ(lying.codePage(), 1252);
    EXPECT_EQ(openCorpus("pyparadox/test.db", {.codePageOverride = 1251}).codePage(), 1251);
}

TEST(ParadoxReader, KeyedTableFollowsTheChainNotThePhysicalOrder) {
    SKIP_WITHOUT_CORPUS();
    // Items.DB's chain is 1,3,2: physical order would break the key order.
    const paradox::Table t =
        openCorpus("Mistral/Componentes/Geral/Outros_Componentes/Impfiscal/Exemplo/Dados/Items.DB");
    ASSERT_EQ(t.keyFieldCount(), 2);
    // Consecutive records must rise strictly on the two key fields taken as a pair: the first
    // field, then the second on a tie.
    for (int row = 1; row < t.recordCount(); ++row) {
        const paradox::Record a = t.record(row - 1), b = t.record(row);
        const double a0 = a.number(0), b0 = b.number(0);
        EXPECT_TRUE(a0 < b0 || (a0 == b0 && a.number(1) < b.number(1))) << "row " << row;
    }
}

struct IndexCase {
    const char* name;
    const char* table;
    std::vector<std::pair<QString, QStringList>> indexes; // file suffix, fields
};

class SecondaryIndexes : public ::testing::TestWithParam<IndexCase> {};

TEST_P(SecondaryIndexes, AreFoundWithTheirFields) {
    SKIP_WITHOUT_CORPUS();
    const paradox::Table t = openCorpus(GetParam().table);
    const auto& want = GetParam().indexes;
    // Indexes are expected in the listed order and count.
    ASSERT_EQ(t.secondaryIndexes().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const paradox::SecondaryIndex& got = t.secondaryIndexes()[i];
        // The suffix is matched without case, as index files may be stored in either case.
        EXPECT_TRUE(got.path.endsWith(want[i].first, Qt::CaseInsensitive)) << got.path.toStdString();
        EXPECT_EQ(got.fields, want[i].second) << got.problem.toStdString();
        EXPECT_TRUE(got.problem.isEmpty()) << got.problem.toStdString();
        // An index counts as composite exactly when its suffix holds "XG".
        EXPECT_EQ(got.composite, want[i].first.contains(QLatin1String("XG"), Qt::CaseInsensitive));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, SecondaryIndexes,
    ::testing::Values(
        IndexCase{"CompositeSingleField",
                  "CADCLI/BD/CadCli_DB.DB",
                  {{".XG0", {"Nome"}}, {".XG1", {"CPF"}}, {".XG2", {"CNPJ"}}}},
        IndexCase{"CompositeOverAKeyOfThree",
                  "Mistral/Componentes/SERIAL/fontes_ncs/VENDITEM.DB",
                  {{".XG0", {"NRO_NOTA", "SER_NOTA", "COD_PRODUTO"}},
                   {".XG1", {"COD_PRODUTO"}},
                   {".XG2", {"COD_CLIENTE", "COD_PRODUTO"}}}},
        IndexCase{"SingleFieldIndexes",
                  "paradoxdriver/src/test/resources/joins/C.DB",
                  {{".X02", {"A"}}, {".X03", {"B"}}}},
        IndexCase{"UnkeyedTable", "paradoxdriver/src/test/resources/joins/case.db", {{".x01", {"C"}}}},
        IndexCase{"None", "pyparadox/test.db", {}}),
    [](const ::testing::TestParamInfo<IndexCase>& p) { return std::string(p.param.name); });

// Copies a corpus table's files into dir, optionally renaming the .MB's case.
void copyTable(const QString& fromDir, const QString& base, const QDir& to, bool upperMb = false) {
    // Copies each file whose name starts with base and a dot, ignoring case, e.g. memo.db and
    // memo.mb for base memo.
    for (const QString& entry : QDir(fromDir).entryList(QDir::Files)) {
        if (!entry.startsWith(base + QLatin1Char('.'), Qt::CaseInsensitive))
            continue;
        QString target = entry;
        // With upperMb the whole .mb name is uppercased, so memo.mb becomes MEMO.MB while the .DB
        // keeps its case.
        if (upperMb && entry.endsWith(QLatin1String(".mb"), Qt::CaseInsensitive))
            target = entry.toUpper();
        // An ASSERT in a void helper only returns from it; the caller's check for MEMO.MB catches
        // a failed copy.
        ASSERT_TRUE(QFile::copy(fromDir + QLatin1Char('/') + entry, to.filePath(target)));
    }
}

TEST(ParadoxReader, ReadOnlyFolderAndCaseInsensitiveCompanions) {
    SKIP_WITHOUT_CORPUS();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir dir(tmp.path());
    copyTable(corpus::path(QStringLiteral("paradoxdriver/src/test/resources/fields")), QStringLiteral("memo"),
              dir, true);
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("MEMO.MB"))));
    // Hidden entries are listed too, so a lock or scratch file made by the reader would show in
    // the later comparison.
    const QStringList before = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Files first, then the folder, are made read-only; the folder keeps its execute bit so its
    // files can still be opened.
    for (const QString& f : before)
        QFile::setPermissions(dir.filePath(f), QFile::ReadOwner | QFile::ReadUser);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);

    {
        // Opened by the lower-case name while the .MB on disk is MEMO.MB, so the companion must be
        // found without regard to case.
        const paradox::Table t = paradox::Table::open(dir.filePath(QStringLiteral("memo.db")));
        EXPECT_TRUE(t.hasBlobFile());
        const int memo = t.fieldIndex(u"MEMO");
        ASSERT_GE(memo, 0);
        int blobs = 0;
        for (int row = 0; row < t.recordCount(); ++row)
            blobs += t.record(row).isBlank(memo) ? 0 : (t.record(row).blob(memo).isEmpty() ? 0 : 1);
        EXPECT_GT(blobs, 0);
    }
    // Compared after the table's scope has closed, so anything it created and left behind would
    // appear.
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before)
        << "nothing written";

    // Write permission is given back so QTemporaryDir can delete the folder and its files.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& f : before)
        QFile::setPermissions(dir.filePath(f), QFile::ReadOwner | QFile::WriteOwner);
}

// Records are read block by block through a cache of a few blocks. Whatever the order of reading (forward,
// backward, jumping), each row has the bytes the whole file holds for it, and a Record kept while the cache
// moves on keeps its own bytes.
const char* const kAreaCode = "paradoxdriver/src/test/resources/areas/AREACODE.DB"; // 27 blocks

TEST(ParadoxReader, RecordsReadInAnyOrderThroughASmallCache) {
    SKIP_WITHOUT_CORPUS();
    const QString path = corpus::path(QString::fromUtf8(kAreaCode));
    // Read whole from memory, this copy is the reference every row is checked against.
    const paradox::Table whole =
        paradox::Table::fromBytes(corpus::readFile(path), {}, false, QStringLiteral("AREACODE.DB"));
    paradox::OpenOptions small;
    small.blockCacheBytes = 1; // four blocks
    const paradox::Table t = paradox::Table::open(path, small);
    ASSERT_EQ(t.recordCount(), whole.recordCount());
    // A block of blockSize bytes holds (blockSize - 6) / recordSize records; with 2048-byte blocks
    // and 20-byte records four blocks hold 4 * 2042 / 20 = 408, and the table must exceed that so
    // the cache has to replace blocks.
    ASSERT_GT(t.recordCount(), 4 * (t.blockSize() - 6) / t.recordSize())
        << "more blocks than the cache holds";

    // Looks up the same row in memory by the Record's own row number, whatever order it was read
    // in.
    auto same = [&](const paradox::Record& r, const char* how) {
        const paradox::Record w = whole.record(r.row());
        for (int i = 0; i < t.fieldCount(); ++i)
            ASSERT_EQ(r.bytes(i), w.bytes(i)) << how << ", row " << r.row() << ", field " << i;
    };
    const int n = t.recordCount();
    std::vector<paradox::Record> kept;
    for (int row = 0; row < n; ++row) {
        // Each Record from the forward pass is kept and checked again at the end, after the cache
        // has replaced its blocks.
        kept.push_back(t.record(row));
        same(kept.back(), "forward");
    }
    for (int row = n - 1; row >= 0; --row)
        same(t.record(row), "backward");
    // Each step moves 97 rows on, wrapping at n.
    for (int step = 0, row = 0; step < n; ++step, row = (row + 97) % n) // 97 is prime to n: every row once
        same(t.record(row), "jumping");
    for (const paradox::Record& r : kept)
        same(r, "kept while the cache moved on");
}

// The files stay open while the table is read: one that shrinks under the reader fails the read with a
// clear error instead of giving other bytes.
TEST(ParadoxReader, FileThatShrinksAfterTheOpenFailsTheRead) {
    SKIP_WITHOUT_CORPUS();
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "a file open for reading is not cut short here";
#endif
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("AREACODE.DB"));
    ASSERT_TRUE(QFile::copy(corpus::path(QString::fromUtf8(kAreaCode)), path));
    // Made writable so the resize below can cut the copy short.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    paradox::OpenOptions small;
    small.blockCacheBytes = 1;
    // Opened before the cut with the four-block cache, so later rows have to be fetched from disk
    // after the file has shrunk.
    const paradox::Table t = paradox::Table::open(path, small);
    const QByteArray head = corpus::readFile(path).left(4);
    // The header size from bytes 2 and 3, little-endian, as the damaged-table tests read it.
    const int headerSize = static_cast<unsigned char>(head[2]) | (static_cast<unsigned char>(head[3]) << 8);
    // Leaves the header and block 1 only.
    ASSERT_TRUE(QFile::resize(path, headerSize + t.blockSize())); // the first block only
    try {
        // Reads field 0 of each row until one needs a block that is gone; getting through every
        // row fails the test.
        for (int row = 0; row < t.recordCount(); ++row)
            (void)t.record(row).text(0);
        FAIL() << "no error";
    } catch (const paradox::Error& e) {
        EXPECT_EQ(e.file(), QStringLiteral("AREACODE.DB"));
        EXPECT_NE(std::string(e.what()).find("shorter than when it was opened"), std::string::npos)
            << e.what();
    }
}

// A table that is missing, or is not a regular file, fails the open with the file's name, and never waits
// on it: opening a FIFO for reading would block until something writes to it.
struct BadFileCase {
    const char* name;
    const char* make; // "missing", "fifo", "folder"
    const char* expected;
};
void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class BadTableFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadTableFile, FailsTheOpen) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("Clientes.DB"));
    // "missing" makes nothing, so the path does not exist when opened.
    const std::string make = GetParam().make;
    if (make == "fifo") {
#ifdef Q_OS_UNIX
        // A FIFO with owner read and write; the open must refuse it as not a regular file rather
        // than wait for a writer.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#else
        GTEST_SKIP() << "no FIFOs here";
#endif
    } else if (make == "folder") {
        // A folder carrying the table's name.
        ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("Clientes.DB")));
    }
    try {
        (void)paradox::Table::open(path);
        FAIL() << "no error";
    } catch (const paradox::Error& e) {
        // The error names only the file, not the temporary folder around it.
        EXPECT_EQ(e.file(), QStringLiteral("Clientes.DB"));
        EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(ParadoxReader, BadTableFile,
                         ::testing::Values(BadFileCase{"Missing", "missing", "cannot open"},
                                           BadFileCase{"Fifo", "fifo", "not a regular file"},
                                           BadFileCase{"Folder", "folder", "not a regular file"}),
                         [](const ::testing::TestParamInfo<BadFileCase>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
