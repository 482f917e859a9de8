#pragma once

#include "FbClient.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fb {

// One input parameter of a statement. Text is already in Windows-1252 and is sent as VARCHAR(length)
// in that character set; a blob is sent as a binary blob written in segments.
struct Param {
    enum class Type { Null, Text, Double, Timestamp, Blob };
    Type type = Type::Null;
    QByteArray bytes;    // Text (Windows-1252) or Blob content
    unsigned length = 0; // Text: the declared VARCHAR length (at least bytes.size())
    double number = 0;   // Double
    QDate date;          // Timestamp
    int msecsOfDay = 0;  // Timestamp

    static Param null() { return {}; }
    static Param text(QByteArray win1252, unsigned length);
    static Param dbl(double d);
    static Param timestamp(QDate d, int msecs);
    static Param blob(QByteArray content);
};

// The column types of the system tables (RDB$FIELDS.RDB$FIELD_TYPE).
namespace fieldType {
constexpr int SmallInt = 7;
constexpr int Integer = 8;
constexpr int Float = 10;
constexpr int Date = 12;
constexpr int Time = 13;
constexpr int Char = 14;
constexpr int BigInt = 16;
constexpr int Boolean = 23;
constexpr int Double = 27;
constexpr int Timestamp = 35;
constexpr int Varchar = 37;
constexpr int Blob = 261;
} // namespace fieldType

// The character sets this program tells apart (RDB$CHARACTER_SETS.RDB$CHARACTER_SET_ID).
namespace charset {
constexpr int None = 0;
constexpr int Octets = 1;
constexpr int UnicodeFss = 3;
constexpr int Utf8 = 4;
constexpr int Win1252 = 53;
} // namespace charset

// A database column as the system tables describe it.
struct ColumnInfo {
    QString name;
    int fieldType = 0; // a fieldType code
    int subType = 0;
    int charLength = 0; // characters of a CHAR/VARCHAR column (0 for others)
    int charsetId = 0;  // a charset id
    bool nullable = true;
    int scale = 0;     // RDB$FIELD_SCALE: negative digits after the point of a NUMERIC/DECIMAL
    int precision = 0; // RDB$FIELD_PRECISION of a NUMERIC/DECIMAL

    // The type as it would be declared, e.g. "VARCHAR(10)", "NUMERIC(15,2)", "BLOB SUB_TYPE 1".
    QString sqlType() const;

    bool isFixedText() const { return fieldType == fieldType::Char; }
    bool isText() const { return fieldType == fieldType::Char || fieldType == fieldType::Varchar; }
    bool isBlob() const { return fieldType == fieldType::Blob; }
    // Text held as UTF-8 (else as single bytes: Windows-1252, or NONE, taken for it).
    bool isUtf8Text() const { return charsetId == charset::Utf8 || charsetId == charset::UnicodeFss; }
};

struct ConnectParams {
    QString userName;                // empty: none sent
    std::optional<QString> password; // nullopt: none sent
    QString characterSet = QStringLiteral("WIN1252");
    std::optional<int> connectTimeout; // seconds to wait for a server to answer, 0 for no limit;
                                       // nullopt: the client's own setting
    QString processName;               // the attachment's name in MON$ATTACHMENTS; empty: the client's own
};

class Attachment;

// A transaction of the attachment (write, read committed, record versions, no wait). One not committed
// or rolled back is rolled back when it goes away.
class Transaction {
public:
    Transaction(Transaction&& o) noexcept : att_(o.att_), tra_(o.tra_) { o.tra_ = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    void commit();
    void rollback();
    bool active() const { return tra_ != nullptr; }
    Firebird::ITransaction* raw() const { return tra_; }

private:
    friend class Attachment;
    Transaction(Attachment& att, Firebird::ITransaction* tra) : att_(&att), tra_(tra) {}
    // Commits or rolls back; the transaction is over either way, and a failure is thrown.
    void end(bool commit);
    Attachment* att_;
    Firebird::ITransaction* tra_;
};

// Rows of a query, every value as bytes: text raw in its column's character set, numbers and dates as
// the server prints them, blobs as their whole content; nullopt for Null.
using Rows = std::vector<std::vector<std::optional<QByteArray>>>;

class PreparedStatement;

// One value of a row read by Attachment::select(): text in the connection's character set (a NONE or
// WIN1252 column's as stored; the engine converts a Unicode column's), a blob's whole content, every
// number as a double, every date or timestamp as a day and a time of day.
struct Value {
    enum class Type { Null, Bytes, Double, Timestamp };
    Type type = Type::Null;
    QByteArray bytes;
    double number = 0;
    QDate date;
    int msecsOfDay = 0;
};

// One attachment to a database. Statements are prepared once and kept until detach.
class Attachment {
public:
    // Attaches; throws Error.
    Attachment(std::shared_ptr<Client> client, const QString& database, const ConnectParams& params);
    // Creates the database (default character set WIN1252) and stays attached to it; throws Error.
    static std::unique_ptr<Attachment> create(std::shared_ptr<Client> client, const QString& database,
                                              const ConnectParams& params);
    ~Attachment(); // detaches quietly if still attached
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Frees the statements and detaches; throws Error, and is detached (handles released) either way.
    void detach();
    bool attached() const { return att_ != nullptr; }

