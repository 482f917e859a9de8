#include "LoopbackServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

#include <future>
#include <vector>

namespace {

const QString kServer = QStringLiteral("/usr/sbin/firebird");

// The installed server's own root (plugins, message file, character sets), e.g.
// /usr/lib/x86_64-linux-gnu/firebird/3.0.
QString firebirdRoot() {
    // Takes the first folder /usr/lib/<arch>/firebird/3.0 that has a plugins folder; returns an
    // empty string when there is none.
    const QDir lib(QStringLiteral("/usr/lib"));
    for (const QString& arch : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString root = lib.filePath(arch + QStringLiteral("/firebird/3.0"));
        if (QFileInfo::exists(root + QStringLiteral("/plugins")))
            return root;
    }
    return {};
}

QString isql() {
    // An empty result means isql-fb is not on PATH, and available() reports that.
    return QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
}

bool accepting(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    // A connection within 500 ms counts as a listener; it is dropped at once with abort.
    const bool up = s.waitForConnected(500);
    s.abort();
    return up;
}

// Whether process pid holds a socket listening on 127.0.0.1:port (from /proc/net/tcp and the process's
// descriptors): another program may have taken the port between its choice and the server's bind.
bool listensOn(qint64 pid, int port) {
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return true; // nothing to tell by: trust the connection
    // /proc/net/tcp writes the local address as little-endian hex, then the port as four uppercase
    // hex digits. For example, port 3050 becomes "0100007F:0BEA".
    const QByteArray local =
        QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QList<QByteArray> inodes;
    tcp.readLine(); // the heading
    for (QByteArray line = tcp.readLine(); !line.isEmpty(); line = tcp.readLine()) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Column 9 is the socket's inode. It is collected in the form readlink shows for a socket
        // descriptor.
        if (f.size() > 9 && f[1] == local && f[3] == "0A") // 0A: listening
            inodes << "socket:[" + f[9] + ']';
    }
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        // readlink does not add a terminator, so only the n bytes it returns are compared.
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        if (n > 0 && inodes.contains(QByteArray(target, int(n))))
            return true;
    }
    return false;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    // Succeeds only when the open works and every byte is written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

} // namespace

