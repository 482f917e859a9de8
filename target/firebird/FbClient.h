#pragma once

#include "FbError.h"

#include <QByteArray>
#include <QLibrary>
#include <QString>

#include <firebird/Interface.h>

#include <memory>

namespace fb {

// Text in the program is Unicode; the database edge speaks Windows-1252 (the connection's lc_ctype and
// every text parameter). Characters 1252 cannot hold become '?'.
QByteArray toWin1252(const QString& text);
QString fromWin1252(const QByteArray& bytes);

// The Firebird client library, loaded at run time (no link-time dependency on fbclient). Holds the master
// interface, the utility interface and the provider; the destructor shuts the provider down and unloads
// the library. Shared by every attachment made through it.
class Client {
public:
    // Loads the library (a file name or path, as QLibrary takes it) and resolves fb_get_master_interface.
    // Throws Error with the loader's reason when either step fails.
    explicit Client(const QString& libraryName);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const QString& libraryName() const { return name_; }
    Firebird::IMaster* master() const { return master_; }
    Firebird::IUtil* util() const { return util_; }
    Firebird::IProvider* provider() const { return provider_; }

    // The exception for a failed call: the formatted message, the code vector, the SQLSTATE, the kind.
    Error error(Firebird::IStatus* status) const;

private:
    // The status's whole formatted text, in the bytes the library gives.
    QByteArray statusText(Firebird::IStatus* status) const;

    using SqlStateFn = void (*)(char*, const intptr_t*);

    QString name_;
    QLibrary lib_;
    Firebird::IMaster* master_ = nullptr;
    Firebird::IUtil* util_ = nullptr;
    Firebird::IProvider* provider_ = nullptr;
    SqlStateFn sqlState_ = nullptr;
#ifdef Q_OS_UNIX
    // The SIGINT and SIGTERM actions before the library was loaded: its own handlers point into its code,
    // so they are put back once it is unloaded.
    struct SavedActions;
    std::unique_ptr<SavedActions> savedActions_;
#endif
};

// How many times the client library's own handling of SIGINT/SIGTERM asked to shut its engine down and was
// refused. The library catches those signals and, from a thread of its own, shuts down the engine and every
// attachment (reason fb_shutrsn_signal) without ending the process; each Client registers a shutdown
// callback that refuses exactly that, as Firebird's own tools do, so the signal stays the program's.
int signalShutdownsRefused();

// The client for a library name, shared by every user in the process: the provider's shutdown is
// process-wide, so one library must never be held by two Client objects. Loaded on the first call,
// shut down and unloaded when the last holder lets go. Throws Error when the library cannot be loaded.
std::shared_ptr<Client> loadClient(const QString& libraryName);

// A status object of the client's for one call sequence; check() throws the call's failure.
class Status {
public:
    explicit Status(const Client& client) : client_(client), raw_(client.master()->getStatus()), w_(raw_) {}
    ~Status() { raw_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &w_; }
    Firebird::CheckStatusWrapper* get() { return &w_; }
    bool failed() const { return (w_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check() {
        if (failed()) {
            Error e = client_.error(&w_);
            w_.init();
            throw e;
        }
    }
    void clear() { w_.init(); }
    // The current failure as an exception object; the status is cleared.
    Error error() {
        Error e = client_.error(&w_);
        w_.init();
        return e;
    }

private:
    const Client& client_;
    Firebird::IStatus* raw_;
    Firebird::CheckStatusWrapper w_;
};

} // namespace fb
