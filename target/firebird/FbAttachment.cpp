/*
 * Talks to a Firebird database through its interface API: parameters, statements, transactions and
 * the connection itself. A Param carries one value together with the shape it is sent in.
 * buildInputMetadata turns a list of Params into message metadata, and fillInputBuffer lays their
 * values into the message, writing any blob inside the transaction first. An Attachment caches
 * prepared statements under their SQL text plus parameter shapes, and keeps a list of INSERTs
 * whose index runInsert takes; detach drops both. A Transaction that was neither committed nor
 * rolled back is rolled back when it is destroyed.
 */
#include "FbAttachment.h"
#include "FbInterfaces.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

using namespace Firebird;

namespace fb {

using detail::kDialect;
using detail::kJulianDayOfDateZero;
using detail::kSegment;
using detail::Owned;
using detail::Ref;

namespace {

// Statement text goes to the engine as the bytes toWin1252 makes of it, not as UTF-8.
QByteArray sqlText(const QString& sql) {
    return toWin1252(sql);
}

// Gives one "type:length," entry per parameter, so the same SQL with a differently sized text
// parameter becomes a separate cache entry with its own metadata.
QString paramKey(const std::vector<Param>& types) {
    QString k;
    for (const Param& p : types)
        k += QString::number(static_cast<int>(p.type)) + QLatin1Char(':') + QString::number(p.length) +
             QLatin1Char(',');
    return k;
}
} // namespace

Param Param::text(QByteArray win1252, unsigned length) {
    Param p;
    p.type = Type::Text;
    // The declared length is the largest of the requested length, the byte count and 1. For
    // example, text("ABC", 2) gets length 3 and text("", 0) gets length 1, so a VARYING parameter
    // is never declared with length zero.
    p.length = std::max<unsigned>({length, static_cast<unsigned>(win1252.size()), 1u});
    p.bytes = std::move(win1252);
    return p;
}
Param Param::dbl(double d) {
    Param p;
    p.type = Type::Double;
    p.number = d;
    return p;
}
Param Param::timestamp(QDate d, int msecs) {
    Param p;
    p.type = Type::Timestamp;
    p.date = d;
    p.msecsOfDay = msecs;
    return p;
}
Param Param::blob(QByteArray content) {
    Param p;
    p.type = Type::Blob;
    p.bytes = std::move(content);
    return p;
}

// Read-write and read committed with record versions. With nowait, a lock conflict fails at once
// instead of waiting for the other transaction.
QByteArray transactionParameters() {
    const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                        isc_tpb_nowait};
    return QByteArray(tpb, sizeof tpb);
}

// One metadata slot per Param, in order. The caller owns the returned metadata (PreparedStatement
// releases it), while the builder is released by Ref when it goes out of scope.
IMessageMetadata* buildInputMetadata(Status& st, Client& client, const std::vector<Param>& types) {
    Ref<IMetadataBuilder> b{client.master()->getMetadataBuilder(&st, static_cast<unsigned>(types.size()))};
    st.check();
    for (unsigned i = 0; i < types.size(); ++i) {
        const Param& p = types[i];
        switch (p.type) {
        case Param::Type::Text:
            // The "+ 1" makes the parameter nullable, which gives every slot a null indicator;
            // fillInputBuffer relies on that for every type.
            b.p->setType(&st, i, SQL_VARYING + 1);
            b.p->setLength(&st, i, p.length);
            b.p->setCharSet(&st, i, charset::Win1252);
            break;
        case Param::Type::Double:
            b.p->setType(&st, i, SQL_DOUBLE + 1);
            b.p->setLength(&st, i, sizeof(double));
            break;
        case Param::Type::Timestamp:
            b.p->setType(&st, i, SQL_TIMESTAMP + 1);
            b.p->setLength(&st, i, sizeof(ISC_TIMESTAMP));
            break;
        case Param::Type::Blob:
            b.p->setType(&st, i, SQL_BLOB + 1);
            b.p->setSubType(&st, i, 0);
            b.p->setLength(&st, i, sizeof(ISC_QUAD));
            break;
        case Param::Type::Null:
            // A null is declared as a one-byte CHAR: only its null indicator is ever set.
            b.p->setType(&st, i, SQL_TEXT + 1);
            b.p->setLength(&st, i, 1);
            break;
        }
        st.check();
    }
    IMessageMetadata* meta = b.p->getMetadata(&st);
    st.check();
    return meta;
}