int freeLoopbackPort() {
    QTcpServer s;
    // Port 0 makes the system choose a free port. The server closes when s goes out of scope, so
    // the port is only known to be free at that moment. Returns 0 when listening fails.
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

// ---- LoopbackFirebirdServer ------------------------------------------------------------------------

bool LoopbackFirebirdServer::available(QString* why) {
    // why must point at a string, because it is written on every failed check. Checks run in
    // order, and only the first missing part is reported.
    if (!QFileInfo(kServer).isExecutable())
        *why = kServer + QStringLiteral(" is not installed (Debian package firebird3.0-server)");
    else if (isql().isEmpty())
        *why = QStringLiteral("isql-fb is not installed (Debian package firebird3.0-utils)");
    else if (firebirdRoot().isEmpty())
        *why = QStringLiteral("no /usr/lib/*/firebird/3.0 folder with the server's plugins");
    else
        return true;
    return false;
}

LoopbackFirebirdServer::LoopbackFirebirdServer(const QString& dir, const QString& sysdbaPassword) {
    QString why;
    if (!available(&why)) {
        error_ = why;
        return;
    }
    QDir d;
    // root/intl must exist before the character-set files are copied into it.
    for (const char* sub : {"root/intl", "lock", "tmp", "data"}) {
        if (!d.mkpath(dir + QLatin1Char('/') + QLatin1String(sub))) {
            error_ = QStringLiteral("cannot make the folders under ") + dir;
            return;
        }
    }
    // Made absolute because dir_ goes into firebird.conf and connection strings, and the server
    // does not run from the test's working folder.
    dir_ = QFileInfo(dir).absoluteFilePath();
    port_ = freeLoopbackPort();
    if (port_ == 0) {
        error_ = QStringLiteral("no free loopback port");
        return;
    }

    // The root links to the installed plugins and messages; the character-set library must be a real
    // copy (reached through a link, the server does not find WIN1252).
    const QString fbroot = firebirdRoot();
    const QString root = dir_ + QStringLiteral("/root/");
    for (const char* name : {"plugins", "UDF", "lib", "firebird.msg"}) {
        const QString from = fbroot + QLatin1Char('/') + QLatin1String(name);
        // Missing optional entries are skipped; only a failed link is an error.
        if (QFileInfo::exists(from) && !QFile::link(from, root + QLatin1String(name))) {
            error_ = QStringLiteral("cannot link ") + from;
            return;
        }
    }
    for (const char* name : {"intl/libfbintl.so", "intl/fbintl.conf", "plugins.conf"}) {
        if (!QFile::copy(fbroot + QLatin1Char('/') + QLatin1String(name), root + QLatin1String(name))) {
            error_ = QStringLiteral("cannot copy ") + fbroot + QLatin1Char('/') + QLatin1String(name);
            return;
        }
    }
    if (!writeConfiguration())
        return;
    const QString security = dir_ + QStringLiteral("/data/security3.fdb");

    // The security database, made and filled through the embedded engine under this root.
    const QString sysdbaPass = QString(sysdbaPassword).replace(QLatin1Char('\''), QStringLiteral("''"));
    // The first run creates an empty database with no user. The second fills it from security.sql,
    // and the third sets the SYSDBA password under the Srp plugin.
    if (!runIsql({QStringLiteral("-q")}, QStringLiteral("create database '%1';\n").arg(security).toUtf8()) ||
        !runIsql({QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                  QStringLiteral("-i"), QStringLiteral("/usr/share/firebird/3.0/security.sql"), security},
                 {}) ||
        // In UTF8: a connection in charset NONE stores a password with accents so that no login matches it.
        !runIsql({QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                  QStringLiteral("-user"), QStringLiteral("SYSDBA"), security},
                 QStringLiteral("create or alter user SYSDBA password '%1' using plugin Srp; commit;\n")
                     .arg(sysdbaPass)
                     .toUtf8()))
        return;
}

bool LoopbackFirebirdServer::writeConfiguration() {
    const QByteArray conf = QStringLiteral("RemoteServicePort = %1\n"
                                           "RemoteBindAddress = 127.0.0.1\n"
                                           "SecurityDatabase = %2/data/security3.fdb\n"
                                           "ServerMode = Super\n"
                                           "AuthServer = Srp\n"
                                           "UserManager = Srp\n"
                                           "UdfAccess = None\n")
                                .arg(port_)
                                .arg(dir_)
                                .toUtf8();
    // start() calls this again with each new port, so the file is rewritten in place.
    if (!writeFile(dir_ + QStringLiteral("/root/firebird.conf"), conf)) {
        error_ = QStringLiteral("cannot write firebird.conf");
        return false;
    }
    return true;
}

LoopbackFirebirdServer::~LoopbackFirebirdServer() {
    stop();
}

QStringList LoopbackFirebirdServer::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // FIREBIRD points the server and isql-fb at the private root, so they read its firebird.conf,
    // plugins and messages.
    env.insert(QStringLiteral("FIREBIRD"), dir_ + QStringLiteral("/root"));
    env.insert(QStringLiteral("FIREBIRD_LOCK"), dir_ + QStringLiteral("/lock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), dir_ + QStringLiteral("/tmp"));
    // Inherited ISC_USER and ISC_PASSWORD are removed, so isql-fb uses only the credentials given
    // on its command line.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env.toStringList();
}

bool LoopbackFirebirdServer::runIsql(const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.setEnvironment(environment());
    p.start(isql(), args);
    if (!p.waitForStarted()) {
        error_ = QStringLiteral("isql-fb did not start");
        return false;
    }
    p.write(input);
    // Closing stdin ends isql-fb's script, so it exits after the last statement.
    p.closeWriteChannel();
    // Gives isql-fb up to two minutes. A crash, a timeout or a non-zero exit all fail, and the
    // error includes both output streams.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = QStringLiteral("isql-fb %1: %2")
                     .arg(args.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput()));
        // Kills the process if it is still running after a timeout, so no isql-fb outlives the
        // call.
        p.kill();
        p.waitForFinished();
        return false;
    }
    return true;
}

QString LoopbackFirebirdServer::database(const QString& fileName) const {
    return QStringLiteral("127.0.0.1/%1:%2/data/%3").arg(port_).arg(dir_, fileName);
}

bool LoopbackFirebirdServer::running() const {
    // False before the first start, after stop(), and after a process that ended on its own.
    return process_ && process_->state() != QProcess::NotRunning;
}

