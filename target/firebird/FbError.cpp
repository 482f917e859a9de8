/*
 * Sorts Firebird failures into kinds and reads a shared library's header to tell its processor
 * width. classify turns an SQLSTATE and a code vector into an Error kind. libraryBits looks only
 * at the first 4 KiB of the file and reports 0 for anything it cannot place.
 */
#include "FbError.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace fb {

namespace {
constexpr intptr_t kIscExcept = 335544517; // isc_except: an exception raised by a trigger or procedure
}

bool Error::hasIscCode(intptr_t code) const {
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

// Class 22 is a data exception and 23 a constraint violation, as in '23000'; either of these, or a
// trigger's exception anywhere in the codes, marks the row as refused.
Error::Kind Error::classify(const QString& sqlState, const std::vector<intptr_t>& iscCodes) {
    // SQLCODE cannot tell a refused row from a lost connection; the SQLSTATE class can.
    if (sqlState.startsWith(QLatin1String("22")) || sqlState.startsWith(QLatin1String("23")))
        return Kind::RefusedRow;
    if (std::find(iscCodes.begin(), iscCodes.end(), kIscExcept) != iscCodes.end())
        return Kind::RefusedRow;
    return Kind::Other;
}

int libraryBits(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(4096);
    auto u16 = [&](qsizetype at) {
        return at + 2 <= head.size()
                   ? static_cast<unsigned>(static_cast<unsigned char>(head[at])) |
                         static_cast<unsigned>(static_cast<unsigned char>(head[at + 1])) << 8
                   : 0u;
    };
    if (head.startsWith("\x7f"
                        "ELF") &&
        head.size() > 4)
        return head[4] == 1 ? 32 : head[4] == 2 ? 64 : 0; // EI_CLASS
    if (head.startsWith("MZ") && head.size() >= 0x40) {
        // The PE header offset is the 32-bit little-endian field at 0x3C, read as two halves. The
        // signature and 2-byte machine field must then lie within the bytes read; for example,
        // offset 0x80 needs at least 134 bytes.
        const qsizetype pe = u16(0x3C) | static_cast<qsizetype>(u16(0x3E)) << 16;
        if (pe <= 0 || pe + 6 > head.size() || std::memcmp(head.constData() + pe, "PE\0\0", 4) != 0)
            return 0;
        switch (u16(pe + 4)) { // COFF machine
        case 0x014C:
            return 32; // i386
        case 0x01C4:
            return 32; // ARM Thumb-2
        case 0x8664:
            return 64; // x86-64
        case 0xAA64:
            return 64; // ARM64
        default:
            return 0;
        }
    }
    return 0;
}

} // namespace fb