// The buffer is resized to the message length and zeroed. Then each value gets its null indicator
// (-1 null, 0 otherwise) and its data at the offsets the metadata gives. The values must match the
// types the metadata was built from, one for one.
void fillInputBuffer(Status& st, IAttachment* att, ITransaction* tra, IMessageMetadata* meta,
                     const std::vector<Param>& values, std::vector<unsigned char>& buf) {
    const unsigned length = meta->getMessageLength(&st);
    st.check();
    buf.assign(length, 0);
    for (unsigned i = 0; i < values.size(); ++i) {
        const Param& p = values[i];
        const unsigned off = meta->getOffset(&st, i);
        const unsigned nullOff = meta->getNullOffset(&st, i);
        st.check();
        auto* data = buf.data() + off;
        const short notNull = 0, isNull = -1;
        std::memcpy(buf.data() + nullOff, p.type == Param::Type::Null ? &isNull : &notNull, sizeof(short));
        switch (p.type) {
        case Param::Type::Null:
            break;
        case Param::Type::Text: {
            // VARYING layout: a two-byte length followed by the bytes, never more than p.length of
            // them. For example, 5 bytes with length 3 send a prefix of 3 and the first 3 bytes.
            const auto n = static_cast<unsigned short>(std::min<qsizetype>(p.bytes.size(), p.length));
            std::memcpy(data, &n, sizeof n);
            std::memcpy(data + sizeof n, p.bytes.constData(), n);
            break;
        }
        case Param::Type::Double:
            std::memcpy(data, &p.number, sizeof(double));
            break;
        case Param::Type::Timestamp: {
            ISC_TIMESTAMP ts{};
            // Days since 1858-11-17 and ten-thousandths of a second: the engine's own encoding.
            ts.timestamp_date = static_cast<ISC_DATE>(p.date.toJulianDay() - kJulianDayOfDateZero);
            // Milliseconds times ten gives ten-thousandths of a second; noon, 43,200,000 ms,
            // becomes 432,000,000.
            ts.timestamp_time = static_cast<ISC_TIME>(p.msecsOfDay) * 10;
            std::memcpy(data, &ts, sizeof ts);
            break;
        }
        case Param::Type::Blob: {
            ISC_QUAD id{};
            // The blob is created and written in the same transaction as the statement that uses
            // it, in segments of at most kSegment bytes. Empty content writes no segment but still
            // sends the id of an empty blob.
            IBlob* blob = att->createBlob(&st, tra, &id, 0, nullptr);
            st.check();
            for (qsizetype pos = 0; pos < p.bytes.size(); pos += kSegment) {
                const auto n = static_cast<unsigned>(std::min<qsizetype>(kSegment, p.bytes.size() - pos));
                blob->putSegment(&st, n, p.bytes.constData() + pos);
                if (st.failed()) {
                    // The error is copied before cancel() reuses the status, so the segment
                    // failure is the one that is thrown.
                    Error e = st.error();
                    blob->cancel(&st); // releases on success
                    if (st.failed())
                        blob->release();
                    throw e;
                }
            }
            blob->close(&st); // releases on success
            if (st.failed()) {
                blob->release();
                st.check();
            }
            std::memcpy(data, &id, sizeof id);
            break;
        }
        }
    }
}

// A prepared statement with its input metadata and buffer.
class PreparedStatement {
public:
    // Owns both interfaces; Attachment's cache holds these objects and deletes them on detach,
    // while buf is reused on every execution.
    ~PreparedStatement() {
        if (in)
            in->release();
        if (stmt)
            stmt->release();
    }
    IStatement* stmt = nullptr;
    IMessageMetadata* in = nullptr;
    std::vector<unsigned char> buf;
};

// ---- Transaction -----------------------------------------------------------------------------------

Transaction::~Transaction() {
    // end() clears tra_, so a transaction that was already committed or rolled back does nothing
    // here.
    if (!tra_)
        return;
    Status st(att_->client());
    // An unfinished transaction is rolled back. rollback releases the interface on success, so
    // release is called only when it fails, and no error leaves the destructor.
    tra_->rollback(&st);
    if (st.failed())
        tra_->release();
}

void Transaction::commit() {
    end(true);
}

void Transaction::rollback() {
    end(false);
}

