#pragma once

// The bare side of the end-to-end benchmark, in a process of its own so that its memory and its
// database engine stay apart from the tool's. The worker creates a fresh target database from the shipped
// schema, opens the billing table through the program's source tables with the same period filter the
// billing copier sets, and converts each row exactly as the copier does (source field, then the target
// table's setValue/post), so that it holds the same rows the tool writes. On each "run N" it prepares the
// next N rows untimed, then inserts them with BareInsertLoop (one transaction per row, or one per
// ROWS_PER_TRANSACTION rows, the last committed with the table's last row) and reports the time of the
// inserts alone.

#include <QProcess>
#include <QString>
#include <QStringList>

// Worker side: "bench_run --bare-worker DATABASE START END [ROWS_PER_TRANSACTION]". Reads commands from
// standard input
// ("run N", "quit"), answers on standard output ("ready ROWS", "done N NANOSECONDS", "error TEXT").
int runBareWorker(const QStringList& args);

// Parent side: starts the worker and hands it chunks.
class BareWorkerProcess {
public:
    // Starts this executable as the worker with its own Firebird lock folder; waits until it has opened
    // its source and database. Throws std::runtime_error with the worker's reason.
    BareWorkerProcess(const QString& database, const QString& startDate, const QString& endDate,
                      const QString& lockFolder, int rowsPerTransaction = 1);
    ~BareWorkerProcess();

    // Billing rows the worker's period filter lets through.
    int visibleRows() const { return visible_; }
    // Inserts the next rows (at most what is left); returns the nanoseconds the inserts took.
    qint64 run(int rows);
    int rowsDone() const { return done_; }
    qint64 nanoseconds() const { return ns_; }
    // Lets the worker close its database and waits for it to end.
    void finish();

private:
    QString readLine();

    QProcess process_;
    int visible_ = 0;
    int done_ = 0;
    qint64 ns_ = 0;
};
