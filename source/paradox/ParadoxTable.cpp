/*
 * Reads Paradox tables (.DB data, the .MB blob file and any .X/.Y secondary index files) by offset
 * instead of loading whole files. Table::open and Table::fromBytes wrap the bytes in a ByteSource
 * and hand them to build(), which parses and checks the header, picks the code page, decodes the
 * field names and walks the block chain once to note which rows each block holds; open also
 * locates the .MB and reads the index headers. Table::record then finds a row's block, fetches it
 * through a small round-robin block cache and returns a Record sharing those bytes. Record's
 * accessors decode each field type from its stored form, and blob() follows the field's pointer
 * into the .MB. Any inconsistency throws Error naming the file.
 */
#include "ParadoxTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace paradox {

// what() holds "file: problem" for display, while file and problem are also kept apart for callers
// that need them separately.
Error::Error(const QString& file, const QString& problem)
    : std::runtime_error((file + QStringLiteral(": ") + problem).toStdString()), file_(file),
      problem_(problem) {}

// Blob types end their record slot with the 10-byte pointer that Record::blob reads, which is why
// parseHeader requires at least 10 bytes for them and isBlank reads the length from that pointer.
bool Field::isBlob() const {
    switch (type) {
    case type::Memo:
    case type::Binary:
    case type::FormattedMemo:
    case type::Ole:
    case type::Graphic:
        return true;
    default:
        return false;
    }
}

// The same six types that Record::number accepts; any other type makes number() throw.
bool Field::isNumeric() const {
    switch (type) {
    case type::Short:
    case type::Long:
    case type::AutoInc:
    case type::Number:
    case type::Money:
    case type::Bcd:
        return true;
    default:
        return false;
    }
}

namespace {

// One sign-and-scale byte followed by 16 bytes holding 32 packed decimal digits; a BCD slot has
// this size whatever its header size byte says, because that byte carries the scale.
constexpr int kBcdBytes = 17;
// Splits timestamp milliseconds into a day count and a time of day.
constexpr qint64 kMsPerDay = 86'400'000;
// QDate's Julian day of day number 0 (day 1 is 0001-01-01).
constexpr qint64 kJulianDayOfDayZero = 1'721'425;

// Header offsets (see the format notes in the repository's shared docs).
constexpr int kFixedHeaderV3 = 0x58;
// Field descriptions start here for version ids 5 and above, and at kFixedHeaderV3 below that;
// parseHeader picks between them.
constexpr int kFixedHeaderV4 = 0x78;

// Header numbers are little-endian (unlike field values): bytes 0x34 0x12 give 0x1234.
quint16 u16(const unsigned char* p) {
    return static_cast<quint16>(p[0] | (p[1] << 8));
}
// Little-endian 32-bit read, used for header counts, the encryption words and blob pointers.
quint32 u32(const unsigned char* p) {
    return static_cast<quint32>(p[0]) | (static_cast<quint32>(p[1]) << 8) |
           (static_cast<quint32>(p[2]) << 16) | (static_cast<quint32>(p[3]) << 24);
}

// In Paradox an all-zero value means blank, so the accessors test this first and return 0, an
// empty text or an invalid date instead of decoding.
bool allZero(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i) {
        if (p[i])
            return false;
    }
    return true;
}

// Big-endian integer with the sign bit flipped, as Paradox stores S, I, +, D, T.
qint64 flippedInt(const unsigned char* p, int n) {
    // Example for n = 2: stored 0x80 0x05 gives 0x8005, flipping the sign bit gives 5; stored 0x7F
    // 0xFB gives 0x7FFB, flipping gives 0xFFFB, whose sign bit is set, so it is extended to -5.
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    // The top bit of the n-byte value; the stored form has it set for zero and positive numbers.
    const quint64 sign = quint64(1) << (8 * n - 1);
    v ^= sign;
    // Sign-extend from n bytes.
    if (v & sign)
        return static_cast<qint64>(v | ~((sign << 1) - 1));
    return static_cast<qint64>(v);
}

// Big-endian double: top bit set -> clear it; else invert every bit (negative numbers).
double flippedDouble(const unsigned char* p) {
    // Example: 1.0 is 0x3FF0000000000000 and is stored as 0xBFF0000000000000, whose top bit is
    // cleared back to 1.0; -1.0 (0xBFF0...) is stored fully inverted as 0x400F...FF, top bit
    // clear, so inverting restores it.
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    if (v & (quint64(1) << 63))
        v &= ~(quint64(1) << 63);
    else
        v = ~v;
    // memcpy moves the bits into a double without breaking aliasing rules.
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

// Maps the header's type code to the type letter that Field carries; 0 marks an unknown code,
// which parseHeader rejects naming the field.
char typeLetter(unsigned char code) {
    switch (code) {
    case 0x01:
        return type::Alpha;
    case 0x02:
        return type::Date;
    case 0x03:
        return type::Short;
    case 0x04:
        return type::Long;
    case 0x05:
        return type::Money;
    case 0x06:
        return type::Number;
    case 0x09:
        return type::Logical;
    case 0x0C:
        return type::Memo;
    case 0x0D:
        return type::Binary;
    case 0x0E:
        return type::FormattedMemo;
    case 0x0F:
        return type::Ole;
    case 0x10:
        return type::Graphic;
    case 0x14:
        return type::Time;
    case 0x15:
        return type::Timestamp;
    case 0x16:
        return type::AutoInc;
    case 0x17:
        return type::Bcd;
    case 0x18:
        return type::Bytes;
    default:
        return 0;
    }
}

// Expected size in the record for fixed-size types; 0 for variable ones.
int fixedSize(char t) {
    // parseHeader requires a fixed type's header size byte to equal this; Alpha and blob types
    // take their size from the byte, and BCD's slot is always kBcdBytes.
    switch (t) {
    case type::Short:
        return 2;
    case type::Long:
    case type::AutoInc:
    case type::Date:
    case type::Time:
        return 4;
    case type::Number:
    case type::Money:
    case type::Timestamp:
        return 8;
    case type::Logical:
        return 1;
    case type::Bcd:
        return kBcdBytes;
    default:
        return 0;
    }
}

// Error text for offsets and codes, e.g. 4096 gives "0x1000".
QString hex(quint64 v) {
    return QStringLiteral("0x") + QString::number(v, 16).toUpper();
}

} // namespace

// The bytes of a .DB or .MB, read by offset as they are needed: a file kept open read-only (open()), or bytes
// already in memory (fromBytes()). Both are read through the same calls, so every check runs the same way.
class ByteSource {
public:
    // In-memory source: size() is the array size and reads are plain copies; name_ stays empty
    // because build() and blob() name the table or .MB themselves.
    explicit ByteSource(QByteArray bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}

