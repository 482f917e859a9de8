// Typed reading of query results, streamed row by row.
#include "FbAttachment.h"
#include "FbInterfaces.h"

#include <cstring>
#include <utility>

using namespace Firebird;

namespace fb {

using detail::kQueryTextLength;
using detail::kSegment;
using detail::Ref;

namespace {

// Every column is read typed, as text, a double, a timestamp or a blob id.
enum class Fetch { Text, Double, Timestamp, Blob };

Fetch fetchKind(unsigned sqlType) {
    // Masking the low bit drops the nullable marker, so SQL_TEXT + 1 still counts as text.
    switch (sqlType & ~1u) {
    case SQL_BLOB:
        return Fetch::Blob;
    case SQL_TEXT:
    case SQL_VARYING:
        return Fetch::Text;
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
        return Fetch::Timestamp;
    default:
        return Fetch::Double; // SMALLINT, INTEGER, BIGINT, FLOAT, DOUBLE, NUMERIC
    }
}

} // namespace

// Starts a read-only, read-committed, no-wait transaction on the current attachment; with no
// attachment it throws Error without calling the library.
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

// Prepares the statement with no parameters and rewrites each column's output type to the form
// fetchKind picks. It then fetches rows into one buffer and calls onRow with a reused row vector,
// so onRow must copy whatever it keeps.
void Attachment::select(Transaction& tra, const QString& sql,
                        const std::function<void(const std::vector<Value>&)>& onRow) {
    Status st(*client_);
    const QByteArray text = toWin1252(sql);
    Ref<IStatement> stmt{att_->prepare(&st, tra.raw(), static_cast<unsigned>(text.size()), text.constData(),
                                       3, IStatement::PREPARE_PREFETCH_METADATA)};
    st.check();
    Ref<IMessageMetadata> out0{stmt.p->getOutputMetadata(&st)};
    st.check();
    const unsigned count = out0.p->getCount(&st);
    // Columns left unchanged, blobs among them, keep their described type; blob columns arrive as
    // an ISC_QUAD id.
    Ref<IMetadataBuilder> b{out0.p->getBuilder(&st)};
    st.check();
    std::vector<Fetch> kinds(count);
    for (unsigned i = 0; i < count; ++i) {
        kinds[i] = fetchKind(out0.p->getType(&st, i));
        switch (kinds[i]) {
        case Fetch::Text: // the bytes as stored: no conversion to the connection's character set
            // Adding 1 to the type keeps a null flag for the column in the message.
            b.p->setType(&st, i, SQL_VARYING + 1);
            b.p->setLength(&st, i, kQueryTextLength);
            b.p->setCharSet(&st, i, 0);
            break;
        case Fetch::Double:
            b.p->setType(&st, i, SQL_DOUBLE + 1);
            b.p->setLength(&st, i, sizeof(double));
            // Scale 0 makes a scaled NUMERIC arrive as its actual value.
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
    // Offsets come from the rebuilt layout, because changed lengths shift every later column.
    std::vector<unsigned> offsets(count), nullOffsets(count);
    for (unsigned i = 0; i < count; ++i) {
        offsets[i] = out.p->getOffset(&st, i);
        nullOffsets[i] = out.p->getNullOffset(&st, i);
    }
    st.check();
    std::vector<unsigned char> buf(out.p->getMessageLength(&st));
    st.check();
    Ref<IResultSet> rs{stmt.p->openCursor(&st, tra.raw(), nullptr, nullptr, out.p, 0)};
    st.check();
    std::vector<Value> row(count);
    std::vector<char> seg;
    // Stops on end of data or on a failure; the check after the loop throws only for the failure.
    while (rs.p->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
        for (unsigned i = 0; i < count; ++i) {
            Value& v = row[i];
            // Cleared so that a NULL column does not keep the previous row's value.
            v = Value{};
            short nullFlag = 0;
            std::memcpy(&nullFlag, buf.data() + nullOffsets[i], sizeof nullFlag);
            if (nullFlag)
                continue;
            const unsigned char* data = buf.data() + offsets[i];
            switch (kinds[i]) {
            case Fetch::Text: {
                unsigned short n = 0;
                // A 2-byte length prefix, then the bytes as stored.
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
                // Engine day 0 is Julian day 2400001 (1858-11-17). Time is in ten-thousandths of a
                // second, so 36000000 becomes 3600000 ms, which is 01:00.
                v.date = QDate::fromJulianDay(qint64(ts.timestamp_date) + 2400001);
                v.msecsOfDay = int(ts.timestamp_time / 10);
                break;
            }
            case Fetch::Blob: {
                ISC_QUAD id{};
                std::memcpy(&id, data, sizeof id);
                Ref<IBlob> blob{att_->openBlob(&st, tra.raw(), &id, 0, nullptr)};
                st.check();
                // Sized at the first blob and reused for later ones.
                seg.resize(kSegment);
                v.type = Value::Type::Bytes;
                for (;;) {
                    unsigned got = 0;
                    // OK and SEGMENT both carry data, a whole segment or the part that filled the
                    // buffer; any other result ends the read.
                    const int rc = blob.p->getSegment(&st, kSegment, seg.data(), &got);
                    if (rc != IStatus::RESULT_OK && rc != IStatus::RESULT_SEGMENT)
                        break;
                    v.bytes.append(seg.data(), got);
                }
                st.check();
                blob.p->close(&st);
                st.check();
                // close released the blob on success, so take() keeps Ref from releasing it again.
                blob.take();
                break;
            }
            }
        }
        onRow(row);
    }
    st.check();
    rs.p->close(&st);
    st.check();
    // The same applies to the result set: after a successful close, Ref must not release it.
    rs.take();
}

} // namespace fb