void Transaction::end(bool commit) {
    Status st(att_->client());
    if (commit) // either releases the interface on success
        tra_->commit(&st);
    else
        tra_->rollback(&st);
    // tra_ is cleared before any throw, so a failed commit still counts as ended and the
    // destructor will not try again.
    ITransaction* tra = std::exchange(tra_, nullptr);
    if (st.failed()) {
        Error e = att_->client().error(st.get());
        tra->release();
        throw e;
    }
}

// ---- Attachment ------------------------------------------------------------------------------------

namespace {
// All tags are added first and the status is checked once, after the last insert.
QByteArray buildDpb(Status& st, Client& client, const ConnectParams& params, bool forCreate) {
    Owned<IXpbBuilder> dpb{client.util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0)};
    st.check();
    // The path, user name and password are UTF-8: without this flag a Windows client takes them for ANSI text
    // and converts them again (the POSIX client takes them as they are either way).
    dpb.p->insertTag(&st, isc_dpb_utf8_filename);
    if (!params.userName.isEmpty())
        dpb.p->insertString(&st, isc_dpb_user_name, params.userName.toUtf8().constData());
    if (params.password)
        dpb.p->insertString(&st, isc_dpb_password, params.password->toUtf8().constData());
    // The connection character set, sent by its Latin-1 name.
    dpb.p->insertString(&st, isc_dpb_lc_ctype, params.characterSet.toLatin1().constData());
    // 0 is no limit: nothing is sent (the client takes a 0 literally and gives up at once).
    if (params.connectTimeout && *params.connectTimeout > 0)
        dpb.p->insertInt(&st, isc_dpb_connect_timeout, *params.connectTimeout);
    if (!params.processName.isEmpty())
        dpb.p->insertString(&st, isc_dpb_process_name, params.processName.toUtf8().constData());
    // Only a new database gets WIN1252 as its default character set and the dialect kDialect.
    if (forCreate) {
        dpb.p->insertString(&st, isc_dpb_set_db_charset, "WIN1252");
        dpb.p->insertInt(&st, isc_dpb_sql_dialect, kDialect);
    }
    st.check();
    const unsigned n = dpb.p->getBufferLength(&st);
    const unsigned char* data = dpb.p->getBuffer(&st);
    st.check();
    return QByteArray(reinterpret_cast<const char*>(data), n);
}
} // namespace

// On failure att_ is left null and the failure is thrown, so no half-made attachment is kept.
Attachment::Attachment(std::shared_ptr<Client> client, const QString& database, const ConnectParams& params)
    : client_(std::move(client)) {
    Status st(*client_);
    const QByteArray dpb = buildDpb(st, *client_, params, false);
    att_ = client_->provider()->attachDatabase(&st, database.toUtf8().constData(),
                                               static_cast<unsigned>(dpb.size()),
                                               reinterpret_cast<const unsigned char*>(dpb.constData()));
    if (st.failed()) {
        att_ = nullptr;
        st.check();
    }
}

// Builds through the client-only constructor so that a failed create throws while the unique_ptr
// deletes the object, whose null att_ makes its destructor return at once.
std::unique_ptr<Attachment> Attachment::create(std::shared_ptr<Client> client, const QString& database,
                                               const ConnectParams& params) {
    std::unique_ptr<Attachment> a(new Attachment(std::move(client)));
    Status st(*a->client_);
    const QByteArray dpb = buildDpb(st, *a->client_, params, true);
    a->att_ = a->client_->provider()->createDatabase(&st, database.toUtf8().constData(),
                                                     static_cast<unsigned>(dpb.size()),
                                                     reinterpret_cast<const unsigned char*>(dpb.constData()));
    if (st.failed()) {
        a->att_ = nullptr;
        st.check();
    }
    return a;
}

Attachment::~Attachment() {
    if (!att_)
        return;
    // Destruction never throws: a failed detach has already released the interface.
    try {
        detach();
    } catch (const Error&) {
        // already released by detach(); nothing more to do on the way out
    }
}

void Attachment::detach() {
    if (!att_)
        return;
    // inserts_ holds pointers into cache_, so it is emptied before those statements are deleted.
    // Nothing prepared on this connection outlives it.
    inserts_.clear();
    qDeleteAll(cache_);
    cache_.clear();
    Status st(*client_);
    att_->detach(&st); // releases on success
    // Whether or not detach succeeds, the interface is released and att_ is null afterwards, so
    // the object ends detached either way.
    if (st.failed()) {
        Error e = client_->error(st.get());
        att_->release();
        att_ = nullptr;
        throw e;
    }
    att_ = nullptr;
}