    // nameForErrors is the short file name that every Error from this source carries.
    ByteSource(const QString& path, const QString& nameForErrors) : name_(nameForErrors) {
        // Opening a FIFO or a device would wait for a writer or read without end.
        const QFileInfo info(path);
        // A path that does not exist passes this check and fails in open() below with Qt's error
        // text.
        if (info.exists() && !info.isFile())
            throw Error(name_, QStringLiteral("not a regular file"));
        file_ = std::make_unique<QFile>(path);
        // Unbuffered: each read is one system call for exactly the bytes asked for (a block, a blob).
        if (!file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw Error(name_, QStringLiteral("cannot open for reading: ") + file_->errorString());
        // The size is taken once; later reads trust it, so a file that shrinks afterwards is
        // caught by the short-read check in read().
        size_ = file_->size();
    }

    qint64 size() const { return size_; }

    // n bytes at offset into out; the caller has checked offset + n against size(). A file that shrank since
    // it was opened fails here with an Error.
    void read(qint64 offset, qint64 n, char* out) const {
        // The memory path checks nothing; callers have compared offset + n with size() first.
        if (!file_) {
            std::memcpy(out, bytes_.constData() + offset, static_cast<size_t>(n));
            return;
        }
        // A failed seek or a short read both throw, with Qt's error text when it has one and
        // otherwise the shrunken-file message.
        if (!file_->seek(offset) || file_->read(out, n) != n)
            throw Error(name_, QStringLiteral("read failed at byte %1: %2")
                                   .arg(offset)
                                   .arg(file_->error() != QFileDevice::NoError
                                            ? file_->errorString()
                                            : QStringLiteral("the file is shorter than when it was opened")));
    }

    // Allocating form of read(); the bytes are uninitialized until read() fills all n of them or
    // throws.
    QByteArray read(qint64 offset, qint64 n) const {
        QByteArray out(static_cast<qsizetype>(n), Qt::Uninitialized);
        read(offset, n, out.data());
        return out;
    }

private:
    QString name_;
    // Null for an in-memory source; read() branches on this.
    std::unique_ptr<QFile> file_;
    // Only filled for an in-memory source.
    QByteArray bytes_;
    qint64 size_ = 0;
};

namespace {

// Every header field lies within the header, whose size is a u16: its first 64K bytes hold all of it, so a
// header parsed from them gives the same results as one parsed from the whole file.
constexpr qint64 kMaxHeaderBytes = 0x10000;

// A file shorter than 64 KiB is returned whole; parseHeader then checks headerSize against what it
// got.
QByteArray headerBytes(const ByteSource& source) {
    return source.read(0, std::min(source.size(), kMaxHeaderBytes));
}

// Finds `base` + `suffix` in dir without regard to case (tables copied from Windows keep any case).
QString findCompanion(const QDir& dir, const QString& base, const QString& suffix) {
    // The exact name is tried first so the usual case costs no directory listing; the scan then
    // includes hidden files and returns the first case-insensitive match, or an empty path when
    // none exists.
    const QString exact = dir.filePath(base + suffix);
    if (QFileInfo::exists(exact))
        return exact;
    const QString wanted = (base + suffix).toLower();
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (entry.toLower() == wanted)
            return dir.filePath(entry);
    }
    return {};
}

// Every entry beside the table with its base name and an extension (any case) must be a regular file: a FIFO,
// a device or a folder there is refused at open instead of freezing or failing a read later.
void checkCompanions(const QFileInfo& table) {
    // The table file itself matches its own base name and passes because it is a regular file;
    // entries without an extension are not checked.
    const QDir dir = table.absoluteDir();
    const QString base = table.completeBaseName();
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!entry.suffix().isEmpty() && entry.completeBaseName().compare(base, Qt::CaseInsensitive) == 0 &&
            !entry.isFile())
            throw Error(entry.fileName(), QStringLiteral("not a regular file"));
    }
}

// The parsed header of a .DB or an index file (.Xnn/.XGn share the layout).
struct Header {
    // Bytes per record; must equal the sum of the field sizes and fit in a block after its 6-byte
    // head.
    int recordSize = 0;
    // Bytes before block 1; block n starts at headerSize + (n - 1) * blockSize.
    int headerSize = 0;
    int fileType = 0;
    int blockSize = 0;
    quint32 recordCount = 0;
    // Blocks the header counts; walkChain fails when the file holds fewer whole or partial blocks
    // than this.
    int fileBlocks = 0;
    // Start of the record block chain; 0 means an empty chain.
    int firstBlock = 0;
    int fieldCount = 0;
    int keyFieldCount = 0;
    int versionId = 0;
    // Stays 0 for version ids below 5, which carry no code page; build() then falls back to the
    // options or 437.
    int codePage = 0;
    bool encrypted = false;
    QByteArray languageDriver;
    std::vector<Field> fields; // names left empty; filled from nameBytes
    // Raw name bytes, decoded later once the code page is known.
    std::vector<QByteArray> nameBytes;
};

