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

// Multi-byte pages go through Qt's (ICU) converters, which know them under these names.
const char* multiBytePageName(int codePage) {
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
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
    if (singleBytePage(codePage))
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
    if (const char* name = multiBytePageName(codePage)) {
        QStringDecoder decoder(name);
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    throw std::invalid_argument("unsupported code page " + std::to_string(codePage));
}

} // namespace paradox
