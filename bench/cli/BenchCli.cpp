// bench_cli [ROWS]: the command line and the rows-per-transaction setting on ROWS generated billing rows
// (default 50 000), embedded engine, every figure beside a bare insert loop on the same rows in the same
// run (BareWorker: the rows converted as the copier does, then only the inserts timed):
//   1. `mudabase copy` with one transaction per row beside the bare loop with one transaction per row
//      (run before and after the copy; the mean of both);
//   2. `mudabase copy --commit-every 1000` beside the bare loop with one transaction per 1000 rows (the
//   same); 2b. `mudabase copy --dry-run` (the whole run in one transaction, rolled back) beside the same loop
//   and
//      the rate of 2; the target is checked empty afterwards;
//   3. the window with [Firebird] CommitEvery=1000 (offscreen) beside that loop, in alternating chunks;
//   4. `mudabase verify` on the rows copied in 2: rows/s and its peak memory.
// The command line's rate is the one it prints for the billing table (reading, converting and writing);
// the temporary folder follows TMPDIR, so TMPDIR chooses the disk. Not part of the test suite.

#include "BareWorker.h"
#include "FbAttachment.h"
#include "PexaFixtures.h"
#include "Settings.h"
#include "ShortDate.h"
#include "TargetSchema.h"
#include "WindowRun.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

const QString kProgram = QStringLiteral(MUDABASE_PROGRAM);