// Parses and checks the header; throws Error naming `name` on anything out of place.
Header parseHeader(const QByteArray& file, const QString& name, bool isDataFile) {
    // Every offset read before the size check below lies inside the first kFixedHeaderV3 bytes, so
    // the check covers them.
    const auto* p = reinterpret_cast<const unsigned char*>(file.constData());
    const qint64 size = file.size();
    auto fail = [&](const QString& problem) { return Error(name, problem); };

    if (size < kFixedHeaderV3)
        throw fail(QStringLiteral("file is too short (%1 bytes) to hold a Paradox header").arg(size));
    Header h;
    h.recordSize = u16(p + 0x00);
    h.headerSize = u16(p + 0x02);
    h.fileType = p[0x04];
    const int blockKb = p[0x05];
    h.recordCount = u32(p + 0x06);
    h.fileBlocks = u16(p + 0x0C);
    h.firstBlock = u16(p + 0x0E);
    h.fieldCount = u16(p + 0x21);
    h.keyFieldCount = u16(p + 0x23);
    h.versionId = p[0x39];

    // Ids 3 to 12 are the only ones versionText maps; anything else is taken as a non-Paradox
    // file.
    if (h.versionId < 3 || h.versionId > 12)
        throw fail(QStringLiteral("unknown Paradox version id %1 (not a Paradox table?)").arg(h.versionId));
    // A data table must have file type 0 or 2, an index file 3, 5, 6 or 8; anything else means the
    // wrong kind of file was opened.
    if (isDataFile && h.fileType != 0 && h.fileType != 2)
        throw fail(QStringLiteral("not a Paradox data table (file type %1)").arg(h.fileType));
    if (!isDataFile && h.fileType != 3 && h.fileType != 5 && h.fileType != 6 && h.fileType != 8)
        throw fail(QStringLiteral("not a Paradox secondary index (file type %1)").arg(h.fileType));
    // Block sizes are 1, 2, 3, 4, 8, 16 or 32 KiB, giving blockSize 1024 to 32768.
    switch (blockKb) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 8:
    case 16:
    case 32:
        break;
    default:
        throw fail(QStringLiteral("invalid block size code %1").arg(blockKb));
    }
    h.blockSize = blockKb * 1024;

    const bool extended = h.versionId >= 5; // Paradox 4 and later: code page and encryption at 0x5C/0x6A
    const int fieldInfo = extended ? kFixedHeaderV4 : kFixedHeaderV3;
    // headerSize is a u16 and therefore under 64 KiB, so with the size check below every header
    // byte lies within what headerBytes returned.
    if (h.headerSize < fieldInfo)
        throw fail(QStringLiteral("header size %1 is too small").arg(h.headerSize));
    if (h.headerSize > size)
        throw fail(QStringLiteral("file is truncated: header of %1 bytes, file of %2 bytes")
                       .arg(h.headerSize)
                       .arg(size));

    // The old-format word must be 0 or 0xFF00FF00 for an unencrypted table; extended headers also
    // require a zero word at 0x5C.
    const quint32 enc3 = u32(p + 0x25);
    if (enc3 != 0 && enc3 != 0xFF00FF00u)
        h.encrypted = true;
    if (extended) {
        if (u32(p + 0x5C) != 0)
            h.encrypted = true;
        h.codePage = u16(p + 0x6A);
    }
    // A separate exception type, so callers can report password-protected tables apart from
    // damaged ones.
    if (h.encrypted)
        throw EncryptedTableError(name,
                                  QStringLiteral("table is password-protected (encrypted); not supported"));

    // Field counts of 0 or above 255 are rejected before they size any vector.
    if (h.fieldCount < 1 || h.fieldCount > 255)
        throw fail(QStringLiteral("invalid number of fields %1").arg(h.fieldCount));
    if (h.keyFieldCount > h.fieldCount)
        throw fail(QStringLiteral("%1 key fields but only %2 fields").arg(h.keyFieldCount).arg(h.fieldCount));
    // E.g. with 1 KiB blocks a record may take at most 1018 bytes, since each block starts with 6
    // bytes of chain data.
    if (h.recordSize < 1 || h.recordSize > h.blockSize - 6)
        throw fail(QStringLiteral("invalid record size %1 for blocks of %2 bytes")
                       .arg(h.recordSize)
                       .arg(h.blockSize));

    // pos walks through the variable part of the header; need() checks each piece against
    // headerSize before it is read.
    qint64 pos = fieldInfo;
    const qint64 end = h.headerSize;
    auto need = [&](qint64 n, const char* what) {
        if (pos + n > end)
            throw fail(QStringLiteral("header too short for its %1").arg(QLatin1String(what)));
    };

    // Two bytes per field: the type code, then the size byte (the scale for BCD).
    need(2LL * h.fieldCount, "field list");
    int offset = 0;
    h.fields.resize(static_cast<size_t>(h.fieldCount));
    for (int i = 0; i < h.fieldCount; ++i) {
        const unsigned char code = p[pos + 2 * i];
        const int sizeByte = p[pos + 2 * i + 1];
        Field& f = h.fields[static_cast<size_t>(i)];
        f.type = typeLetter(code);
        if (!f.type)
            throw fail(QStringLiteral("field %1 has unknown type code %2").arg(i + 1).arg(hex(code)));
        const int fixed = fixedSize(f.type);
        // The scale may be 0 to 32, the number of the 32 digits that come after the decimal point.
        if (f.type == type::Bcd) {
            if (sizeByte > 32)
                throw fail(QStringLiteral("field %1 (BCD) has invalid scale %2").arg(i + 1).arg(sizeByte));
            f.scale = sizeByte;
            f.size = kBcdBytes;
        } else if (fixed) {
            if (sizeByte != fixed)
                throw fail(QStringLiteral("field %1 of type %2 has size %3, expected %4")
                               .arg(i + 1)
                               .arg(QChar::fromLatin1(f.type))
                               .arg(sizeByte)
                               .arg(fixed));
            f.size = fixed;
        } else {
            // Blob slots need room for their 10-byte pointer; other variable types need at least
            // one byte.
            const int minimum = f.isBlob() ? 10 : 1;
            if (sizeByte < minimum)
                throw fail(QStringLiteral("field %1 of type %2 has invalid size %3")
                               .arg(i + 1)
                               .arg(QChar::fromLatin1(f.type))
                               .arg(sizeByte));
            f.size = sizeByte;
        }
        // Fields lie back to back: e.g. Alpha 10, Short, Date get offsets 0, 10 and 12, and the
        // record size must then be 16.
        f.offset = offset;
        offset += f.size;
    }
    if (offset != h.recordSize)
        throw fail(QStringLiteral("field sizes add up to %1 bytes but the record size is %2")
                       .arg(offset)
                       .arg(h.recordSize));
    pos += 2LL * h.fieldCount;

    // Skips the table-name pointer and one 4-byte name pointer per field; these are not used.
    need(4, "table name pointer");
    pos += 4;
    need(4LL * h.fieldCount, "field name pointers");
    pos += 4LL * h.fieldCount;
    // The stored table name has a fixed length: 261 bytes at version id 12, 79 below it.
    const int tableNameLength = h.versionId >= 12 ? 261 : 79;
    need(tableNameLength, "table name");
    pos += tableNameLength;

    h.nameBytes.resize(static_cast<size_t>(h.fieldCount));
    // Field names follow one after another, each ended by a zero byte; memchr is bounded by
    // headerSize, so a name without its terminator is reported instead of read past the header.
    for (int i = 0; i < h.fieldCount; ++i) {
        const void* zero = pos < end ? std::memchr(p + pos, 0, static_cast<size_t>(end - pos)) : nullptr;
        if (!zero)
            throw fail(QStringLiteral("name of field %1 runs past the end of the header").arg(i + 1));
        const qint64 len = static_cast<const unsigned char*>(zero) - (p + pos);
        h.nameBytes[static_cast<size_t>(i)] = QByteArray(reinterpret_cast<const char*>(p + pos), len);
        pos += len + 1;
    }

    // Field numbers, then the language driver's name (Paradox 4 and later only).
    if (extended && pos + 2LL * h.fieldCount < end) {
        // Skips the per-field numbers; a language driver name without a terminator is left empty
        // rather than failing the open.
        pos += 2LL * h.fieldCount;
        const void* zero = std::memchr(p + pos, 0, static_cast<size_t>(end - pos));
        if (zero) {
            const qint64 len = static_cast<const unsigned char*>(zero) - (p + pos);
            h.languageDriver = QByteArray(reinterpret_cast<const char*>(p + pos), len);
        }
    }
    return h;
}

} // namespace

