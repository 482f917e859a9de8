// Reading query results: one cursor loop for typed rows (select) and rows as bytes (query).
#include "FbAttachment.h"
#include "FbInterfaces.h"

#include <cstring>
#include <utility>

using namespace Firebird;

namespace fb {

using detail::kDialect;
using detail::kJulianDayOfDateZero;
using detail::kQueryTextLength;
using detail::kSegment;
using detail::Ref;

namespace {

// The four forms a result column is read in: length-prefixed text, a double, an engine timestamp,
// or a blob id whose content is then read separately.
enum class Fetch { Text, Double, Timestamp, Blob };

// How a result column is fetched: typed, each type as Value says; else every column but a blob as text.
Fetch fetchKind(unsigned sqlType, bool typed) {
    // The low bit of a Firebird SQL type marks the column nullable, so it is masked off before
    // matching; for example SQL_VARYING + 1 still matches the SQL_VARYING case.
    switch (sqlType & ~1u) {
    case SQL_BLOB:
        return Fetch::Blob;
    case SQL_TEXT:
    case SQL_VARYING:
        return Fetch::Text;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
        return typed ? Fetch::Timestamp : Fetch::Text;
    default: // SMALLINT, INTEGER, BIGINT, FLOAT, DOUBLE, NUMERIC
        return typed ? Fetch::Double : Fetch::Text;
    }
}

// A blob's whole content, read in segments.
QByteArray readBlob(Status& st, IAttachment* att, ITransaction* tra, ISC_QUAD id,
                    std::vector<char>& segment) {
    // Opened with no blob parameter buffer; if a check below throws, Ref releases the handle on
    // the way out.
    Ref<IBlob> blob{att->openBlob(&st, tra, &id, 0, nullptr)};
    st.check();
    // The caller's buffer is resized and kept, so several blobs in one row, and in later rows,
    // reuse one allocation.
    segment.resize(kSegment);
    QByteArray content;
    // RESULT_OK returns a whole segment and RESULT_SEGMENT the part of one that filled the buffer;
    // both carry data to append. Any other result, end of data or a failure, leaves the loop, and
    // the check after it throws only for a failure.
    for (;;) {
        unsigned got = 0;
        const int rc = blob.p->getSegment(&st, kSegment, segment.data(), &got);
        if (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_SEGMENT)
            break;
        content.append(segment.data(), got);
    }
    st.check();
    blob.p->close(&st); // releases on success
    st.check();
    // Once close has released the interface, the pointer is handed over so Ref's destructor does
    // not release it a second time.
    blob.take();
    return content;
}

} // namespace

// Read-only, read committed with record versions and no wait. With no attachment it throws before
// calling the library.
Transaction Attachment::startReadOnlyTransaction() {
    if (!att_)
        throw Error("not attached", {}, {}, Error::Kind::Other);
    Status st(*client_);
    const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                        isc_tpb_nowait};
    ITransaction* tra = att_->startTransaction(&st, sizeof tpb, reinterpret_cast<const unsigned char*>(tpb));
    st.check();
    return Transaction(*this, tra);
}