    Transaction startTransaction();
    // A read-only transaction (read committed, record versions): for reading without writing anything.
    Transaction startReadOnlyTransaction();
    // Runs one statement with no result in a transaction of its own and commits it.
    void executeImmediate(const QString& sql);
    // Runs a statement in the given transaction.
    void execute(Transaction& tra, const QString& sql, const std::vector<Param>& params = {});
    // INSERT INTO table (names...) VALUES (?...) in the given transaction; the statement is prepared on the
    // first use of this table, column set and parameter types, and reused afterwards.
    void insert(Transaction& tra, const QString& table, const std::vector<QByteArray>& columns,
                const std::vector<Param>& values);
    // The same in two steps, for callers that know their statement again without comparing names: the
    // statement's number for these columns and parameter types (prepared on first use), valid until
    // detach; then a run of it with values of those types.
    int insertStatement(Transaction& tra, const QString& table, const std::vector<QByteArray>& columns,
                        const std::vector<Param>& types);
    void runInsert(Transaction& tra, int statement, const std::vector<Param>& values);
    // Different for every attachment this process makes: statement numbers belong to one of them.
    quint64 serial() const { return serial_; }
    // A query in the given transaction; each row, typed as Value says, is handed to the callback as it is
    // fetched (nothing is kept).
    void select(Transaction& tra, const QString& sql,
                const std::function<void(const std::vector<Value>&)>& row);
    // A query in a transaction of its own (for checks, tests and tools).
    Rows query(const QString& sql, const std::vector<Param>& params = {});
    // The columns of a table; empty when the table does not exist.
    std::vector<ColumnInfo> columns(const QString& table);

    Client& client() const { return *client_; }
    Firebird::IAttachment* raw() const { return att_; }
    int preparedCount() const { return static_cast<int>(cache_.size()); }

private:
    friend class Transaction;
    Attachment(std::shared_ptr<Client> client) : client_(std::move(client)) {}
    PreparedStatement* prepare(Transaction& tra, const QString& sql, const std::vector<Param>& types);
    // The one cursor loop of select() and query(): each row handed over as it is fetched, typed as Value
    // says, or (typed false) every column but a blob as text, numbers and dates as the server prints them.
    void fetch(Transaction& tra, const QString& sql, const std::vector<Param>& params, bool typed,
               const std::function<void(const std::vector<Value>&)>& row);
    void run(Transaction& tra, PreparedStatement* ps, const std::vector<Param>& params);

    // A statement of insert(), found again by its table, columns and parameter types without building its
    // text: insert() runs once per applied row. The statement itself is owned by cache_.
    struct InsertStatement {
        QString table;
        std::vector<QByteArray> columns;
        std::vector<std::pair<Param::Type, unsigned>> types;
        PreparedStatement* statement;
    };

    static quint64 nextSerial();

    std::shared_ptr<Client> client_;
    Firebird::IAttachment* att_ = nullptr;
    quint64 serial_ = nextSerial();
    QHash<QString, PreparedStatement*> cache_;
    std::vector<InsertStatement> inserts_;
};

// The raw parameter block of the transactions this program starts.
QByteArray transactionParameters();
// The input metadata for a list of parameter types (the caller releases it).
Firebird::IMessageMetadata* buildInputMetadata(Status& st, Client& client, const std::vector<Param>& types);
// Fills an input buffer for the metadata; blobs are created in the transaction.
void fillInputBuffer(Status& st, Firebird::IAttachment* att, Firebird::ITransaction* tra,
                     Firebird::IMessageMetadata* meta, const std::vector<Param>& values,
                     std::vector<unsigned char>& buf);

} // namespace fb