// Everything a Table holds; Table is only a handle to it, so moving a Table moves the open files
// and the cache together.
struct Table::Data {
    // Empty for tables made by fromBytes, which is also how readSecondaryIndexes knows to look for
    // no index files.
    QString path;
    QString name;
    std::unique_ptr<ByteSource> db;
    // Only read when hasMb is true; fromBytes always supplies a source, while open leaves it null
    // when no .MB was opened.
    std::unique_ptr<ByteSource> mb;
    bool hasMb = false;
    QString mbName;
    Header header;
    // Used only when neither the override, the header nor the default option names a code page.
    int codePage = 437;
    QString languageDriver;
    std::vector<Field> fields;
    std::vector<SecondaryIndex> indexes;

    // The blocks that hold records, in chain order, with the row number of each one's first record.
    struct Block {
        int number = 0;
        int firstRow = 0;
        int count = 0;
    };
    // Only blocks that hold records, with firstRow rising contiguously from 0, so a binary search
    // on firstRow finds any row.
    std::vector<Block> chain;
    int rows = 0;

    // Recently read blocks (their first 6 + count * recordSize bytes), replaced in turn. A Record keeps the
    // bytes of its block alive by sharing them, so replacing a block never invalidates a Record.
    struct Slot {
        // Block numbers start at 1, so 0 is free to mark an empty slot.
        int block = 0; // 0: empty
        QByteArray bytes;
    };
    mutable std::vector<Slot> cacheSlots;
    // Sized by walkChain to highestBlock + 1, so every chain block number indexes it.
    mutable std::vector<int> slotOfBlock; // by block number; -1 when not cached
    // Round robin: the slot after the last one filled is the next to be replaced, whether or not
    // it was used recently.
    mutable size_t nextSlot = 0;
    mutable size_t lastChainIndex = 0; // where the previous record was found: scans stay in one block

    // Every failure inside the table names the .DB file.
    [[noreturn]] void fail(const QString& problem) const { throw Error(name, problem); }

    // Precondition: 0 <= row < rows, so the chain is not empty (record() checks). Example with
    // blocks starting at rows 0, 10 and 18: row 12 is neither in the last block used nor the one
    // after it, so upper_bound finds the block starting at 18 and the one before it, starting at
    // 10, is taken.
    size_t chainIndexOf(int row) const {
        const Block& last = chain[lastChainIndex];
        if (row >= last.firstRow && row < last.firstRow + last.count)
            return lastChainIndex;
        // A forward scan moves into the next block here without a binary search.
        if (lastChainIndex + 1 < chain.size() && row >= chain[lastChainIndex + 1].firstRow &&
            row < chain[lastChainIndex + 1].firstRow + chain[lastChainIndex + 1].count)
            return ++lastChainIndex;
        const auto it = std::upper_bound(chain.begin(), chain.end(), row,
                                         [](int r, const Block& b) { return r < b.firstRow; });
        lastChainIndex = static_cast<size_t>(it - chain.begin()) - 1;
        return lastChainIndex;
    }

    // A hit returns the cached bytes. A miss evicts the slot at nextSlot and reads only the 6-byte
    // head plus the records the block holds, not its unused tail.
    const QByteArray& blockBytes(const Block& b) const {
        int& cached = slotOfBlock[static_cast<size_t>(b.number)];
        if (cached >= 0)
            return cacheSlots[static_cast<size_t>(cached)].bytes;
        Slot& slot = cacheSlots[nextSlot];
        if (slot.block)
            slotOfBlock[static_cast<size_t>(slot.block)] = -1;
        // Cleared before the read so that a failed read leaves the slot empty and both maps
        // consistent, with no stale bytes under an old block number.
        slot.block = 0;
        const qint64 start = header.headerSize + static_cast<qint64>(b.number - 1) * header.blockSize;
        const qint64 n = 6 + static_cast<qint64>(b.count) * header.recordSize;
        // resize() and data() reuse the buffer unless a Record still shares it; then it gets a new one.
        slot.bytes.resize(static_cast<qsizetype>(n));
        db->read(start, n, slot.bytes.data());
        slot.block = b.number;
        cached = static_cast<int>(nextSlot);
        // Advances only after a successful read.
        nextSlot = (nextSlot + 1) % cacheSlots.size();
        return slot.bytes;
    }
};

