// Damaged tables made from real corpus files: each must fail with an Error that names the file and the
// problem, never crash, hang or read outside the buffers (this test also runs under ASan/UBSan).

#include "Corpus.h"
#include "ParadoxTable.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Little-endian 16-bit read of the bytes at `at` and `at + 1`, low byte first; the caller keeps
// both inside the buffer. Example: bytes 0x34, 0x12 give 0x1234.
quint16 getU16(const QByteArray& b, qsizetype at) {
    return static_cast<quint16>(static_cast<unsigned char>(b[at]) |
                                (static_cast<unsigned char>(b[at + 1]) << 8));
}
// Writes the low 16 bits of v, low byte first, the inverse of getU16; any higher bits of v are
// ignored.
void putU16(QByteArray& b, qsizetype at, quint32 v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Two little-endian halves with the low half first, so 0x12345678 lies in the file as 78 56 34 12.
quint32 getU32(const QByteArray& b, qsizetype at) {
    return getU16(b, at) | (quint32(getU16(b, at + 2)) << 16);
}
void putU32(QByteArray& b, qsizetype at, quint32 v) {
    // The low half goes to `at` and the high half to `at + 2`, matching getU32.
    putU16(b, at, v & 0xFFFF);
    putU16(b, at + 2, v >> 16);
}

// The header's length in bytes, kept at offset 2; the data blocks follow it.
int headerSize(const QByteArray& db) {
    return getU16(db, 2);
}
// Byte 5 counts the block size in kilobytes, so a 2 there means 2048-byte blocks.
int blockSize(const QByteArray& db) {
    return static_cast<unsigned char>(db[5]) * 1024;
}
// Blocks are numbered from 1 and laid out right after the header. Example: a 2048-byte header and
// 2048-byte blocks put block 3 at 2048 + 2 * 2048 = 6144.
qsizetype blockStart(const QByteArray& db, int block) {
    return headerSize(db) + qsizetype(block - 1) * blockSize(db);
}
// The version byte at 0x39 picks where the field entries begin: 0x78 from 5 upward, 0x58 below.
// Each entry is two bytes, type code then size, as the damage cases below rely on.
int fieldInfoOffset(const QByteArray& db) {
    return static_cast<unsigned char>(db[0x39]) >= 5 ? 0x78 : 0x58;
}

// Reads every value of every record, as the dump does.
void readEverything(const paradox::Table& t) {
    // Every non-blank value goes through the accessor its type calls for, so damage the reader
    // only notices while decoding a value shows up here; fields of any other type are left unread.
    for (int row = 0; row < t.recordCount(); ++row) {
        const paradox::Record r = t.record(row);
        for (int i = 0; i < t.fieldCount(); ++i) {
            if (r.isBlank(i))
                continue;
            const paradox::Field& f = t.field(i);
            if (f.isBlob())
                (void)r.blob(i);
            else if (f.type == paradox::type::Alpha)
                (void)r.text(i);
            else if (f.type == paradox::type::Bcd)
                (void)r.bcd(i);
            else if (f.isNumeric())
                (void)r.number(i);
        }
    }
}

// Where a blob value's 10-byte pointer sits in the .DB, and the .MB block it points to.
struct BlobSpot {
    // -1 in both fields means no matching blob was found.
    qsizetype pointerInDb = -1;
    qsizetype mbBlock = -1;
};

// The first blob of the table whose value lives in an .MB block of the given type (2: single, 3: packed).
BlobSpot findBlob(const QByteArray& db, const QByteArray& mb, const QString& name, int mbBlockType) {
    // Opens the undamaged bytes with the .MB present only to locate a pointer; no blob data is
    // decoded here.
    const paradox::Table t = paradox::Table::fromBytes(db, mb, true, name);
    for (int row = 0; row < t.recordCount(); ++row) {
        for (int i = 0; i < t.fieldCount(); ++i) {
            if (!t.field(i).isBlob() || t.record(row).isBlank(i))
                continue;
            // The pointer is the last 10 bytes of the field's stored bytes.
            const QByteArray pointer = t.record(row).bytes(i).right(10);
            // Masking off the low byte leaves the byte offset of the .MB block. Example:
            // 0x00003001 gives offset 0x3000; the block's first byte holds its type.
            const quint32 offset = getU32(pointer, 0) & 0xFFFFFF00u;
            // Offset 0 stands for no .MB block, and an offset at or past the .MB's end has no type
            // byte to check, so both are passed over along with blocks of another type.
            if (offset == 0 || offset >= static_cast<quint32>(mb.size()) || mb[offset] != mbBlockType)
                continue;
            // The pointer's place in the .DB is found by searching for its 10 bytes, so the first
            // occurrence in the file is the one returned.
            return {db.indexOf(pointer), static_cast<qsizetype>(offset)};
        }
    }
    return {};
}

// The files of one table as the damage lambdas see them; hasMb false makes the table open as if
// its .MB did not exist.
struct Files {
    QByteArray db;
    QByteArray mb;
    bool hasMb = true;
};

// One damage scenario: the lambda edits the loaded bytes in place, and the resulting error, from
// memory and from files on disk, must contain `expected`.
struct DamageCase {
    const char* name;
    const char* table; // corpus path of the .DB; its .MB is loaded when `mb` is set
    const char* mb;    // corpus path of the .MB or nullptr
    std::function<void(Files&)> damage;
    const char* expected;   // fragment of the message
    bool blameMb = false;   // the message names the .MB rather than the .DB
    bool encrypted = false; // an EncryptedTableError is expected
};

// Gives GoogleTest's messages the case name instead of a byte dump of the struct.
std::ostream& operator<<(std::ostream& os, const DamageCase& c) {
    return os << c.name;
}

const char* const kAreaCode = "paradoxdriver/src/test/resources/areas/AREACODE.DB"; // v3, 27 blocks
const char* const kAcadProd = "Mistral/Componentes/SERIAL/fontes_ncs/ACADPROD.DB";  // v4, chain 1,2,6,3,4,5
const char* const kAcadProdMb = "Mistral/Componentes/SERIAL/fontes_ncs/ACADPROD.MB";
const char* const kGraphic = "paradoxdriver/src/test/resources/fields/graphic.db";
const char* const kGraphicMb = "paradoxdriver/src/test/resources/fields/graphic.mb";
const char* const kMemo = "paradoxdriver/src/test/resources/fields/memo.db";
const char* const kMemoMb = "paradoxdriver/src/test/resources/fields/memo.mb";

// Each entry damages one header field, block or blob pointer of an otherwise readable table; the
// test first checks that the undamaged files read cleanly, so the error is the damage's.
const DamageCase kCases[] = {
    {"TruncatedHeader", kAreaCode, nullptr, [](Files& f) { f.db.truncate(0x40); }, "too short"},
    {"HeaderCutShort", kAcadProd, kAcadProdMb, [](Files& f) { f.db.truncate(0x200); },
     "file is truncated: header"},
    {"TruncatedData", kAreaCode, nullptr, [](Files& f) { f.db.truncate(blockStart(f.db, 1) + 40); },
     "file is truncated: the header counts 27 blocks"},
    {"TruncatedInsideLastBlock", kAcadProd, kAcadProdMb,
     [](Files& f) { f.db.truncate(blockStart(f.db, 6) + 8); }, "truncated inside block 6"},
    {"TruncatedMidChain", kAcadProd, kAcadProdMb, [](Files& f) { f.db.truncate(blockStart(f.db, 4)); },
     "file is truncated: the header counts 6 blocks"},
    {"FieldCountBelowRecordSize", kAcadProd, kAcadProdMb,
     [](Files& f) { putU16(f.db, 0x21, getU16(f.db, 0x21) - 1); }, "but the record size is"},
    {"FieldSizeDisagreesWithRecordSize", kAreaCode, nullptr,
     [](Files& f) {
         // Adds one to the first field's size byte (entry byte 1), so the field sizes no longer
         // sum to the record size kept at offset 0.
         f.db[fieldInfoOffset(f.db) + 1] = static_cast<char>(f.db[fieldInfoOffset(f.db) + 1] + 1);
     },
     "field sizes add up to"},
    {"RecordSizeTooLarge", kAreaCode, nullptr, [](Files& f) { putU16(f.db, 0, 0x7000); },
     "invalid record size"},
    {"FixedSizeFieldWithWrongSize", kAcadProd, kAcadProdMb,
     [](Files& f) {
         // ACADPROD's field list holds a date (code 2) with size 4; claim 5.
         const int at = fieldInfoOffset(f.db);
         // Entries are two bytes each, so entry i's type sits at at + 2i and its size at at + 2i +
         // 1; only the first date entry is changed.
         for (int i = 0; i < getU16(f.db, 0x21); ++i) {
             if (f.db[at + 2 * i] == 0x02) {
                 f.db[at + 2 * i + 1] = 5;
                 return;
             }
         }
     },
     "expected 4"},
    {"UnknownFieldType", kAreaCode, nullptr, [](Files& f) { f.db[fieldInfoOffset(f.db)] = 0x07; },
     "unknown type code 0x7"},
    {"UnknownVersion", kAreaCode, nullptr, [](Files& f) { f.db[0x39] = 0x55; },
     "unknown Paradox version id 85"},
    {"NotADataTable", kAreaCode, nullptr, [](Files& f) { f.db[4] = 1; }, "not a Paradox data table"},
    {"BadBlockSize", kAreaCode, nullptr, [](Files& f) { f.db[5] = 5; }, "invalid block size"},
    {"FieldNamesRunPastHeader", kAcadProd, kAcadProdMb,
     [](Files& f) {
         // Opened without the .MB only to learn the first field's name, which is then found as a
         // NUL-terminated string after the field entries.
         const paradox::Table t = paradox::Table::fromBytes(f.db, {}, false, QStringLiteral("ACADPROD.DB"));
         const qsizetype first = f.db.indexOf(t.field(0).name.toLatin1() + '\0', fieldInfoOffset(f.db));
         // Overwriting from that name to the header's end leaves no terminating NUL for the names
         // inside the header.
         for (qsizetype i = first; i < headerSize(f.db); ++i)
             f.db[i] = 'x';
     },
     "runs past the end of the header"},
    {"ChainLoops", kAcadProd, kAcadProdMb, [](Files& f) { putU16(f.db, blockStart(f.db, 6), 1); },
     "block chain loops at block 1"},
    {"ChainLoopsOnItself", kAreaCode, nullptr, [](Files& f) { putU16(f.db, blockStart(f.db, 3), 3); },
     "loops at block 3"},
    {"ChainLeavesFile", kAreaCode, nullptr, [](Files& f) { putU16(f.db, blockStart(f.db, 1), 999); },
     "leaves the file at block 999"},
    {"FirstBlockOutsideFile", kAcadProd, kAcadProdMb, [](Files& f) { putU16(f.db, 0x0E, 4000); },
     "leaves the file"},
    {"AbsurdRecordCount", kAreaCode, nullptr, [](Files& f) { putU32(f.db, 0x06, 0x7FFFFFFF); },
     "more than the file's"},
    {"RecordCountOneTooMany", kAreaCode, nullptr,
     [](Files& f) { putU32(f.db, 0x06, getU32(f.db, 0x06) + 1); }, "but the block chain holds"},
    {"RecordCountOneTooFew", kAcadProd, kAcadProdMb,
     [](Files& f) { putU32(f.db, 0x06, getU32(f.db, 0x06) - 1); }, "block chain holds more records"},
    {"BlockClaimsTooManyRecords", kAreaCode, nullptr,
     [](Files& f) { putU16(f.db, blockStart(f.db, 1) + 4, (0x7FFF / getU16(f.db, 0)) * getU16(f.db, 0)); },
     "can hold at most"},
    {"BlockDataSizeNotWholeRecords", kAreaCode, nullptr,
     [](Files& f) { putU16(f.db, blockStart(f.db, 1) + 4, getU16(f.db, 0) + 1); },
     "not a whole number of records"},
    {"EncryptedV4", kAcadProd, kAcadProdMb, [](Files& f) { putU32(f.db, 0x5C, 0x12345678); },
     "password-protected", false, true},
    {"EncryptedV3", kAreaCode, nullptr, [](Files& f) { putU32(f.db, 0x25, 0x12345678); },
     "password-protected", false, true},
    {"BlobFileMissing", kMemo, kMemoMb, [](Files& f) { f.hasMb = false; }, "blob file memo.MB is missing"},
    {"BlobPointerPastMb", kGraphic, kGraphicMb,
     [](Files& f) {
         const BlobSpot s = findBlob(f.db, f.mb, QStringLiteral("graphic.db"), 2);
         // Points the blob at a 4K-aligned offset past the .MB's end. Example: an .MB of 10000
         // bytes gives (10000 + 8192) & ~0xFFF = 16384; the low byte is set to 0xFF, which
         // findBlob's mask drops.
         putU32(f.db, s.pointerInDb, static_cast<quint32>((f.mb.size() + 8192) & ~0xFFF) | 0xFF);
     },
     "lies outside the file", true},
    {"BlobPointerIntoMbHeader", kMemo, kMemoMb,
     [](Files& f) {
         const BlobSpot s = findBlob(f.db, f.mb, QStringLiteral("memo.db"), 3);
         // Keeps only the pointer's low byte, so its offset becomes 0 while the length word stays.
         putU32(f.db, s.pointerInDb, getU32(f.db, s.pointerInDb) & 0xFF);
         f.db[s.pointerInDb] = 1; // offset 0 but an index: not a leader-only value either
         // The second 32-bit word of the pointer, at + 4, is the value's length.
         putU32(f.db, s.pointerInDb + 4, 5000);
     },
     "lies outside the file", true},
    {"MbTruncatedInsideBlob", kGraphic, kGraphicMb,
     [](Files& f) { f.mb.truncate(findBlob(f.db, f.mb, QStringLiteral("graphic.db"), 2).mbBlock + 100); },
     "runs past its block or the end of the file", true},
    {"MbTruncatedToItsHeader", kMemo, kMemoMb, [](Files& f) { f.mb.truncate(4096); }, "lies outside the file",
     true},
    {"UnknownMbBlockType", kMemo, kMemoMb,
     [](Files& f) { f.mb[findBlob(f.db, f.mb, QStringLiteral("memo.db"), 3).mbBlock] = 9; },
     "unknown block type 9", true},
    {"FreeMbBlock", kGraphic, kGraphicMb,
     [](Files& f) { f.mb[findBlob(f.db, f.mb, QStringLiteral("graphic.db"), 2).mbBlock] = 4; },
     "unknown block type 4", true},
    {"PackedBlobLengthDisagrees", kMemo, kMemoMb,
     [](Files& f) {
         const BlobSpot s = findBlob(f.db, f.mb, QStringLiteral("memo.db"), 3);
         // Grows the length kept in the .DB pointer by 17 so it no longer matches the length the
         // packed .MB block records.
         putU32(f.db, s.pointerInDb + 4, getU32(f.db, s.pointerInDb + 4) + 17);
     },
     "does not match the table's pointer", true},
    {"PackedBlobIndexOutOfRange", kMemo, kMemoMb,
     [](Files& f) { f.db[findBlob(f.db, f.mb, QStringLiteral("memo.db"), 3).pointerInDb] = 64; },
     "out of range", true},
    {"SingleBlobLengthDisagrees", kGraphic, kGraphicMb,
     [](Files& f) {
         const BlobSpot s = findBlob(f.db, f.mb, QStringLiteral("graphic.db"), 2);
         // The same disagreement for a single-blob block, by one byte.
         putU32(f.db, s.pointerInDb + 4, getU32(f.db, s.pointerInDb + 4) + 1);
     },
     "in the table", true},
    {"SingleBlobBlockTooShortForItsLength", kGraphic, kGraphicMb,
     [](Files& f) {
         const BlobSpot s = findBlob(f.db, f.mb, QStringLiteral("graphic.db"), 2);
         // The u16 after the block's type byte counts its 4K chunks; one chunk is too short for
         // the value's length.
         putU16(f.mb, s.mbBlock + 1, 1); // one 4K chunk for a 20K value
     },
     "runs past its block", true},
    {"LeaderValueLongerThanLeader", kMemo, kMemoMb,
     [](Files& f) {
         const BlobSpot s = findBlob(f.db, f.mb, QStringLiteral("memo.db"), 3);
         // Zeroes offset and low byte together while the length stays, and this error must name
         // the .DB rather than the .MB.
         putU32(f.db, s.pointerInDb, 0);
     },
     "does not fit", false},
};

class DamagedTable : public ::testing::TestWithParam<DamageCase> {};

// The error of opening the table and reading every value; "" when there is none.
std::string failureOf(const std::function<paradox::Table()>& open, const DamageCase& c, const QString& name) {
    // The blamed .MB is named from the .DB's base name plus ".MB", so memo.db yields memo.MB as in
    // the BlobFileMissing message.
    const QString mbName = QFileInfo(name).completeBaseName() + QStringLiteral(".MB");
    try {
        const paradox::Table t = open();
        readEverything(t);
    } catch (const paradox::EncryptedTableError& e) {
        EXPECT_TRUE(c.encrypted) << e.what();
        return e.what();
    } catch (const paradox::Error& e) {
        EXPECT_FALSE(c.encrypted) << e.what();
        EXPECT_EQ(e.file(), c.blameMb ? mbName : name) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind((e.file() + QStringLiteral(": ")).toStdString(), 0), 0u)
            << e.what();
        return e.what();
    }
    // Reached when opening and reading every value threw nothing.
    return {};
}

