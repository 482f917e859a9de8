// Fuzz input: u32 little-endian length L, then L bytes of .DB, then the rest as the .MB (absent when empty).
// Seeds are made from the real corpus by scripts/sanitize.sh in this layout. Anything may be thrown as a
// paradox::Error; anything else (a crash, a sanitizer report, another exception, a hang) is a finding.

#include "ParadoxTable.h"

#include <cstddef>
#include <cstdint>

namespace {

void readEverything(const paradox::Table& t) {
    namespace ty = paradox::type;
    for (const paradox::SecondaryIndex& index : t.secondaryIndexes())
        (void)index;
    for (int row = 0; row < t.recordCount(); ++row) {
        const paradox::Record r = t.record(row);
        for (int i = 0; i < t.fieldCount(); ++i) {
            const paradox::Field& f = t.field(i);
            try {
                if (r.isBlank(i))
                    continue;
                switch (f.type) {
                case ty::Alpha:
                    (void)r.text(i);
                    break;
                case ty::Date:
                    (void)r.date(i);
                    break;
                case ty::Time:
                    (void)r.timeMs(i);
                    break;
                case ty::Timestamp:
                    (void)r.timestamp(i);
                    break;
                case ty::Logical:
                    (void)r.logical(i);
                    break;
                case ty::Bcd:
                    (void)r.bcd(i);
                    (void)r.number(i);
                    break;
                case ty::Bytes:
                    (void)r.bytes(i);
                    break;
                default:
                    if (f.isBlob())
                        (void)r.blob(i);
                    else
                        (void)r.number(i);
                }
            } catch (const paradox::Error&) {
                // A bad value in one field (a blob pointer, BCD digits): go on with the rest.
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const size_t dbLength = data[0] | (data[1] << 8) | (data[2] << 16) | (size_t(data[3]) << 24);
    const size_t rest = size - 4;
    const size_t dbSize = dbLength < rest ? dbLength : rest;
    const QByteArray db(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(dbSize));
    const QByteArray mb(reinterpret_cast<const char*>(data + 4 + dbSize),
                        static_cast<qsizetype>(rest - dbSize));
    try {
        const paradox::Table t = paradox::Table::fromBytes(db, mb, !mb.isEmpty(), QStringLiteral("FUZZ.DB"));
        readEverything(t);
    } catch (const paradox::Error&) {
    }
    return 0;
}