namespace {

// About this much of each table's blocks stays in memory, however large the table.
constexpr qint64 kDefaultBlockCacheBytes = 1 << 20;

// Checks the chain with the six bytes that start each block, and notes which rows each block holds; the
// records themselves are read later, block by block, as they are asked for.
void walkChain(Table::Data& d, qint64 cacheOption) {
    // Needs d.header and d.db set; fills d.chain, d.rows and sizes the cache.
    const Header& h = d.header;
    const qint64 size = d.db->size();
    // Rounds up so a partial last block counts: headerSize 2048, blockSize 2048 and a 7000-byte
    // file give 3 blocks.
    const qint64 blocksInFile = (size - h.headerSize + h.blockSize - 1) / h.blockSize;
    // E.g. 2048-byte blocks of 100-byte records hold (2048 - 6) / 100 = 20 records.
    const int perBlock = (h.blockSize - 6) / h.recordSize;

    // A partly written last block occurs in real files, so only whole missing blocks count as truncation.
    const int headerBlocks = h.fileBlocks;
    if (headerBlocks > blocksInFile)
        d.fail(QStringLiteral("file is truncated: the header counts %1 blocks, the file holds %2")
                   .arg(headerBlocks)
                   .arg(blocksInFile));
    if (static_cast<qint64>(h.recordCount) > blocksInFile * perBlock)
        d.fail(QStringLiteral("header claims %1 records, more than the file's %2 blocks can hold")
                   .arg(h.recordCount)
                   .arg(blocksInFile));

    // Block numbers are u16, so no chain reaches past block 65535.
    const size_t highestBlock = static_cast<size_t>(std::min<qint64>(blocksInFile, 0xFFFF));
    std::vector<bool> visited(highestBlock + 1, false);
    int block = h.firstBlock;
    qint64 total = 0;
    // The visited flags stop a looping chain, and the bound checks stop links to blocks past the
    // file.
    while (block != 0) {
        if (block > blocksInFile)
            d.fail(QStringLiteral("block chain leaves the file at block %1 (the file has %2 blocks)")
                       .arg(block)
                       .arg(blocksInFile));
        if (visited[static_cast<size_t>(block)])
            d.fail(QStringLiteral("block chain loops at block %1").arg(block));
        visited[static_cast<size_t>(block)] = true;

        // Block 1 starts right after the header.
        const qint64 start = h.headerSize + static_cast<qint64>(block - 1) * h.blockSize;
        if (start + 6 > size)
            d.fail(QStringLiteral("file is truncated inside block %1").arg(block));
        unsigned char head[6];
        d.db->read(start, sizeof head, reinterpret_cast<char*>(head));
        // Bytes 0-1 hold the next block's number (0 ends the chain); bytes 2-3 are not used here.
        const int next = u16(head);
        // Signed: the size of the block's records minus one record, so with 100-byte records 300
        // means 4 records and -100 means an empty block.
        const auto addDataSize = static_cast<qint16>(u16(head + 4));
        int count = 0;
        if (addDataSize >= 0) {
            if (addDataSize % h.recordSize != 0)
                d.fail(QStringLiteral("block %1 has a data size (%2) that is not a whole number of records")
                           .arg(block)
                           .arg(addDataSize));
            count = addDataSize / h.recordSize + 1;
        }
        if (count > perBlock)
            d.fail(QStringLiteral("block %1 claims %2 records but can hold at most %3")
                       .arg(block)
                       .arg(count)
                       .arg(perBlock));
        // Checks that the records claimed lie inside the file before blockBytes reads them.
        if (start + 6 + static_cast<qint64>(count) * h.recordSize > size)
            d.fail(QStringLiteral("file is truncated inside block %1").arg(block));
        // Empty blocks stay in the walk but not in the chain, so chainIndexOf never lands on a
        // block without rows.
        if (count > 0)
            d.chain.push_back({block, static_cast<int>(total), count});
        total += count;
        // Stops early rather than walking further once the header's count is passed.
        if (total > static_cast<qint64>(h.recordCount))
            d.fail(QStringLiteral("block chain holds more records than the header's %1").arg(h.recordCount));
        block = next;
    }
    // The header's count and the chain must agree, so recordCount() and headerRecordCount() always
    // match on an opened table.
    if (total != static_cast<qint64>(h.recordCount))
        d.fail(QStringLiteral("header counts %1 records but the block chain holds %2")
                   .arg(h.recordCount)
                   .arg(total));
    d.rows = static_cast<int>(total);

    const qint64 cacheBytes = cacheOption > 0 ? cacheOption : kDefaultBlockCacheBytes;
    // Slots are whole blocks: 1 MiB of 2048-byte blocks gives 512 slots, and never fewer than 4
    // are kept.
    d.cacheSlots.resize(static_cast<size_t>(std::max<qint64>(4, cacheBytes / h.blockSize)));
    d.slotOfBlock.assign(highestBlock + 1, -1);
}

// .Xnn / .XGn: a small DB-like file whose field list is the indexed fields, then the table's key fields, then
// the pointer fields ("Blk Num"; unkeyed tables also "Tup No", "Tup Offset").
void readSecondaryIndexes(Table::Data& d, const OpenOptions& options) {
    // Tables made from bytes have no folder to search.
    if (d.path.isEmpty())
        return;
    const QFileInfo info(d.path);
    const QDir dir = info.absoluteDir();
    const QString base = info.completeBaseName().toLower();
    // Matches .Xnn, .Ynn, .XGn and .YGn in any case. The digits are hex for single-field indexes
    // and decimal for composite ones, so Clientes.X0A is single-field index 10 and a composite
    // name with a hex letter is skipped.
    static const QRegularExpression pattern(QStringLiteral("^\\.(x|y)(g?)([0-9a-f]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    struct Found {
        QString xPath, yPath;
        bool composite;
        int number;
    };
    std::vector<Found> found;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const qsizetype dot = entry.lastIndexOf(QLatin1Char('.'));
        if (dot <= 0 || entry.left(dot).toLower() != base)
            continue;
        const auto m = pattern.match(entry.mid(dot));
        if (!m.hasMatch())
            continue;
        const bool isX = m.captured(1).toLower() == QLatin1String("x");
        const bool composite = !m.captured(2).isEmpty();
        bool ok = false;
        const int number = m.captured(3).toInt(&ok, composite ? 10 : 16);
        if (!ok)
            continue;
        // X and Y files with the same kind and number describe one index and are merged into one
        // entry.
        auto it = std::find_if(found.begin(), found.end(), [&](const Found& f) {
            return f.composite == composite && f.number == number;
        });
        if (it == found.end()) {
            found.push_back({{}, {}, composite, number});
            it = found.end() - 1;
        }
        (isX ? it->xPath : it->yPath) = dir.filePath(entry);
    }

    for (const Found& f : found) {
        SecondaryIndex index;
        index.composite = f.composite;
        index.path = f.xPath.isEmpty() ? f.yPath : f.xPath;
        // An index with only a Y file is still listed.
        if (f.xPath.isEmpty()) {
            // Without the X file only a single-field index's field is known (its number is in the name).
            if (!f.composite && f.number >= 1 && f.number <= static_cast<int>(d.fields.size()))
                index.fields << d.fields[static_cast<size_t>(f.number - 1)].name;
            else
                index.problem = QStringLiteral("index data file (.X) is missing");
            d.indexes.push_back(index);
            continue;
        }
        const QString xName = QFileInfo(f.xPath).fileName();
        try {
            // Only the X file's header is read; it names the indexed fields.
            const QByteArray x = headerBytes(ByteSource(f.xPath, xName));
            Header xh = parseHeader(x, xName, false);
            // Names are decoded like the table's own, with the override first.
            const int codePage = options.codePageOverride ? options.codePageOverride : d.codePage;
            QStringList names;
            for (const QByteArray& n : xh.nameBytes)
                names << decodeText(codePage, n);
            // Drop the pointer fields, then the table's key fields that follow the indexed ones.
            // Keyed tables: the X file's key is the indexed fields plus the table's key. Unkeyed tables end
            // the list with "Tup No", "Blk Num", "Tup Offset".
            const int count = d.header.keyFieldCount > 0 ? xh.keyFieldCount - d.header.keyFieldCount
                                                         : static_cast<int>(names.size()) - 3;
            if (count > names.size())
                throw Error(xName, QStringLiteral("key field count %1 exceeds its %2 fields")
                                       .arg(xh.keyFieldCount)
                                       .arg(names.size()));
            if (count <= 0)
                throw Error(xName, QStringLiteral("field list does not name any indexed field"));
            index.fields = names.mid(0, count);
            // Each indexed name must match a table field, ignoring case.
            for (const QString& n : index.fields) {
                bool known = false;
                for (const Field& tf : d.fields)
                    known = known || tf.name.compare(n, Qt::CaseInsensitive) == 0;
                if (!known)
                    throw Error(xName,
                                QStringLiteral("indexes field '%1' that the table does not have").arg(n));
            }
        } catch (const std::exception& e) {
            index.fields.clear();
            index.problem = QString::fromUtf8(e.what());
        }
        d.indexes.push_back(index);
    }
}

// Shared by open and fromBytes; readSecondaryIndexes is left to open, because only a table opened
// from a path has a folder.
std::unique_ptr<Table::Data> build(std::unique_ptr<ByteSource> db, std::unique_ptr<ByteSource> mb, bool hasMb,
                                   const QString& path, const QString& name, const QString& mbName,
                                   const OpenOptions& options) {
    auto d = std::make_unique<Table::Data>();
    d->path = path;
    d->name = name;
    d->db = std::move(db);
    d->mb = std::move(mb);
    d->hasMb = hasMb;
    d->mbName = mbName;
    d->header = parseHeader(headerBytes(*d->db), name, true);
    const Header& h = d->header;

    // Precedence: the override, then the header's code page, then the default option, then 437.
    if (options.codePageOverride)
        d->codePage = options.codePageOverride;
    else if (h.codePage)
        d->codePage = h.codePage;
    else if (options.defaultCodePage)
        d->codePage = options.defaultCodePage;
    // Refused at open, so later decodeText calls with this page do not throw for an unsupported
    // page.
    if (!isCodePageSupported(d->codePage))
        d->fail(QStringLiteral("code page %1 is not supported").arg(d->codePage));

    // The driver name is kept as Latin-1 text, not decoded with the table's code page.
    d->languageDriver = QString::fromLatin1(h.languageDriver);
    d->fields = h.fields;
    for (size_t i = 0; i < d->fields.size(); ++i)
        d->fields[i].name = decodeText(d->codePage, h.nameBytes[i]);

    walkChain(*d, options.blockCacheBytes);
    return d;
}

} // namespace