// The same damage in files on disk, opened through open() with room for only four blocks, so the blocks are
// read as the scan reaches them and replaced: the outcome must be the one of the bytes in memory.
std::string failureOfFiles(const Files& files, const DamageCase& c, const QString& name) {
    // The folder and the files written into it are removed when this function returns.
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    auto write = [&](const QString& fileName, const QByteArray& bytes) {
        QFile f(dir.filePath(fileName));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << fileName.toStdString();
    };
    write(name, files.db);
    if (files.hasMb)
        write(QFileInfo(name).completeBaseName() + QStringLiteral(".MB"), files.mb);
    paradox::OpenOptions options;
    // A 1-byte budget gives a cache of four blocks, so a table of more blocks is read from disk as
    // the scan reaches each one.
    options.blockCacheBytes = 1;
    return failureOf([&] { return paradox::Table::open(dir.filePath(name), options); }, c, name);
}

TEST_P(DamagedTable, FailsWithAClearError) {
    SKIP_WITHOUT_CORPUS();
    const DamageCase& c = GetParam();
    Files files;
    files.db = corpus::readFile(corpus::path(QString::fromUtf8(c.table)));
    ASSERT_FALSE(files.db.isEmpty());
    if (c.mb) {
        files.mb = corpus::readFile(corpus::path(QString::fromUtf8(c.mb)));
        ASSERT_FALSE(files.mb.isEmpty());
    } else {
        files.hasMb = false;
    }
    const QString name = QFileInfo(QString::fromUtf8(c.table)).fileName();
    {
        // The undamaged files read cleanly, so the failure below is the damage's.
        const paradox::Table clean = paradox::Table::fromBytes(files.db, files.mb, files.hasMb, name);
        EXPECT_NO_THROW(readEverything(clean));
        // The clean files on disk must also give no error, so any difference after the damage
        // comes from the damage and not from reading files.
        EXPECT_EQ(failureOfFiles(files, c, name), "");
    }
    // The damage is applied only after the clean checks, and only to this test's copy of the
    // bytes.
    c.damage(files);

    const std::string inMemory =
        failureOf([&] { return paradox::Table::fromBytes(files.db, files.mb, files.hasMb, name); }, c, name);
    ASSERT_NE(inMemory, "") << "no error";
    EXPECT_NE(inMemory.find(c.expected), std::string::npos) << inMemory;
    // Reading the damaged files from disk must fail with exactly the in-memory message, blamed
    // file included.
    EXPECT_EQ(failureOfFiles(files, c, name), inMemory);
}

// Cases come from the fixed kCases list rather than the corpus, so no placeholder is needed; with
// the corpus absent each case skips.
INSTANTIATE_TEST_SUITE_P(Corpus, DamagedTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
