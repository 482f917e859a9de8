#pragma once
// Read-only access to Paradox tables (.DB with its .MB and index files).
//
//   paradox::Table t = paradox::Table::open("/data/Cobranca.DB", {.defaultCodePage = 850});
//   int emissao = t.fieldIndex(u"emissao");               // case-insensitive, -1 when absent
//   for (int row = 0; row < t.recordCount(); ++row) {     // chain order = key order for keyed tables
//       paradox::Record r = t.record(row);
//       if (!r.isBlank(emissao)) use(r.date(emissao));
//   }
//
// open() checks the header and walks the whole block chain (the six bytes that start each block) before it
// returns, so a table that opened has a trustworthy record list. Records are then read block by block as they
// are asked for, through a small cache of recent blocks, so memory does not grow with the table; field values
// are decoded only when asked for. The .DB (and the .MB, when the table has blob fields) stay open read-only
// until the Table is destroyed; blob pointers are checked when a blob is read. Nothing is ever written: no
// lock file, no temporary file, so read-only files and folders work. A Table and its Records belong to one
// thread at a time (reading fills the cache).
//
// Every fault is a paradox::Error (a std::runtime_error) whose what() is UTF-8 text naming the file and the
// problem, e.g. "Cobranca.DB: block chain loops at block 7".

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace paradox {

class Error : public std::runtime_error {
public:
    Error(const QString& file, const QString& problem);
    const QString& file() const { return file_; }
    const QString& problem() const { return problem_; }

private:
    QString file_;
    QString problem_;
};

// A password-protected table: we refuse these rather than decrypt them.
class EncryptedTableError : public Error {
public:
    using Error::Error;
};

// Field type letters, as Paradox writes them in its field list.
namespace type {
inline constexpr char Alpha = 'A';
inline constexpr char Date = 'D';
inline constexpr char Short = 'S';
inline constexpr char Long = 'I';
inline constexpr char Money = '$';
inline constexpr char Number = 'N';
inline constexpr char Logical = 'L';
inline constexpr char Memo = 'M';
inline constexpr char Binary = 'B';
inline constexpr char FormattedMemo = 'F';
inline constexpr char Ole = 'O';
inline constexpr char Graphic = 'G';
inline constexpr char Time = 'T';
inline constexpr char Timestamp = '@';
inline constexpr char AutoInc = '+';
inline constexpr char Bcd = '#';
inline constexpr char Bytes = 'Y';
} // namespace type

struct Field {
    QString name;   // decoded with the table's effective code page
    char type = 0;  // one of paradox::type
    int size = 0;   // bytes in the record ('#' is always 17)
    int offset = 0; // from the start of the record
    int scale = 0;  // '#': number of decimals (the header's size byte); 0 for other types

    bool isBlob() const;    // M F B O G
    bool isNumeric() const; // S I + N $ # (number() works on these)
    bool isText() const { return type == type::Alpha; }
};

// A secondary index found beside the table. Paradox keeps one per file pair: .Xnn/.Ynn for a single field
// (nn = field number), .XGn/.YGn for a composite ("group") index.
struct SecondaryIndex {
    QString path; // the .Xnn/.XGn file (or the .Ynn/.YGn when no X file exists)
    bool composite = false;
    QStringList fields; // indexed fields in index order, as named in the table; empty when unknown
    QString problem;    // non-empty when the index file could not be read (the table itself is still usable)
};

struct OpenOptions {
    int codePageOverride = 0; // non-zero: decode text with this code page, whatever the header says
    int defaultCodePage = 0;  // code page of tables whose header names none (old versions); 0 means 437
    // Memory for the most recently read blocks; 0 means 1 MB. At least four blocks are kept, whatever it
    // says.
    qint64 blockCacheBytes = 0;
};

// Text decoding for the code pages Paradox tables use. Single-byte pages (437, 850, 852, 860, 863, 865, 866,
// 1250-1254, 1257, ...) are built in; others are tried through Qt's converters.
bool isCodePageSupported(int codePage);
// Throws std::invalid_argument for an unsupported code page.
QString decodeText(int codePage, QByteArrayView bytes);

class Table;

// One record: a view of its bytes, sharing the block they were read in. Cheap to copy; valid while the Table
// lives.
// Accessors take the field index (Table::fieldIndex). Calling an accessor of the wrong type throws Error; a
// blank value gives the stated default, so test isBlank() first where blank matters.
class Record {
public:
    bool isBlank(int field) const;        // all bytes zero (blob: length 0; '#': no digits)
    QString text(int field) const;        // A: bytes up to the first zero byte, decoded; blank -> ""
    QByteArray rawText(int field) const;  // A: the same bytes, undecoded
    qint64 integer(int field) const;      // S I +; blank -> 0
    double number(int field) const;       // N $ S I + '#' (BCD through its decimal text); blank -> 0
    QDate date(int field) const;          // D, and the date part of @; blank -> invalid QDate
    qint64 dayNumber(int field) const;    // D: raw day number (1 = 0001-01-01), may be <= 0; blank -> 0
    int timeMs(int field) const;          // T: milliseconds since midnight; blank -> 0
    double timestampMs(int field) const;  // @: day number * 86 400 000 + ms; blank -> 0
    QDateTime timestamp(int field) const; // @ as a UTC date-time; blank -> invalid QDateTime
    bool logical(int field) const;        // L; blank -> false
    QString bcd(int field) const;         // '#': "-123.45" (exactly scale decimals); blank -> ""
    QByteArray bytes(int field) const;    // any field: its raw bytes in the record (Y: the value)
    QByteArray blob(int field) const;     // M F B O G: the value's bytes (G: without its 8-byte prefix);
                                          // blank -> empty. Throws Error for a bad pointer or missing .MB

    int row() const { return row_; }

private:
    friend class Table;
    Record(const Table* table, QByteArray block, const unsigned char* data, int row)
        : table_(table), block_(std::move(block)), data_(data), row_(row) {}
    const Table* table_ = nullptr;
    QByteArray block_; // keeps data_ alive when the Table's cache moves on
    const unsigned char* data_ = nullptr;
    int row_ = 0;
};

class Table {
public:
    // Opens path read-only. Companion files (.MB, .PX, .Xnn, ...) are found beside it without regard to case;
    // the table or a companion that is not a regular file (a FIFO, a device, a folder) fails the open.
    static Table open(const QString& path, const OpenOptions& options = {});
    // The same checks on bytes already in memory. name is used in messages; mb may be empty with hasMb false
    // (blob values that need it then fail when read).
    static Table fromBytes(QByteArray db, QByteArray mb, bool hasMb, const QString& name,
                           const OpenOptions& options = {});

    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    ~Table();

    QString path() const;     // as given to open()
    QString fileName() const; // base name, e.g. "Cobranca.DB"

    int versionId() const;          // header byte 0x39
    QString versionText() const;    // "3.0", "3.5", "4", "5", "7"
    int headerCodePage() const;     // 0 when the header has none
    int codePage() const;           // effective: override, else header, else default, else 437
    QString languageDriver() const; // "" when none
    int recordSize() const;
    int blockSize() const; // bytes
    bool isKeyed() const { return keyFieldCount() > 0; }
    int keyFieldCount() const;        // the key is always the first N fields
    qint64 headerRecordCount() const; // as the header says

    int recordCount() const;      // records read along the chain (equal to the header's)
    Record record(int row) const; // 0 <= row < recordCount(), in chain order

    const std::vector<Field>& fields() const;
    int fieldCount() const { return static_cast<int>(fields().size()); }
    const Field& field(int index) const { return fields().at(static_cast<size_t>(index)); }
    int fieldIndex(QStringView name) const; // case-insensitive; -1 when absent

    const std::vector<SecondaryIndex>& secondaryIndexes() const;
    bool hasBlobFile() const;

    QString decode(QByteArrayView bytes) const; // text in the table's effective code page

    struct Data; // the reader's internals (ParadoxTable.cpp)

private:
    friend class Record;
    explicit Table(std::unique_ptr<Data> d);
    std::unique_ptr<Data> d;
};

} // namespace paradox