Table::Table(std::unique_ptr<Data> data) : d(std::move(data)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

// Order: the .DB is opened first (refusing non-regular files), then the neighbouring files are
// checked, then the header is parsed once to decide whether a .MB is needed; build() parses it
// again.
Table Table::open(const QString& path, const OpenOptions& options) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    auto db = std::make_unique<ByteSource>(path, name);
    checkCompanions(info);

    // Only open the .MB when some field can point into it.
    std::unique_ptr<ByteSource> mb;
    bool hasMb = false;
    QString mbName = info.completeBaseName() + QStringLiteral(".MB");
    {
        const Header h = parseHeader(headerBytes(*db), name, true);
        bool anyBlob = false;
        for (const Field& f : h.fields)
            anyBlob = anyBlob || f.isBlob();
        // A missing .MB is not an error here; blob() throws later, only for a value whose pointer
        // needs the file.
        if (anyBlob) {
            const QString mbPath =
                findCompanion(info.absoluteDir(), info.completeBaseName(), QStringLiteral(".MB"));
            if (!mbPath.isEmpty()) {
                mbName = QFileInfo(mbPath).fileName();
                mb = std::make_unique<ByteSource>(mbPath, mbName);
                hasMb = true;
            }
        }
    }
    Table t(build(std::move(db), std::move(mb), hasMb, path, name, mbName, options));
    readSecondaryIndexes(*t.d, options);
    return t;
}

Table Table::fromBytes(QByteArray db, QByteArray mb, bool hasMb, const QString& name,
                       const OpenOptions& options) {
    // The .MB name derived here only appears in error messages, since no file is opened.
    const QString mbName = QFileInfo(name).completeBaseName() + QStringLiteral(".MB");
    return Table(build(std::make_unique<ByteSource>(std::move(db)),
                       std::make_unique<ByteSource>(std::move(mb)), hasMb, QString(), name, mbName, options));
}

QString Table::path() const {
    return d->path;
}
QString Table::fileName() const {
    return d->name;
}
int Table::versionId() const {
    return d->header.versionId;
}

// parseHeader admits ids 3 to 12 only, so the default case covers id 12 alone.
QString Table::versionText() const {
    switch (d->header.versionId) {
    case 3:
        return QStringLiteral("3.0");
    case 4:
        return QStringLiteral("3.5");
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        return QStringLiteral("4");
    case 10:
    case 11:
        return QStringLiteral("5");
    default:
        return QStringLiteral("7");
    }
}

// 0 when the header names no code page (always before version id 5); codePage() gives the page
// actually used.
int Table::headerCodePage() const {
    return d->header.codePage;
}
int Table::codePage() const {
    return d->codePage;
}
QString Table::languageDriver() const {
    return d->languageDriver;
}
int Table::recordSize() const {
    return d->header.recordSize;
}
int Table::blockSize() const {
    return d->header.blockSize;
}
int Table::keyFieldCount() const {
    return d->header.keyFieldCount;
}
// The count the header claims; walkChain fails the open unless the chain holds exactly this many
// rows.
qint64 Table::headerRecordCount() const {
    return d->header.recordCount;
}
int Table::recordCount() const {
    return d->rows;
}
const std::vector<Field>& Table::fields() const {
    return d->fields;
}
const std::vector<SecondaryIndex>& Table::secondaryIndexes() const {
    return d->indexes;
}
bool Table::hasBlobFile() const {
    return d->hasMb;
}
QString Table::decode(QByteArrayView bytes) const {
    return decodeText(d->codePage, bytes);
}

