#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The ending signals: SIGTERM, SIGINT and SIGHUP on Unix (what a desktop logout, a service manager, Ctrl+C
// or a closed terminal sends); Ctrl+C, Ctrl+Break and the closing of the console on Windows.
//
// Outside a run a signal ends the program at once: the idle action runs on the main thread (the program
// leaves its event loop and returns exitStatus()).
//
// During a run (while a stop::Run object lives) a signal only marks the stop, and every part of a run
// looks at requested():
//  - the row-copy loop ends its table after the current row's commit and records where it stopped; a
//    table not yet started is not started (nothing emptied, nothing written);
//  - Confirma answers No and Mensagem shows no box (its text goes to causes::record); a message box or a
//    question already up is closed at once; Aguardar returns at once;
//  - the front end then closes the target and the source as usual and ends the program with exitStatus().
// requested() is one atomic load, cheap enough for every row.
namespace stop {

// Installs the handlers (a signal the process was started with ignored stays ignored, as under nohup);
// a second call puts them in place again. Call from the main thread, after the application object exists
// and before the Firebird client library is loaded: the client library installs SIGINT and SIGTERM handlers
// of its own that call the ones found in place (see fb::Client, which also keeps it from shutting its
// engine down on these signals).
void installSignalHandlers();

// True once an ending signal has arrived (or request() was called).
bool requested();
// The signal's name ("SIGTERM"); empty when none.
QString signalName();
// What the program returns after a stop: 128 + the signal number (SIGTERM 143, SIGINT 130, SIGHUP 129),
// as a shell reports a command ended by that signal; 0 when no stop was requested.
int exitStatus();

// What a signal outside a run does; the program installs one that leaves its event loop.
void setIdleAction(std::function<void()> action);
// For a front end without an event loop (the command line): a signal outside a run ends the process at
// once, from the handler, with exitStatus(); no idle action runs.
void endAtOnceOutsideRuns();

// Marks a run for its lifetime: from the Start command's checks passing to the end of the run. Nests.
class Run {
public:
    Run();
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
};
bool inRun();

// Tells the main thread's objects about a stop: stopRequested() is emitted there once per request,
// after requested() has turned true (a box connects it to close itself).
class Notifier : public QObject {
    Q_OBJECT
signals:
    void stopRequested();
};
Notifier& notifier();

// Requests a stop as the given signal would; safe from any thread, not from a signal handler.
void request(int signalNumber);

// For tests: forget a request.
void reset();

} // namespace stop
