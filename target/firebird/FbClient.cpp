#include "FbClient.h"
#include "Win1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <dlfcn.h>
#endif

namespace fb {

namespace {
std::atomic<int> g_signalShutdownsRefused{0};

// Called by the client library before it shuts down; a non-zero answer at the confirmation step cancels the
// shutdown. Only the shutdown that the library's own SIGINT/SIGTERM handling starts is refused: the
// program handles those signals itself and closes its attachment in order.
int refuseSignalShutdown(const int reason, const int, void*) {
    if (reason != fb_shutrsn_signal)
        return 0;
    g_signalShutdownsRefused.fetch_add(1);
    return 1;
}
} // namespace

int signalShutdownsRefused() {
    return g_signalShutdownsRefused.load();
}

namespace {
// The file the loader would take for a library name, or an empty string when none is found: a path as it is;
// a bare name in the program's folder, then in the folders of PATH (and, on Linux, of LD_LIBRARY_PATH and
// the usual library folders).
QString locateLibrary(const QString& name) {
    const QFileInfo given(name);
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return given.isFile() ? given.absoluteFilePath() : QString();
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    const QChar sep = QDir::listSeparator();
    folders += qEnvironmentVariable("PATH").split(sep, Qt::SkipEmptyParts);
#ifndef _WIN32
    folders += qEnvironmentVariable("LD_LIBRARY_PATH").split(sep, Qt::SkipEmptyParts);
    folders +=
        {QStringLiteral("/usr/local/lib"), QStringLiteral("/usr/lib/x86_64-linux-gnu"),
         QStringLiteral("/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib64"), QStringLiteral("/usr/lib")};
#endif
    for (const QString& folder : std::as_const(folders)) {
        const QFileInfo candidate(QDir(folder), name);
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return {};
}
} // namespace

#ifdef Q_OS_UNIX
struct Client::SavedActions {
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

namespace {
// True when the signal's current handler is code of the shared object loaded at base.
bool handlerIn(int number, const void* base) {
    struct sigaction current {};
    if (!base || ::sigaction(number, nullptr, &current) != 0)
        return false;
    const void* handler = (current.sa_flags & SA_SIGINFO) ? reinterpret_cast<void*>(current.sa_sigaction)
                                                          : reinterpret_cast<void*>(current.sa_handler);
    if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)
        return false;
    Dl_info info{};
    return ::dladdr(handler, &info) != 0 && info.dli_fbase == base;
}
} // namespace
#endif

QByteArray toWin1252(const QString& text) {
    return win1252::encode(text);
}

QString fromWin1252(const QByteArray& bytes) {
    return win1252::decode(bytes);
}

namespace {
QString messageText(const QByteArray& bytes) {
    // Server texts quote identifiers and values in the connection's character set (Windows-1252 here), but
    // file names as they were sent: UTF-8. Text that is valid UTF-8 is taken as UTF-8; Windows-1252 text with
    // letters beyond ASCII is almost never valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? fromWin1252(bytes) : text;
}
} // namespace

Client::Client(const QString& libraryName) : name_(libraryName), lib_(libraryName) {
    auto loaderFailure = [this, &libraryName](const QString& what) {
        const QString file = locateLibrary(libraryName);
        const int bits = file.isEmpty() ? 0 : libraryBits(file);
        const auto problem = file.isEmpty() ? LoadError::Problem::Missing
                             : bits != 0 && bits != int(sizeof(void*) * 8)
                                 ? LoadError::Problem::WrongArchitecture
                                 : LoadError::Problem::Other;
        QString text = QStringLiteral("%1 (%2)").arg(what, lib_.errorString());
        if (problem == LoadError::Problem::WrongArchitecture)
            text += QStringLiteral(": %1 is a %2-bit library").arg(QDir::toNativeSeparators(file)).arg(bits);
        return LoadError(text.toStdString(), problem, libraryName);
    };
#ifdef Q_OS_UNIX
    savedActions_ = std::make_unique<SavedActions>();
    ::sigaction(SIGINT, nullptr, &savedActions_->interrupt);
    ::sigaction(SIGTERM, nullptr, &savedActions_->terminate);
#endif
    if (!lib_.load())
        throw loaderFailure(
            QStringLiteral("Cannot load the Firebird client library \"%1\"").arg(libraryName));
    using MasterFn = Firebird::IMaster* (*)();
    auto getMaster = reinterpret_cast<MasterFn>(lib_.resolve("fb_get_master_interface"));
    sqlState_ = reinterpret_cast<SqlStateFn>(lib_.resolve("fb_sqlstate"));
    if (!getMaster || !sqlState_) {
        LoadError e(QStringLiteral("\"%1\" is not a Firebird 3 client library: fb_get_master_interface or "
                                   "fb_sqlstate is missing")
                        .arg(libraryName)
                        .toStdString(),
                    LoadError::Problem::NotAClient, libraryName);
        lib_.unload();
        throw e;
    }
    master_ = getMaster();
    util_ = master_->getUtilInterface();
    provider_ = master_->getDispatcher();
    using ShutdownCallbackFn = ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, const int, void*);
    if (auto registerCallback = reinterpret_cast<ShutdownCallbackFn>(lib_.resolve("fb_shutdown_callback"))) {
        std::array<ISC_STATUS, 20> status{};
        registerCallback(status.data(), &refuseSignalShutdown, fb_shut_confirmation, nullptr);
    }
}

Client::~Client() {
    if (provider_) {
        // Ends the client's (and the embedded engine's) threads before the code goes away.
        Firebird::IStatus* s = master_->getStatus();
        Firebird::CheckStatusWrapper w(s);
        provider_->shutdown(&w, 0, fb_shutrsn_app_stopped);
        s->dispose();
        provider_->release();
    }
#ifdef Q_OS_UNIX
    // The library's own signal handlers would be left pointing at unmapped code.
    Dl_info lib{};
    const void* base = ::dladdr(reinterpret_cast<void*>(lib_.resolve("fb_get_master_interface")), &lib) != 0
                           ? lib.dli_fbase
                           : nullptr;
    const bool interruptIsTheLibrarys = handlerIn(SIGINT, base);
    const bool terminateIsTheLibrarys = handlerIn(SIGTERM, base);
#endif
    lib_.unload();
#ifdef Q_OS_UNIX
    if (!lib_.isLoaded()) {
        if (interruptIsTheLibrarys)
            ::sigaction(SIGINT, &savedActions_->interrupt, nullptr);
        if (terminateIsTheLibrarys)
            ::sigaction(SIGTERM, &savedActions_->terminate, nullptr);
    }
#endif
}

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

QByteArray Client::statusText(Firebird::IStatus* status) const {
    // formatStatus writes at most the buffer's size and answers the text's length capped at that size, with a
    // terminating NUL only when there is room for one. A part longer than the buffer is cut to one byte short
    // of it, so a text that does not leave two bytes free may have been cut: try again with more room. Long
    // paths, long server texts and chains of errors all make texts longer than the first buffer.
    constexpr unsigned kFirstSize = 2048;
    constexpr unsigned kLargestSize = 1u << 20;
    std::vector<char> buf(kFirstSize);
    for (;;) {
        const auto size = static_cast<unsigned>(buf.size());
        const unsigned length = std::min(util_->formatStatus(buf.data(), size, status), size);
        if (length + 2 <= size || size >= kLargestSize)
            return QByteArray(buf.data(), static_cast<qsizetype>(length));
        buf.resize(std::size_t(size) * 4);
    }
}

Error Client::error(Firebird::IStatus* status) const {
    const std::string message = messageText(statusText(status)).toStdString();

    const intptr_t* v = status->getErrors();
    std::vector<intptr_t> codes;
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
    std::array<char, 8> state{};
    sqlState_(state.data(), v);
    const QString sqlState = QString::fromLatin1(state.data());
    const Error::Kind kind = Error::classify(sqlState, codes);
    return Error(message, std::move(codes), sqlState, kind);
}

} // namespace fb
