#include "CodePageTables.h"
#include "ParadoxTable.h"

#include <QStringDecoder>

#include <stdexcept>
#include <string>

namespace paradox {
namespace {

const char16_t* singleBytePage(int codePage) {
    for (int i = 0; i < detail::singleBytePageCount; ++i) {
        if (detail::singleBytePages[i].codePage == codePage)
            return detail::singleBytePages[i].upper;
    }
    return nullptr;
}

// Code page 936 from our own table. A byte below 0x80 is itself, 0x80 the euro sign, 0xFF a private-use
// character; 0x81-0xFE lead a pair. A lead byte whose next byte is no trail byte, or that ends the text,
// gives U+FFFD and the next byte is read on its own.
QString decodeGbk(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.append(QChar(b));
        } else if (b == 0x80) {
            out.append(QChar(0x20AC));
        } else if (b == 0xFF) {
            out.append(QChar(0xF8F5));
        } else {
            const auto t = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
            if (t < 0x40 || t == 0x7F || t == 0xFF) {
                out.append(QChar(0xFFFD));
                continue;
            }
            out.append(QChar(
                detail::gbkPairs[(b - 0x81) * detail::gbkTrailCount + (t < 0x7F ? t - 0x40 : t - 0x41)]));
            ++i;
        }
    }
    return out;
}

// Other multi-byte pages go through Qt's (ICU) converters, which know them under these names.
const char* multiBytePageName(int codePage) {
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

} // namespace

bool isCodePageSupported(int codePage) {
    if (singleBytePage(codePage) || codePage == 936)
        return true;
    const char* name = multiBytePageName(codePage);
    return name && QStringDecoder(name).isValid();
}

QString decodeText(int codePage, QByteArrayView bytes) {
    if (const char16_t* upper = singleBytePage(codePage)) {
        QString out(bytes.size(), Qt::Uninitialized);
        QChar* o = out.data();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            o[i] = b < 0x80 ? QChar(b) : QChar(upper[b - 0x80]);
        }
        return out;
    }
    if (codePage == 936)
        return decodeGbk(bytes);
    if (const char* name = multiBytePageName(codePage)) {
        QStringDecoder decoder(name);
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    throw std::invalid_argument("unsupported code page " + std::to_string(codePage));
}

} // namespace paradox
