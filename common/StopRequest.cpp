#include "StopRequest.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <csignal>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <cstdlib>
#include <windows.h>
#endif

namespace stop {
namespace {

// The first signal's number; later ones change nothing. Written by the handler, so lock-free.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> g_runs{0};
std::atomic<bool> g_endAtOnce{false};
std::function<void()> g_idleAction;
bool g_dispatched = false;

// On the main thread, once per request: tell the objects listening, then end at once when no run is on.
void dispatch() {
    if (g_signal.load() == 0 || g_dispatched)
        return;
    g_dispatched = true;
    emit notifier().stopRequested();
    if (g_runs == 0 && g_idleAction)
        g_idleAction();
}

void dispatchLater() {
    QMetaObject::invokeMethod(
        &notifier(), [] { dispatch(); }, Qt::QueuedConnection);
}

#ifdef Q_OS_UNIX
// The handler only stores the number and writes one byte into a pipe that the event loop watches: both
// are async-signal-safe.
int g_pipe[2] = {-1, -1};

void onSignal(int number) {
    if (g_endAtOnce.load() && g_runs.load() == 0)
        ::_exit(128 + number);
    int none = 0;
    g_signal.compare_exchange_strong(none, number);
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void installUnix() {
    if (g_pipe[0] < 0) {
        if (::pipe(g_pipe) != 0)
            return;
        for (int fd : g_pipe) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        auto* watch = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, &notifier());
        QObject::connect(watch, &QSocketNotifier::activated, [] {
            char buffer[16];
            while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
            }
            dispatch();
        });
    }
    // The handlers are (re)installed on every call; the pipe and its watch are made once.
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal the program was started with ignored (nohup, a background job) stays ignored.
        struct sigaction inherited {};
        if (::sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
}
#endif

#ifdef Q_OS_WIN
// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (g_endAtOnce.load() && g_runs.load() == 0)
        ::_exit(128 + (event == CTRL_C_EVENT ? SIGINT : SIGTERM));
    switch (event) {
    case CTRL_C_EVENT:
        request(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        request(SIGTERM);
        return TRUE;
    default:
        return FALSE;
    }
}
#endif

} // namespace

void installSignalHandlers() {
    notifier(); // made on the main thread, where its events are handled
#ifdef Q_OS_UNIX
    installUnix();
#endif
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
#endif
}

bool requested() {
    return g_signal.load(std::memory_order_relaxed) != 0;
}

QString signalName() {
    switch (g_signal.load()) {
    case 0:
        return {};
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
#ifdef SIGHUP
    case SIGHUP:
        return QStringLiteral("SIGHUP");
#endif
    default:
        return QStringLiteral("signal %1").arg(g_signal.load());
    }
}

int exitStatus() {
    const int number = g_signal.load();
    return number == 0 ? 0 : 128 + number;
}

void setIdleAction(std::function<void()> action) {
    g_idleAction = std::move(action);
}

void endAtOnceOutsideRuns() {
    g_endAtOnce.store(true);
}

Run::Run() {
    ++g_runs;
}
Run::~Run() {
    --g_runs;
}
bool inRun() {
    return g_runs > 0;
}

Notifier& notifier() {
    static Notifier* instance = new Notifier; // lives as long as the process
    return *instance;
}

void request(int signalNumber) {
    int none = 0;
    g_signal.compare_exchange_strong(none, signalNumber);
    dispatchLater();
}

void reset() {
    g_signal.store(0);
    g_dispatched = false;
}

} // namespace stop