Transaction Attachment::startTransaction() {
    if (!att_)
        throw Error("not attached", {}, {}, Error::Kind::Other);
    Status st(*client_);
    const QByteArray tpb = transactionParameters();
    ITransaction* tra = att_->startTransaction(&st, static_cast<unsigned>(tpb.size()),
                                               reinterpret_cast<const unsigned char*>(tpb.constData()));
    st.check();
    // Every transaction uses the parameters from transactionParameters().
    return Transaction(*this, tra);
}

// Runs in a transaction of its own and commits it. If execute throws, the Transaction's destructor
// rolls it back.
void Attachment::executeImmediate(const QString& sql) {
    Transaction tra = startTransaction();
    execute(tra, sql);
    tra.commit();
}

// A cache hit returns a statement prepared earlier, even under another transaction, because the
// key covers only the SQL and the parameter shapes. Statements without parameters have no input
// metadata.
PreparedStatement* Attachment::prepare(Transaction& tra, const QString& sql,
                                       const std::vector<Param>& types) {
    const QString key = sql + QLatin1Char('|') + paramKey(types);
    if (PreparedStatement* ps = cache_.value(key))
        return ps;
    Status st(*client_);
    auto ps = std::make_unique<PreparedStatement>();
    const QByteArray text = sqlText(sql);
    ps->stmt =
        att_->prepare(&st, tra.raw(), static_cast<unsigned>(text.size()), text.constData(), kDialect, 0);
    st.check();
    // If building the metadata throws, the unique_ptr frees the statement that was just prepared.
    if (!types.empty())
        ps->in = buildInputMetadata(st, *client_, types);
    return cache_[key] = ps.release();
}

void Attachment::execute(Transaction& tra, const QString& sql, const std::vector<Param>& params) {
    run(tra, prepare(tra, sql, params), params);
}

void Attachment::run(Transaction& tra, PreparedStatement* ps, const std::vector<Param>& params) {
    Status st(*client_);
    // The buffer is filled, and any blobs are written, only when the statement takes parameters;
    // the statement produces no output message.
    if (ps->in)
        fillInputBuffer(st, att_, tra.raw(), ps->in, params, ps->buf);
    ps->stmt->execute(&st, tra.raw(), ps->in, ps->in ? ps->buf.data() : nullptr, nullptr, nullptr);
    st.check();
}

// One counter shared by every attachment in the process; the first value is 1, so 0 is never
// returned.
quint64 Attachment::nextSerial() {
    static std::atomic<quint64> serial{0};
    return ++serial;
}

void Attachment::insert(Transaction& tra, const QString& table, const std::vector<QByteArray>& columns,
                        const std::vector<Param>& values) {
    runInsert(tra, insertStatement(tra, table, columns, values), values);
}

// Returns the index of an INSERT already found for this table, the same column names in the same
// order, and parameters of the same type and length; otherwise it builds and prepares one. For
// example, CLIENTES with CODIGO,NOME gives "INSERT INTO CLIENTES (CODIGO,NOME) VALUES (?,?)". The
// indexes stay valid until detach.
int Attachment::insertStatement(Transaction& tra, const QString& table,
                                const std::vector<QByteArray>& columns, const std::vector<Param>& types) {
    const auto sameTypes = [&types](const InsertStatement& s) {
        if (s.types.size() != types.size())
            return false;
        for (std::size_t i = 0; i < types.size(); ++i)
            if (s.types[i].first != types[i].type || s.types[i].second != types[i].length)
                return false;
        return true;
    };
    for (std::size_t i = 0; i < inserts_.size(); ++i)
        if (inserts_[i].table == table && inserts_[i].columns == columns && sameTypes(inserts_[i]))
            return static_cast<int>(i);

    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (");
    QString marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) {
            sql += QLatin1Char(',');
            marks += QLatin1Char(',');
        }
        // Column names are written unquoted, from their Latin-1 bytes.
        sql += QString::fromLatin1(columns[i]);
        marks += QLatin1Char('?');
    }
    sql += QStringLiteral(") VALUES (") + marks + QLatin1Char(')');
    PreparedStatement* ps = prepare(tra, sql, types);
    InsertStatement s{table, columns, {}, ps};
    for (const Param& p : types)
        s.types.emplace_back(p.type, p.length);
    inserts_.push_back(std::move(s));
    return static_cast<int>(inserts_.size() - 1);
}