void writeSettings(const QString& path, const QString& folder, int commitEvery) {
    QFile shipped(QStringLiteral(MUDABASE_SHIPPED_SETTINGS));
    if (!shipped.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + shipped.fileName().toStdString());
    QByteArray out;
    for (const QByteArray& line : shipped.readAll().split('\n')) {
        if (line.startsWith("CommitEvery="))
            continue;
        out += (line.startsWith("AliasPexa=") ? "AliasPexa=" + QDir::fromNativeSeparators(folder).toUtf8() : line) +
               '\n';
        if (line.trimmed() == "[Firebird]")
            out += "CommitEvery=" + QByteArray::number(commitEvery) + '\n';
        // The runs' reports stay in the temporary folder and are not opened.
        if (line.trimmed() == "[Report]")
            out += "Folder=" + QDir::fromNativeSeparators(QFileInfo(path).absolutePath() + QStringLiteral("/reports")).toUtf8() +
                   "\nOpen=0\n";
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

fb::ConnectParams connectParams() {
    fb::ConnectParams p;
    p.userName = settings::userName();
    p.password = settings::password();
    p.characterSet = settings::characterSet();
    return p;
}

// VmHWM of a running process, in bytes; -1 when it cannot be read.
long long peakOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

struct Child {
    int status = -1;
    QString err;
    QString out;
    double seconds = 0;
    long long peak = -1;
};

// Runs the program, watching its peak memory while it runs.
Child runProgram(const QStringList& args, const QString& lock) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(kProgram, args);
    if (!p.waitForStarted())
        throw std::runtime_error("mudabase did not start");
    Child c;
    while (!p.waitForFinished(20))
        c.peak = std::max(c.peak, peakOf(p.processId()));
    c.seconds = t.nsecsElapsed() / 1e9;
    c.status = p.exitCode();
    c.out = QString::fromUtf8(p.readAllStandardOutput());
    c.err = QString::fromUtf8(p.readAllStandardError());
    return c;
}

// The rate the command line printed for the billing table.
double billingRate(const Child& c) {
    const QRegularExpression line(
        QStringLiteral("Cobrança(?: \\(simulação\\))?: (\\d+) de \\d+ linhas em [\\d,]+ s, (\\d+) linhas/s"));
    const auto m = line.match(c.err);
    if (!m.hasMatch())
        throw std::runtime_error("no billing line from mudabase: " + c.err.toStdString());
    return m.captured(2).toDouble();
}

struct Bare {
    double rate = 0;
    int rows = 0;
};

Bare bareLoop(const QTemporaryDir& dir, const QString& name, const QString& from, const QString& to, int every) {
    const QString lock = dir.filePath(QStringLiteral("lock-") + name);
    QDir().mkpath(lock);
    BareWorkerProcess worker(dir.filePath(name + QStringLiteral(".fdb")), from, to, lock, every);
    worker.run(worker.visibleRows());
    worker.finish();
    return {worker.rowsDone() / (worker.nanoseconds() / 1e9), worker.rowsDone()};
}

double mb(long long bytes) { return bytes / (1024.0 * 1024.0); }

int benchmark(int rows) {
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    const QString paradox = dir.filePath(QStringLiteral("paradox"));
    const QString ini = dir.filePath(QStringLiteral("mudabase.ini"));
    writeSettings(ini, paradox, 1);
    qputenv("MUDABASE_CONFIG", ini.toLocal8Bit());
    const QString lock = dir.filePath(QStringLiteral("lock"));
    QDir().mkpath(lock);
    qputenv("FIREBIRD_LOCK", lock.toLocal8Bit());

    fixtures::Options options;
    options.billingRows = rows;
    fixtures::writePexaTables(paradox, options);
    std::printf("fixtures: %d billing rows written by pxlib into %s\n", rows, qPrintable(dir.path()));

    const QDate start(2000, 1, 1), end(2011, 12, 31);
    const ShortDateFormat dates = ShortDateFormat::system();
    const QString from = dates.format(start), to = dates.format(end);
    const QStringList period = {QStringLiteral("--tables"), QStringLiteral("cobranca"), QStringLiteral("--from"),
                                QStringLiteral("2000-01-01"), QStringLiteral("--to"), QStringLiteral("2011-12-31")};
    auto copy = [&](const QString& name, const QStringList& more) {
        const QString db = dir.filePath(name + QStringLiteral(".fdb"));
        createTargetDatabase(settings::clientLibrary(), db, connectParams());
        const Child c = runProgram(QStringList{QStringLiteral("copy"), QStringLiteral("--target"), db} + period + more,
                                   lock);
        if (c.status != 0 && c.status != 3)
            throw std::runtime_error("mudabase copy failed: " + c.err.toStdString());
        return c;
    };

    // 1. one transaction per row; the bare loop before and after the copy, its rate the mean of both, so
    // that a disk that slows down or speeds up during the run weighs on both sides alike
    const Bare bare1a = bareLoop(dir, QStringLiteral("bare1a"), from, to, 1);
    const Child copy1 = copy(QStringLiteral("copy1"), {});
    const Bare bare1b = bareLoop(dir, QStringLiteral("bare1b"), from, to, 1);
    const double copy1Rate = billingRate(copy1);
    const Bare bare1{(bare1a.rate + bare1b.rate) / 2, bare1a.rows};
    // 2. one transaction per 1000 rows, the same way
    const Bare bare1000a = bareLoop(dir, QStringLiteral("bare1000a"), from, to, 1000);
    const Child copy1000 = copy(QStringLiteral("copy1000"), {QStringLiteral("--commit-every"), QStringLiteral("1000")});
    const Bare bare1000b = bareLoop(dir, QStringLiteral("bare1000b"), from, to, 1000);
    const double copy1000Rate = billingRate(copy1000);
    const Bare bare1000{(bare1000a.rate + bare1000b.rate) / 2, bare1000a.rows};

    // 2b. the dry run on an empty target: one transaction for the whole run, rolled back
    const Child dryRun = copy(QStringLiteral("dryrun"), {QStringLiteral("--dry-run")});
    const double dryRunRate = billingRate(dryRun);
    {
        fb::Attachment att(fb::loadClient(settings::clientLibrary()),
                           dir.filePath(QStringLiteral("dryrun.fdb")), connectParams());
        const fb::Rows left = att.query(QStringLiteral("SELECT COUNT(*) FROM COBRANCA"));
        if (left.empty() || left.front().empty() || !left.front().front() ||
            left.front().front()->toInt() != 0)
            throw std::runtime_error("the dry run left rows in its target");
    }

    // 3. the window with CommitEvery=1000, the batched bare loop alternating with it in chunks of 1000
    writeSettings(ini, paradox, 1000);
    const QString windowDb = dir.filePath(QStringLiteral("window1000.fdb"));
    createTargetDatabase(settings::clientLibrary(), windowDb, connectParams());
    const QString lockBare = dir.filePath(QStringLiteral("lock-window-bare"));
    QDir().mkpath(lockBare);
    BareWorkerProcess worker(dir.filePath(QStringLiteral("window-bare.fdb")), from, to, lockBare, 1000);
    WindowRun window(worker, 1000);
    const WindowRunResult w = window.run(windowDb, start, end);
    worker.run(w.billingRows - worker.rowsDone());
    worker.finish();
    if (!w.finished || !w.messages.isEmpty())
        throw std::runtime_error("the window run did not end cleanly: " + w.messages.join(QLatin1Char('\n')).toStdString());
    const double windowRate = w.billingRows / (w.billingNs / 1e9);
    const double windowBareRate = worker.rowsDone() / (worker.nanoseconds() / 1e9);

    // 4. verify what copy --commit-every 1000 wrote
    const Child verify = runProgram(QStringList{QStringLiteral("verify"), QStringLiteral("--target"),
                                                dir.filePath(QStringLiteral("copy1000.fdb"))} +
                                        period,
                                    lock);
    if (verify.status != 0)
        throw std::runtime_error("mudabase verify found differences or failed: " + verify.out.toStdString() +
                                 verify.err.toStdString());

    std::printf("\nbilling rows in the period: %d\n", bare1.rows);
    std::printf("bare loop before and after the copy: %.0f and %.0f rows/s (a commit per row), %.0f and %.0f rows/s "
                "(every 1000)\n",
                bare1a.rate, bare1b.rate, bare1000a.rate, bare1000b.rate);
    std::printf("%-58s %9s %9s %7s %s\n", "", "tool", "bare", "ratio", "aim");
    std::printf("%-58s %9.0f %9.0f %7.3f %s\n", "mudabase copy, commit every row (rows/s)", copy1Rate, bare1.rate,
                copy1Rate / bare1.rate, ">= 0.95");
    std::printf("%-58s %9.0f %9.0f %7.3f %s\n", "mudabase copy --commit-every 1000 (rows/s)", copy1000Rate,
                bare1000.rate, copy1000Rate / bare1000.rate, ">= 0.8");
    std::printf("%-58s %9.0f %9.0f %7.3f %s\n", "mudabase copy --dry-run, one transaction (rows/s)",
                dryRunRate, bare1000.rate, dryRunRate / bare1000.rate, "close to --commit-every 1000");
    std::printf("%-58s %9.0f %9.0f %7.3f %s\n", "window, CommitEvery=1000, offscreen (rows/s)", windowRate,
                windowBareRate, windowRate / windowBareRate, ">= 0.7");
    std::printf("copy --commit-every 1000 over copy with a commit per row: %.1fx (aim >= 20x)\n",
                copy1000Rate / copy1Rate);
    std::printf("copy --dry-run over copy --commit-every 1000: %.2fx\n", dryRunRate / copy1000Rate);
    std::printf("mudabase verify, billing table: %.2f s for the whole program = %.0f rows/s; peak memory (VmHWM) %.1f MB\n",
                verify.seconds, bare1.rows / verify.seconds, mb(verify.peak));
    std::printf("mudabase copy peak memory: %.1f MB (commit every row), %.1f MB (every 1000)\n", mb(copy1.peak),
                mb(copy1000.peak));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--bare-worker") {
        QCoreApplication app(argc, argv);
        return runBareWorker(app.arguments().mid(2));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mudabase"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    try {
        return benchmark(rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cli: %s\n", e.what());
        return 1;
    }
}
