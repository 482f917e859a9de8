/*
 * Loads a Firebird client library at run time, converts text between QString and Windows-1252
 * bytes, and turns a failed call's status into an fb::Error. loadClient shares one Client per
 * library name among its holders. The constructor resolves the master interface and fb_sqlstate,
 * and error() uses both: formatStatus for the message, the status vector for the ISC codes,
 * fb_sqlstate for the SQLSTATE, then Error::classify for the kind.
 */
#include "FbClient.h"

#include <QHash>

#include <array>
#include <mutex>

namespace fb {

namespace {
// Windows-1252 code points of bytes 0x80..0x9F (0 where the code page defines none).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

// Characters below 0x80 and from 0xA0 to 0xFF keep their value as the byte; a character found in
// the table becomes 0x80 plus its index; any other, U+0080..U+009F included, becomes '?'.
QByteArray toWin1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(static_cast<char>(u));
            continue;
        }
        char b = '?';
        for (std::size_t i = 0; i < kHigh.size(); ++i)
            if (kHigh[i] == u && u != 0) {
                b = static_cast<char>(0x80 + i);
                break;
            }
        out.append(b);
    }
    return out;
}

// Bytes 0x80..0x9F go through the table, one with no entry kept as the code point of the same
// number; every other byte is its own code point.
QString fromWin1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0)
            out.append(kHigh[b - 0x80] ? QChar(kHigh[b - 0x80]) : QChar(b));
        else
            out.append(QChar(b));
    }
    return out;
}

// Throws an Error of kind Other, with the loader's own text, when the library does not load or
// lacks either entry point; in the latter case it unloads first, since no destructor runs after a
// throwing constructor.
Client::Client(const QString& libraryName) : name_(libraryName), lib_(libraryName) {
    auto loaderFailure = [this](const QString& what) {
        return Error(QStringLiteral("%1 (%2)").arg(what, lib_.errorString()).toStdString(), {}, {},
                     Error::Kind::Other);
    };
    if (!lib_.load())
        throw loaderFailure(QStringLiteral("Cannot load the Firebird client library \"%1\"").arg(libraryName));
    using MasterFn = Firebird::IMaster* (*)();
    auto getMaster = reinterpret_cast<MasterFn>(lib_.resolve("fb_get_master_interface"));
    sqlState_ = reinterpret_cast<SqlStateFn>(lib_.resolve("fb_sqlstate"));
    if (!getMaster || !sqlState_) {
        Error e(QStringLiteral("\"%1\" is not a Firebird 3 client library: fb_get_master_interface or fb_sqlstate "
                               "is missing").arg(libraryName).toStdString(), {}, {}, Error::Kind::Other);
        lib_.unload();
        throw e;
    }
    master_ = getMaster();
    util_ = master_->getUtilInterface();
    provider_ = master_->getDispatcher();
}

// Shutdown and release come before unload, because the interfaces' code lives in the library being
// unloaded.
Client::~Client() {
    if (provider_) {
        // Ends the client's (and the embedded engine's) threads before the code goes away.
        Firebird::IStatus* s = master_->getStatus();
        Firebird::CheckStatusWrapper w(s);
        provider_->shutdown(&w, 0, fb_shutrsn_app_stopped);
        s->dispose();
        provider_->release();
    }
    lib_.unload();
}

// A weak_ptr cache: while any holder keeps a Client, the same name returns it; once all have let
// go, the next call loads a new one. The mutex serializes concurrent callers, and an expired entry
// stays until its name is loaded again.
std::shared_ptr<Client> loadClient(const QString& libraryName) {
    static std::mutex mutex;
    static QHash<QString, std::weak_ptr<Client>> clients;
    std::lock_guard lock(mutex);
    if (auto c = clients.value(libraryName).lock())
        return c;
    auto c = std::make_shared<Client>(libraryName);
    clients.insert(libraryName, c);
    return c;
}

Error Client::error(Firebird::IStatus* status) const {
    std::array<char, 2048> buf{};
    util_->formatStatus(buf.data(), static_cast<unsigned>(buf.size()), status);
    // Server texts quote identifiers and values in the connection's character set.
    const std::string message = fromWin1252(QByteArray(buf.data())).toStdString();

    const intptr_t* v = status->getErrors();
    std::vector<intptr_t> codes;
    // Each entry is a tag followed by its arguments: isc_arg_cstring carries two and is skipped,
    // every other tag one; only isc_arg_gds values become codes. E.g. {gds, A, string, S, gds, B,
    // end} gives {A, B}.
    for (const intptr_t* p = v; *p != isc_arg_end;) {
        const intptr_t tag = *p++;
        if (tag == isc_arg_cstring) {
            p += 2;
            continue;
        }
        const intptr_t value = *p++;
        if (tag == isc_arg_gds)
            codes.push_back(value);
    }
    // Zero-filled, with room for the five-character SQLSTATE and its terminator, so fromLatin1
    // reads a terminated text.
    std::array<char, 8> state{};
    sqlState_(state.data(), v);
    const QString sqlState = QString::fromLatin1(state.data());
    const Error::Kind kind = Error::classify(sqlState, codes);
    return Error(message, std::move(codes), sqlState, kind);
}

} // namespace fb