// Shared by select and query. It prepares the statement, rewrites the output metadata so each
// column arrives in the form fetchKind picks, then walks the cursor and calls onRow for each row.
// The row vector is reused from row to row, so onRow must copy whatever it keeps. Everything runs
// in the caller's transaction.
void Attachment::fetch(Transaction& tra, const QString& sql, const std::vector<Param>& params, bool typed,
                       const std::function<void(const std::vector<Value>&)>& onRow) {
    Status st(*client_);
    // The SQL text goes to the engine in Windows-1252, the connection's character set.
    const QByteArray text = toWin1252(sql);
    Ref<IStatement> stmt{att_->prepare(&st, tra.raw(), static_cast<unsigned>(text.size()), text.constData(),
                                       kDialect, IStatement::PREPARE_PREFETCH_METADATA)};
    st.check();
    Ref<IMessageMetadata> in;
    std::vector<unsigned char> inBuffer;
    // Parameters need both a message layout and a filled buffer; with none, a null layout and a
    // null buffer go to openCursor.
    if (!params.empty()) {
        in.p = buildInputMetadata(st, *client_, params);
        fillInputBuffer(st, att_, tra.raw(), in.p, params, inBuffer);
    }
    Ref<IMessageMetadata> described{stmt.p->getOutputMetadata(&st)};
    st.check();
    const unsigned count = described.p->getCount(&st);
    // The builder starts from the described layout, so only columns changed below differ; blob
    // columns keep their described type and arrive as blob ids.
    Ref<IMetadataBuilder> b{described.p->getBuilder(&st)};
    st.check();
    std::vector<Fetch> kinds(count);
    for (unsigned i = 0; i < count; ++i) {
        kinds[i] = fetchKind(described.p->getType(&st, i), typed);
        switch (kinds[i]) {
        case Fetch::Text:
            // Each rewritten type adds 1 so the message keeps a null flag for the column; the NULL
            // test in the fetch loop reads that flag.
            b.p->setType(&st, i, SQL_VARYING + 1);
            b.p->setLength(&st, i, kQueryTextLength);
            // The text of a NONE or WIN1252 column comes as stored; the engine hands a Unicode column's
            // over in the connection's character set all the same.
            b.p->setCharSet(&st, i, charset::None);
            break;
        case Fetch::Double:
            b.p->setType(&st, i, SQL_DOUBLE + 1);
            b.p->setLength(&st, i, sizeof(double));
            // With scale 0 the engine hands a scaled NUMERIC over as its actual value in the
            // double.
            b.p->setScale(&st, i, 0);
            break;
        case Fetch::Timestamp:
            b.p->setType(&st, i, SQL_TIMESTAMP + 1);
            b.p->setLength(&st, i, sizeof(ISC_TIMESTAMP));
            break;
        case Fetch::Blob:
            break;
        }
        st.check();
    }
    Ref<IMessageMetadata> out{b.p->getMetadata(&st)};
    st.check();
    // Offsets come from the rebuilt layout, not the described one, because changed types and
    // lengths move every later column.
    std::vector<unsigned> offsets(count), nullOffsets(count);
    for (unsigned i = 0; i < count; ++i) {
        offsets[i] = out.p->getOffset(&st, i);
        nullOffsets[i] = out.p->getNullOffset(&st, i);
    }
    st.check();
    // A single buffer of the message length holds one row, and each fetchNext overwrites it.
    std::vector<unsigned char> buf(out.p->getMessageLength(&st));
    st.check();
    Ref<IResultSet> rs{stmt.p->openCursor(&st, tra.raw(), in.p, in.p ? inBuffer.data() : nullptr, out.p, 0)};
    st.check();
    std::vector<Value> row(count);
    std::vector<char> segment;
    // The loop ends on end of data or on a failure; the check after it tells the two apart.
    while (rs.p->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
        for (unsigned i = 0; i < count; ++i) {
            Value& v = row[i];
            // Reset first, so that a NULL column does not keep the previous row's value.
            v = Value{};
            short nullFlag = 0;
            std::memcpy(&nullFlag, buf.data() + nullOffsets[i], sizeof nullFlag);
            if (nullFlag)
                continue;
            const unsigned char* data = buf.data() + offsets[i];
            switch (kinds[i]) {
            case Fetch::Text: {
                unsigned short n = 0;
                // A VARYING field is a 2-byte length followed by that many bytes; for 'abc' that
                // is 3 and then the three bytes, copied out without conversion.
                std::memcpy(&n, data, sizeof n);
                v.type = Value::Type::Bytes;
                v.bytes = QByteArray(reinterpret_cast<const char*>(data) + sizeof n, n);
                break;
            }
            case Fetch::Double:
                v.type = Value::Type::Double;
                std::memcpy(&v.number, data, sizeof(double));
                break;
            case Fetch::Timestamp: {
                ISC_TIMESTAMP ts{};
                std::memcpy(&ts, data, sizeof ts);
                v.type = Value::Type::Timestamp;
                // Engine dates count days from its day zero, so date 0 becomes Julian day 2400001,
                // which is 1858-11-17.
                v.date = QDate::fromJulianDay(qint64(ts.timestamp_date) + kJulianDayOfDateZero);
                // Engine time is in ten-thousandths of a second, so dividing by 10 gives
                // milliseconds; 12:00:00 is 432000000, which becomes 43200000.
                v.msecsOfDay = int(ts.timestamp_time / 10);
                break;
            }
            case Fetch::Blob: {
                ISC_QUAD id{};
                std::memcpy(&id, data, sizeof id);
                v.type = Value::Type::Bytes;
                // The blob is read inside the fetch loop, using the same status and transaction as
                // the cursor.
                v.bytes = readBlob(st, att_, tra.raw(), id, segment);
                break;
            }
            }
        }
        onRow(row);
    }
    st.check();
    rs.p->close(&st);
    st.check();
    // close released the result set on success, so take() keeps Ref from releasing it again.
    rs.take();
}

void Attachment::select(Transaction& tra, const QString& sql,
                        const std::function<void(const std::vector<Value>&)>& onRow) {
    // Typed read with no parameters: numbers as doubles, dates as timestamps, text and blobs as
    // bytes.
    fetch(tra, sql, {}, true, onRow);
}

// Untyped read: each non-NULL column comes back as bytes (numbers and dates as the engine's text,
// blobs as their content) and NULL as nullopt. All rows are gathered in a transaction started here
// and committed once the cursor is done.
Rows Attachment::query(const QString& sql, const std::vector<Param>& params) {
    Transaction tra = startTransaction();
    Rows rows;
    fetch(tra, sql, params, false, [&rows](const std::vector<Value>& row) {
        std::vector<std::optional<QByteArray>> r;
        r.reserve(row.size());
        for (const Value& v : row)
            r.push_back(v.type == Value::Type::Null ? std::nullopt : std::optional<QByteArray>(v.bytes));
        rows.push_back(std::move(r));
    });
    tra.commit();
    return rows;
}

} // namespace fb