bool LoopbackFirebirdServer::start() {
    if (!ok())
        return false;
    if (running())
        return true;
    // The port was free when it was chosen; another program may bind it before the server does. Until the
    // server has once listened (nobody holds its databases' addresses yet), such a start is tried again on
    // another free port; later starts keep the port their clients know.
    for (int attempt = 1;; ++attempt) {
        const Outcome outcome = startOnce();
        if (outcome == Outcome::Listening) {
            listened_ = true;
            return true;
        }
        if (outcome != Outcome::PortTaken || listened_ || attempt == 5)
            return false;
        error_.clear();
        // Later starts never reach this line, because listened_ returns before it; the port
        // clients know stays the same.
        port_ = freeLoopbackPort();
        if (port_ == 0 || !writeConfiguration())
            return false;
    }
}

LoopbackFirebirdServer::Outcome LoopbackFirebirdServer::startOnce() {
    process_ = std::make_unique<QProcess>();
    process_->setEnvironment(environment());
    // Output is appended so the log keeps the reasons from earlier attempts.
    process_->setStandardOutputFile(dir_ + QStringLiteral("/server.log"), QIODevice::Append);
    process_->setStandardErrorFile(dir_ + QStringLiteral("/server.log"), QIODevice::Append);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->start(kServer, {});
    if (!process_->waitForStarted()) {
        error_ = kServer + QStringLiteral(" did not start: ") + process_->errorString();
        return Outcome::Failed;
    }
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // Polls until 30 seconds pass. A connection alone is not enough: the listener must belong
        // to this process.
        if (accepting(port_)) {
            if (listensOn(process_->processId(), port_))
                return Outcome::Listening;
            error_ = QStringLiteral("another program listens on 127.0.0.1:%1").arg(port_);
            end(true);
            return Outcome::PortTaken;
        }
        // The 100 ms wait is also the polling interval. An early exit counts as a taken port, so
        // start() tries another port.
        if (process_->waitForFinished(100)) {
            error_ = QStringLiteral("the server ended before listening; see %1/server.log").arg(dir_);
            process_.reset();
            return Outcome::PortTaken; // a bind that failed ends some builds of the server
        }
    }
    error_ =
        QStringLiteral("the server is not listening on 127.0.0.1:%1; see %2/server.log").arg(port_).arg(dir_);
    // A server still starting after 30 seconds is killed rather than left behind.
    end(true);
    return Outcome::Failed;
}

void LoopbackFirebirdServer::stop() {
    end(false);
}

void LoopbackFirebirdServer::kill() {
    end(true);
}

void LoopbackFirebirdServer::end(bool abrupt) {
    if (!running())
        return;
    if (abrupt)
        process_->kill();
    else
        process_->terminate();
    // A server that ignores terminate for 30 seconds is killed, so end() always returns with no
    // process.
    if (!process_->waitForFinished(30000)) {
        process_->kill();
        process_->waitForFinished();
    }
    process_.reset();
}

// ---- SilentListener --------------------------------------------------------------------------------

SilentListener::SilentListener() {
    // The thread reports its port through this promise. The constructor waits on it, so port_ is
    // known, or 0 on a failed listen, before the constructor returns.
    std::promise<int> listening;
    std::future<int> port = listening.get_future();
    thread_ = std::thread([this, &listening] {
        // The server lives and dies on this thread, which accepts and then keeps every connection open.
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            listening.set_value(0);
            return;
        }
        listening.set_value(server.serverPort());
        std::vector<std::unique_ptr<QTcpSocket>> connections;
        // Checks the stop flag at least every 50 ms, the wait for a new connection.
        while (!stop_.load()) {
            if (server.waitForNewConnection(50)) {
                while (QTcpSocket* s = server.nextPendingConnection()) {
                    // Takes the socket away from the server, so the unique_ptr alone owns it and
                    // it stays open until the thread ends.
                    s->setParent(nullptr);
                    connections.emplace_back(s);
                    // Counts each accepted connection, including ones that are never read.
                    ++accepted_;
                }
            }
        }
        // Aborts the open connections only when stopping, so clients see them close at once.
        for (auto& s : connections)
            s->abort();
    });
    port_ = port.get();
}

SilentListener::~SilentListener() {
    // The thread sees the flag within about 50 ms; the join then waits for it to close the
    // connections and free the server.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}