// First match ignoring case, or -1 for an unknown name.
int Table::fieldIndex(QStringView name) const {
    for (size_t i = 0; i < d->fields.size(); ++i) {
        if (QStringView(d->fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// The QByteArray copy shares the cached block buffer (Qt's implicit sharing), so the Record keeps
// the bytes alive after the slot is reused: blockBytes then detaches and gets a new buffer.
// Example: a block starting at row 20, row 23 and 100-byte records put the record at byte 6 + 300.
Record Table::record(int row) const {
    if (row < 0 || row >= recordCount())
        d->fail(QStringLiteral("record %1 out of range (%2 records)").arg(row).arg(recordCount()));
    const Data::Block& b = d->chain[d->chainIndexOf(row)];
    QByteArray bytes = d->blockBytes(b);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData()) + 6 +
                       static_cast<qint64>(row - b.firstRow) * d->header.recordSize;
    return Record(this, std::move(bytes), data, row);
}

// ---- Record ----

namespace {

// Guards every Record accessor against field numbers out of range before any bytes are read.
const Field& checkedField(const Table& t, int index) {
    if (index < 0 || index >= t.fieldCount())
        throw Error(t.fileName(), QStringLiteral("no field number %1").arg(index));
    return t.field(index);
}

[[noreturn]] void wrongType(const Table& t, const Field& f, const char* wanted) {
    throw Error(t.fileName(), QStringLiteral("field %1 of type %2 cannot be read as %3")
                                  .arg(f.name)
                                  .arg(QChar::fromLatin1(f.type))
                                  .arg(QLatin1String(wanted)));
}

// BCD: byte 0 = sign (0x80 positive) | scale; then 32 packed digit nibbles, the last `scale` after the point.
// Negative values store every nibble complemented.
QString bcdText(const unsigned char* p, int scale) {
    const bool negative = !(p[0] & 0x80);
    char digits[32];
    for (int i = 0; i < 32; ++i) {
        int nibble = (p[1 + i / 2] >> ((i % 2) ? 0 : 4)) & 0x0F;
        if (negative)
            nibble ^= 0x0F;
        digits[i] = static_cast<char>('0' + nibble);
    }
    const int intDigits = 32 - scale;
    int first = 0;
    while (first < intDigits - 1 && digits[first] == '0')
        ++first;
    QString out;
    out.reserve(36);
    if (negative)
        out += QLatin1Char('-');
    out += QLatin1String(digits + first, intDigits - first);
    if (scale > 0) {
        out += QLatin1Char('.');
        out += QLatin1String(digits + intDigits, scale);
    }
    return out;
}

// A negative value has complemented nibbles, so its digit bytes are never all zero and it is not
// taken for a blank.
bool bcdBlank(const unsigned char* p) {
    // All zero, or only the scale in byte 0 with no sign and all-zero digits.
    return !(p[0] & 0x80) && allZero(p + 1, kBcdBytes - 1);
}

} // namespace

// A blob is blank when its pointer's length is zero, an Alpha field when it starts with a zero
// byte, BCD by bcdBlank and any other type when all its bytes are zero.
bool Record::isBlank(int field) const {
    const Field& f = checkedField(*table_, field);
    const unsigned char* p = data_ + f.offset;
    if (f.isBlob())
        return u32(p + f.size - 6) == 0;
    if (f.type == type::Bcd)
        return bcdBlank(p);
    if (f.type == type::Alpha)
        return p[0] == 0;
    return allZero(p, f.size);
}

// The bytes up to the first zero byte, or the whole slot when there is none, undecoded.
QByteArray Record::rawText(int field) const {
    const Field& f = checkedField(*table_, field);
    if (f.type != type::Alpha)
        wrongType(*table_, f, "text");
    const auto* p = reinterpret_cast<const char*>(data_ + f.offset);
    const void* zero = std::memchr(p, 0, static_cast<size_t>(f.size));
    const qsizetype len = zero ? static_cast<const char*>(zero) - p : f.size;
    return QByteArray(p, len);
}

// Same cut as rawText, then decoded with the table's code page.
QString Record::text(int field) const {
    const Field& f = checkedField(*table_, field);
    if (f.type != type::Alpha)
        wrongType(*table_, f, "text");
    const auto* p = reinterpret_cast<const char*>(data_ + f.offset);
    const void* zero = std::memchr(p, 0, static_cast<size_t>(f.size));
    const qsizetype len = zero ? static_cast<const char*>(zero) - p : f.size;
    return table_->decode(QByteArrayView(p, len));
}

// A blank field reads as 0, the same as a stored zero.
qint64 Record::integer(int field) const {
    const Field& f = checkedField(*table_, field);
    if (f.type != type::Short && f.type != type::Long && f.type != type::AutoInc)
        wrongType(*table_, f, "an integer");
    const unsigned char* p = data_ + f.offset;
    if (allZero(p, f.size))
        return 0;
    return flippedInt(p, f.size);
}

double Record::number(int field) const {
    const Field& f = checkedField(*table_, field);
    const unsigned char* p = data_ + f.offset;
    switch (f.type) {
    case type::Number:
    case type::Money:
        return allZero(p, 8) ? 0.0 : flippedDouble(p);
    case type::Short:
    case type::Long:
    case type::AutoInc:
        return allZero(p, f.size) ? 0.0 : static_cast<double>(flippedInt(p, f.size));
    case type::Bcd: {
        if (bcdBlank(p))
            return 0.0;
        bool ok = false;
        const double v = bcdText(p, f.scale).toDouble(&ok);
        if (!ok)
            throw Error(table_->fileName(),
                        QStringLiteral("record %1, field %2: not a valid BCD number").arg(row_).arg(f.name));
        return v;
    }
    default:
        wrongType(*table_, f, "a number");
    }
}

// The raw day count, where day 1 is 0001-01-01; 0 for a blank date.
qint64 Record::dayNumber(int field) const {
    const Field& f = checkedField(*table_, field);
    if (f.type != type::Date)
        wrongType(*table_, f, "a date");
    const unsigned char* p = data_ + f.offset;
    return allZero(p, 4) ? 0 : flippedInt(p, 4);
}

// Day 1 plus kJulianDayOfDayZero is Julian day 1721426, which QDate reads as 0001-01-01; a blank
// gives an invalid QDate.
QDate Record::date(int field) const {
    const Field& f = checkedField(*table_, field);
    const unsigned char* p = data_ + f.offset;
    if (f.type == type::Date) {
        if (allZero(p, 4))
            return {};
        return QDate::fromJulianDay(flippedInt(p, 4) + kJulianDayOfDayZero);
    }
    if (f.type == type::Timestamp) {
        if (allZero(p, 8))
            return {};
        return timestamp(field).date();
    }
    wrongType(*table_, f, "a date");
}

// Milliseconds since midnight; 0 for a blank time.
int Record::timeMs(int field) const {
    const Field& f = checkedField(*table_, field);
    if (f.type != type::Time)
        wrongType(*table_, f, "a time");
    const unsigned char* p = data_ + f.offset;
    return allZero(p, 4) ? 0 : static_cast<int>(flippedInt(p, 4));
}

// Milliseconds since the start of day 0, as a double; 0 for a blank timestamp.
double Record::timestampMs(int field) const {
    const Field& f = checkedField(*table_, field);
    if (f.type != type::Timestamp)
        wrongType(*table_, f, "a timestamp");
    const unsigned char* p = data_ + f.offset;
    return allZero(p, 8) ? 0.0 : flippedDouble(p);
}

QDateTime Record::timestamp(int field) const {
    const double ms = timestampMs(field);
    // Both tests are needed: a stored non-blank value can also decode to 0.0, and that is a real
    // time, not a blank.
    if (ms == 0.0 && allZero(data_ + table_->field(field).offset, 8))
        return {};
    // Non-finite values and magnitudes above 1e17 ms are refused before llround, whose result must
    // fit a qint64.
    if (!std::isfinite(ms) || std::fabs(ms) > 1e17)
        throw Error(table_->fileName(), QStringLiteral("record %1, field %2: timestamp out of range")
                                            .arg(row_)
                                            .arg(table_->field(field).name));
    // Floor division: 1.5 days (129,600,000 ms) gives day 1 and 43,200,000 ms, 0001-01-01 12:00
    // UTC; -1 ms gives day -1 and 86,399,999 ms.
    const auto total = static_cast<qint64>(std::llround(ms));
    qint64 day = total / kMsPerDay;
    qint64 rest = total % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --day;
    }
    const QDate date = QDate::fromJulianDay(day + kJulianDayOfDayZero);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest)), Qt::UTC);
}