void Attachment::runInsert(Transaction& tra, int statement, const std::vector<Param>& values) {
    // An index that was not returned by insertStatement on this attachment, or that predates a
    // detach, throws instead of running.
    if (statement < 0 || std::size_t(statement) >= inserts_.size())
        throw Error("no such prepared INSERT", {}, {}, Error::Kind::Other);
    run(tra, inserts_[std::size_t(statement)].statement, values);
}

QString ColumnInfo::sqlType() const {
    // An exact number of an integer type with a subtype (or a scale) was declared NUMERIC or DECIMAL.
    namespace type = fb::fieldType;
    const bool exact = fieldType == type::SmallInt || fieldType == type::Integer || fieldType == type::BigInt;
    // A scale is stored negative, hence -scale. For example, Integer with subtype 1, precision 9
    // and scale -2 gives "NUMERIC(9,2)", while subtype 2 gives DECIMAL.
    if (exact && (subType == 1 || subType == 2 || scale != 0)) {
        const QString kind = subType == 2 ? QStringLiteral("DECIMAL") : QStringLiteral("NUMERIC");
        return QStringLiteral("%1(%2,%3)").arg(kind).arg(precision).arg(-scale);
    }
    switch (fieldType) {
    case type::SmallInt:
        return QStringLiteral("SMALLINT");
    case type::Integer:
        return QStringLiteral("INTEGER");
    case type::BigInt:
        return QStringLiteral("BIGINT");
    case type::Float:
        return QStringLiteral("FLOAT");
    case type::Double:
        return QStringLiteral("DOUBLE PRECISION");
    case type::Date:
        return QStringLiteral("DATE");
    case type::Time:
        return QStringLiteral("TIME");
    case type::Timestamp:
        return QStringLiteral("TIMESTAMP");
    case type::Boolean:
        return QStringLiteral("BOOLEAN");
    case type::Char:
        return QStringLiteral("CHAR(%1)").arg(charLength);
    case type::Varchar:
        return QStringLiteral("VARCHAR(%1)").arg(charLength);
    case type::Blob:
        return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    // An unknown type is reported by its number rather than rejected.
    default:
        return QStringLiteral("of field type %1").arg(fieldType);
    }
}

std::vector<ColumnInfo> Attachment::columns(const QString& table) {
    // Columns come back in their declared position order with their names trimmed. The table name
    // must match the stored name exactly, and a table that does not exist gives an empty vector.
    const Rows rows =
        query(QStringLiteral(
                  "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, COALESCE(f.RDB$FIELD_SUB_TYPE, 0),"
                  " COALESCE(f.RDB$CHARACTER_LENGTH, 0), COALESCE(f.RDB$CHARACTER_SET_ID, 0),"
                  " COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0),"
                  " COALESCE(f.RDB$FIELD_SCALE, 0), COALESCE(f.RDB$FIELD_PRECISION, 0)"
                  " FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"
                  " WHERE rf.RDB$RELATION_NAME = ? ORDER BY rf.RDB$FIELD_POSITION"),
              {Param::text(toWin1252(table), 63)});
    std::vector<ColumnInfo> cols;
    for (const auto& r : rows) {
        ColumnInfo c;
        c.name = fromWin1252(r[0].value_or(QByteArray()));
        // Each column arrives as text and is parsed; a missing value counts as 0.
        c.fieldType = r[1].value_or("0").trimmed().toInt();
        c.subType = r[2].value_or("0").trimmed().toInt();
        c.charLength = r[3].value_or("0").trimmed().toInt();
        c.charsetId = r[4].value_or("0").trimmed().toInt();
        // A null flag on the column, or else on its domain, makes it required; with neither flag
        // (0) the column is nullable.
        c.nullable = r[5].value_or("0").trimmed().toInt() == 0;
        c.scale = r[6].value_or("0").trimmed().toInt();
        c.precision = r[7].value_or("0").trimmed().toInt();
        cols.push_back(c);
    }
    return cols;
}

} // namespace fb
