#pragma once

// Private servers on the loopback interface for tests that need a database across a network connection.
// Link the test with mudabase_loopback (not in the Windows build, whose Qt has no network module).
//
// LoopbackFirebirdServer: a Firebird server of its own (Super mode, 127.0.0.1 only, a free port) with its
// own configuration root, security database, lock and temporary folders, all under a folder the caller
// gives (a QTemporaryDir's path, typically). Nothing is shared with a system-wide server or another test.
//
//     if (!LoopbackFirebirdServer::available(&why)) GTEST_SKIP() << why;
//     LoopbackFirebirdServer server(tmp.path(), QStringLiteral("secret"));   // config + security db
//     ASSERT_TRUE(server.start()) << server.error();                         // listening when it returns
//     const QString db = server.database(QStringLiteral("target.fdb"));      // "127.0.0.1/PORT:DIR/data/..."
//     ... attach as SYSDBA with the password ...
//     server.kill();    // SIGKILL: the connection is lost mid-work
//     server.start();   // again, same port and databases
//     server.stop();    // SIGTERM, waits; the destructor stops it too
//
// Needs Debian's firebird3.0-server (/usr/sbin/firebird) and firebird3.0-utils (isql-fb, for the
// security database). available() says which is missing.
//
// SilentListener: a TCP listener on a free loopback port that accepts every connection and never sends a
// byte, for clients that must give up on a server that does not answer.

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

class QProcess;

// A TCP port on 127.0.0.1 that nobody listens on at the moment of the call (0 when none can be found).
int freeLoopbackPort();

class LoopbackFirebirdServer {
public:
    // Whether the server and isql-fb are installed; otherwise *why names what is missing.
    static bool available(QString* why);

    // Prepares dir (created if needed) for a server on a free port with SYSDBA/sysdbaPassword. On failure
    // ok() is false and error() says why.
    LoopbackFirebirdServer(const QString& dir, const QString& sysdbaPassword);
    ~LoopbackFirebirdServer();
    LoopbackFirebirdServer(const LoopbackFirebirdServer&) = delete;
    LoopbackFirebirdServer& operator=(const LoopbackFirebirdServer&) = delete;

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    int port() const { return port_; }
    const QString& dir() const { return dir_; }

    // The connection string of a database file in the server's data folder.
    QString database(const QString& fileName) const;

    // Starts the server and waits until it accepts connections (false with error() when it does not). A
    // first start whose port another program took meanwhile is tried again on another free port.
    bool start();
    // Ends the server politely (SIGTERM) and waits for it. Nothing happens when it is not running.
    void stop();
    // Ends the server abruptly (SIGKILL) and waits for it: clients see the connection drop.
    void kill();
    bool running() const;

private:
    enum class Outcome { Listening, PortTaken, Failed };

    bool writeConfiguration();
    Outcome startOnce();
    bool runIsql(const QStringList& args, const QByteArray& input);
    QStringList environment() const;
    void end(bool abrupt);

    QString dir_;
    int port_ = 0;
    bool listened_ = false; // once it has: clients know the port, a restart keeps it
    QString error_;
    std::unique_ptr<QProcess> process_;
};

class SilentListener {
public:
    // Listens on a free 127.0.0.1 port; port() is 0 when that failed.
    SilentListener();
    // Closes the listener and every accepted connection.
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    // Connections accepted so far.
    int accepted() const { return accepted_.load(); }

private:
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};