// 0 is blank and 0x80 false; every other byte reads as true.
bool Record::logical(int field) const {
    const Field& f = checkedField(*table_, field);
    if (f.type != type::Logical)
        wrongType(*table_, f, "a logical");
    const unsigned char v = data_[f.offset];
    return v != 0 && v != 0x80;
}

// Blank gives an empty text, unlike number(), which gives 0.
QString Record::bcd(int field) const {
    const Field& f = checkedField(*table_, field);
    if (f.type != type::Bcd)
        wrongType(*table_, f, "a BCD number");
    const unsigned char* p = data_ + f.offset;
    if (bcdBlank(p))
        return {};
    return bcdText(p, f.scale);
}

// The slot's raw bytes for any type, with no decoding or blank handling.
QByteArray Record::bytes(int field) const {
    const Field& f = checkedField(*table_, field);
    return QByteArray(reinterpret_cast<const char*>(data_ + f.offset), f.size);
}

// The slot's last 10 bytes hold a u32 offset and index, then a u32 length; the bytes before them
// (the leader) can hold a short value directly.
QByteArray Record::blob(int field) const {
    const Field& f = checkedField(*table_, field);
    if (!f.isBlob())
        wrongType(*table_, f, "a blob");
    const Table::Data& d = *table_->d;
    const unsigned char* p = data_ + f.offset;
    const int leader = f.size - 10;
    const quint32 offsetIndex = u32(p + leader);
    const quint32 length = u32(p + leader + 4);
    if (length == 0)
        return {};
    auto where = [&]() { return QStringLiteral("record %1, field %2: ").arg(row_).arg(f.name); };

    QByteArray value;
    // Offset 0: the value lies in the leader itself and must fit in it.
    if (offsetIndex == 0) {
        if (length > static_cast<quint32>(leader))
            throw Error(d.name,
                        where() + QStringLiteral("blob of %1 bytes has no .MB pointer and does not fit "
                                                 "its %2-byte leader")
                                      .arg(length)
                                      .arg(leader));
        value = QByteArray(reinterpret_cast<const char*>(p), length);
    } else {
        if (!d.hasMb)
            throw Error(d.name, where() + QStringLiteral("blob file %1 is missing").arg(d.mbName));
        const ByteSource& mb = *d.mb;
        const qint64 mbSize = mb.size();
        // The low byte selects an entry within a block; the rest is the block's start in the .MB,
        // a multiple of 256.
        const int index = static_cast<int>(offsetIndex & 0xFF);
        const qint64 blockStart = offsetIndex & 0xFFFFFF00u;
        // A damaged .MB: the record and field, then what is wrong with the block the pointer leads to.
        const auto damaged = [&](const QString& what) { return Error(d.mbName, where() + what); };
        // The blob's bytes at an offset in its block, which must hold them within its first blockLimit bytes.
        const auto readInBlock = [&](qint64 offset, qint64 size, qint64 blockLimit) {
            if (offset + size > blockLimit || blockStart + offset + size > mbSize)
                throw damaged(
                    QStringLiteral("blob of %1 bytes at %2 runs past its block or the end of the file")
                        .arg(length)
                        .arg(hex(blockStart)));
            return mb.read(blockStart + offset, size);
        };
        // Blob blocks lie past the .MB's first 4096 bytes, and their 12-byte head must be in the
        // file.
        if (blockStart < 4096 || blockStart + 12 > mbSize)
            throw damaged(QStringLiteral("blob pointer %1 lies outside the file (%2 bytes)")
                              .arg(hex(blockStart))
                              .arg(mbSize));
        unsigned char head[12];
        mb.read(blockStart, sizeof head, reinterpret_cast<char*>(head));
        const int blockType = head[0];
        // The block's length in 4096-byte units, which bounds a single blob's bytes.
        const qint64 blockBytes = static_cast<qint64>(u16(head + 1)) * 4096;
        // Type 2 holds one blob: the index must be 0xFF, the stored length must equal the table's,
        // and the data starts at byte 9.
        if (blockType == 2) {
            if (index != 0xFF)
                throw damaged(QStringLiteral("single-blob block at %1 referenced with index %2")
                                  .arg(hex(blockStart))
                                  .arg(index));
            const quint32 stored = u32(head + 3);
            if (stored != length)
                throw damaged(QStringLiteral("blob length %1 in the table, %2 in the block at %3")
                                  .arg(length)
                                  .arg(stored)
                                  .arg(hex(blockStart)));
            value = readInBlock(9, length, blockBytes);
        } else if (blockType == 3) {
            if (index >= 64)
                throw damaged(QStringLiteral("blob index %1 out of range in the block at %2")
                                  .arg(index)
                                  .arg(hex(blockStart)));
            const qint64 entry = blockStart + 12 + 5LL * index;
            if (entry + 5 > mbSize)
                throw damaged(
                    QStringLiteral("file is truncated inside the block at %1").arg(hex(blockStart)));
            unsigned char e[5];
            mb.read(entry, sizeof e, reinterpret_cast<char*>(e));
            const qint64 dataOffset = static_cast<qint64>(e[0]) * 16;
            const int chunks = e[1];
            const int lastChunk = e[4];
            // Data offset and length come in 16-byte units: e.g. 3 chunks with a last chunk of 5
            // give 37 bytes, which must equal the table's length.
            const qint64 stored = chunks > 0 ? (chunks - 1) * 16LL + lastChunk : 0;
            if (chunks == 0 || dataOffset == 0 || lastChunk < 1 || lastChunk > 16 || stored != length)
                throw damaged(
                    QStringLiteral(
                        "blob entry %1 in the block at %2 does not match the table's pointer (length %3)")
                        .arg(index)
                        .arg(hex(blockStart))
                        .arg(length));
            // Entries in a type 3 block point into its first 4096 bytes only.
            value = readInBlock(dataOffset, stored, 4096);
        } else {
            throw damaged(QStringLiteral("unknown block type %1 at %2 (expected a blob block)")
                              .arg(blockType)
                              .arg(hex(blockStart)));
        }
    }
    // Graphic values begin with an 8-byte prefix that is dropped; a shorter value is reported as
    // damaged.
    if (f.type == type::Graphic) {
        if (value.size() < 8)
            throw Error(
                d.name,
                where() +
                    QStringLiteral("graphic value of %1 bytes is shorter than its prefix").arg(value.size()));
        value.remove(0, 8);
    }
    return value;
}

} // namespace paradox
