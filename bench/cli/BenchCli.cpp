// bench_cli [--rounds N] [--large] [--memory-only] [ROWS]: the command line and the rows-per-transaction
// setting on ROWS generated billing rows (default 50 000), embedded engine. Each rate is measured beside a
// bare insert loop on the same rows (BareWorker: the rows converted as the copier does, then only the inserts
// timed), tool and bare loop interleaved for N rounds (default 3): bare, tool, bare, tool, ..., bare, each
// tool run set against the mean of the bare runs on either side of it. The ratio is printed as the median of
// the rounds with their spread (min-max), so a machine that is busy during part of the run shows as a wide
// spread rather than as one false figure:
//   1. `mudabase copy` with one transaction per row beside the bare loop with one transaction per row;
//   2. `mudabase copy --commit-every 1000` beside the bare loop with one transaction per 1000 rows;
//   3. `mudabase copy --dry-run` (the whole run in one transaction, rolled back) beside that loop; the target
//      is checked empty afterwards;
//   4. the window with [Firebird] CommitEvery=1000 (offscreen), the bare loop alternating with it in chunks
//      of 1000 rows inside each round;
//   5. `mudabase verify` on the rows copied in each round of 2: rows/s.
// Then the peak memory of the `mudabase copy` and `mudabase verify` processes (VmHWM of the child, read
// while it runs), at ROWS and, with --large or BENCH_CLI_LARGE=1, at 300 000 bills (writing those
// tables with pxlib takes minutes). --memory-only skips the rates. BENCH_CLI_PROGRAM runs another build's
// `mudabase` (e.g. to compare with an older one). The command line's rate is the one it prints for the
// billing table (reading, converting and writing); the temporary folder follows TMPDIR, so TMPDIR chooses the
// disk. Not part of the test suite; Linux only (/proc).

#include "BareWorker.h"
#include "ConnectParams.h"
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
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kLargeRows = 300000;

QString program() {
    const QString chosen = qEnvironmentVariable("BENCH_CLI_PROGRAM");
    return chosen.isEmpty() ? QStringLiteral(MUDABASE_PROGRAM) : chosen;
}

void writeSettings(const QString& path, const QString& folder, int commitEvery) {
    QFile shipped(QStringLiteral(MUDABASE_SHIPPED_SETTINGS));
    if (!shipped.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + shipped.fileName().toStdString());
    QByteArray out;
    for (const QByteArray& line : shipped.readAll().split('\n')) {
        if (line.startsWith("CommitEvery="))
            continue;
        out += (line.startsWith("AliasPexa=") ? "AliasPexa=" + QDir::fromNativeSeparators(folder).toUtf8()
                                              : line) +
               '\n';
        if (line.trimmed() == "[Firebird]")
            out += "CommitEvery=" + QByteArray::number(commitEvery) + '\n';
        // The runs' reports stay in the temporary folder and are not opened.
        if (line.trimmed() == "[Report]")
            out += "Folder=" +
                   QDir::fromNativeSeparators(QFileInfo(path).absolutePath() + QStringLiteral("/reports"))
                       .toUtf8() +
                   "\nOpen=0\n";
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

struct Child {
    int status = -1;
    QString err;
    QString out;
    double seconds = 0;
    long long peak = -1; // bytes: the child's VmHWM
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

// Runs the program with its output in files, reading its peak memory while it runs.
Child runProgram(const QStringList& args, const QString& lock, const QString& outputBase) {
    std::vector<QByteArray> argBytes{QFile::encodeName(program())};
    for (const QString& a : args)
        argBytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    std::vector<QByteArray> envBytes;
    for (const QString& e : env.toStringList())
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const QString outPath = outputBase + QStringLiteral(".out"),
                  errPath = outputBase + QStringLiteral(".err");
    const QByteArray outName = QFile::encodeName(outPath), errName = QFile::encodeName(errPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("mudabase did not start: " + std::string(std::strerror(spawned)));
    // The child's rusage would not do: a child started by vfork (posix_spawn) or fork counts this process's
    // own peak in its ru_maxrss when it calls exec. VmHWM is the peak of the child's own memory alone; it
    // only grows, so the last reading before the end holds all but the last few milliseconds.
    Child c;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error("lost track of mudabase: " + std::string(std::strerror(errno)));
        c.peak = std::max(c.peak, peakOf(pid));
        QThread::msleep(5);
    }
    c.seconds = t.nsecsElapsed() / 1e9;
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.out = QString::fromUtf8(readAll(outPath));
    c.err = QString::fromUtf8(readAll(errPath));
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

double mb(long long bytes) {
    return bytes / (1024.0 * 1024.0);
}

struct Spread {
    double median = 0, min = 0, max = 0;
};

Spread spreadOf(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

// One line of the rate table: the tool's and the bare loop's median rates, the median ratio and its spread.
struct Measured {
    std::vector<double> tool, bare, ratio;
    long long peak = -1;
};

void printRow(const char* what, const Measured& m, const char* aim) {
    const Spread t = spreadOf(m.tool), b = spreadOf(m.bare), r = spreadOf(m.ratio);
    std::printf("%-50s %9.0f %9.0f %7.3f  %5.3f-%5.3f  %s\n", what, t.median, b.median, r.median, r.min,
                r.max, aim);
}

class Bench {
public:
    Bench(QTemporaryDir& dir, int rows) : dir_(dir), rows_(rows) {}

    // Writes the tables and the settings for `rows` billing rows into their own folder.
    void prepare(const QString& name) {
        paradox_ = dir_.filePath(name);
        ini_ = dir_.filePath(name + QStringLiteral(".ini"));
        writeSettings(ini_, paradox_, 1);
        qputenv("MUDABASE_CONFIG", ini_.toLocal8Bit());
        lock_ = dir_.filePath(QStringLiteral("lock"));
        QDir().mkpath(lock_);
        qputenv("FIREBIRD_LOCK", lock_.toLocal8Bit());
        fixtures::Options options;
        options.billingRows = rows_;
        QElapsedTimer t;
        t.start();
        fixtures::writePexaTables(paradox_, options);
        std::printf("fixtures: %d billing rows written by pxlib in %.0f s into %s\n", rows_,
                    t.nsecsElapsed() / 1e9, qPrintable(paradox_));
        std::fflush(stdout);
    }

    Child copy(const QStringList& more) {
        const QString name = QStringLiteral("copy%1").arg(++runs_);
        const QString db = dir_.filePath(name + QStringLiteral(".fdb"));
        createTargetDatabase(settings::clientLibrary(), db, target::connectParams());
        Child c =
            runProgram(QStringList{QStringLiteral("copy"), QStringLiteral("--target"), db} + period() + more,
                       lock_, dir_.filePath(name));
        if (c.status != 0 && c.status != 3)
            throw std::runtime_error("mudabase copy failed: " + c.err.toStdString());
        lastTarget_ = db;
        return c;
    }

    Child verify(const QString& db) {
        Child c = runProgram(QStringList{QStringLiteral("verify"), QStringLiteral("--target"), db} + period(),
                             lock_, dir_.filePath(QStringLiteral("verify%1").arg(++runs_)));
        if (c.status != 0)
            throw std::runtime_error("mudabase verify found differences or failed: " + c.out.toStdString() +
                                     c.err.toStdString());
        return c;
    }

    double bareLoop(int every) {
        const QString name = QStringLiteral("bare%1").arg(++runs_);
        const QString lock = dir_.filePath(QStringLiteral("lock-") + name);
        QDir().mkpath(lock);
        BareWorkerProcess worker(dir_.filePath(name + QStringLiteral(".fdb")), from(), to(), lock, every);
        worker.run(worker.visibleRows());
        worker.finish();
        inPeriod_ = worker.rowsDone();
        return worker.rowsDone() / (worker.nanoseconds() / 1e9);
    }

    // bare, tool, bare, tool, ..., bare: each tool run beside the mean of the bare runs around it.
    Measured interleaved(int rounds, int every, const QStringList& more,
                         std::vector<QString>* targets = nullptr) {
        Measured m;
        double before = bareLoop(every);
        for (int i = 0; i < rounds; ++i) {
            const Child c = copy(more);
            const double after = bareLoop(every);
            const double bare = (before + after) / 2;
            m.tool.push_back(billingRate(c));
            m.bare.push_back(bare);
            m.ratio.push_back(m.tool.back() / bare);
            m.peak = std::max(m.peak, c.peak);
            if (targets)
                targets->push_back(lastTarget_);
            before = after;
        }
        return m;
    }

    // The window with CommitEvery=1000, the bare loop alternating with it in chunks of 1000 inside each
    // round. Each round runs in a process of its own (this program with --window-round): a window that has
    // run once leaves the application quitting.
    Measured window(int rounds) {
        Measured m;
        writeSettings(ini_, paradox_, 1000);
        for (int i = 0; i < rounds; ++i) {
            const QString name = QStringLiteral("window%1").arg(++runs_);
            const QString db = dir_.filePath(name + QStringLiteral(".fdb"));
            createTargetDatabase(settings::clientLibrary(), db, target::connectParams());
            const QString lockBare = dir_.filePath(QStringLiteral("lock-") + name);
            QDir().mkpath(lockBare);
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--window-round"), db, dir_.filePath(name + QStringLiteral("-bare.fdb")),
                     lockBare});
            if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                throw std::runtime_error("the window round failed");
            const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
            if (f.size() != 4)
                throw std::runtime_error("the window round printed no figures");
            m.tool.push_back(f[0].toDouble() / (f[1].toDouble() / 1e9));
            m.bare.push_back(f[2].toDouble() / (f[3].toDouble() / 1e9));
            m.ratio.push_back(m.tool.back() / m.bare.back());
        }
        writeSettings(ini_, paradox_, 1);
        return m;
    }

    // One window round (the child's side): prints "ROWS NANOSECONDS BARE_ROWS BARE_NANOSECONDS".
    static int windowRound(const QStringList& args) {
        if (args.size() != 3)
            return 2;
        BareWorkerProcess worker(args[1], from(), to(), args[2], 1000);
        WindowRun run(worker, 1000);
        const WindowRunResult w = run.run(args[0], kStart, kEnd);
        worker.run(w.billingRows - worker.rowsDone());
        worker.finish();
        if (!w.finished || !w.messages.isEmpty()) {
            std::fprintf(stderr, "bench_cli: the window run did not end cleanly: %s\n",
                         qPrintable(w.messages.join(QLatin1Char('\n'))));
            return 1;
        }
        std::printf("%d %lld %d %lld\n", w.billingRows, static_cast<long long>(w.billingNs),
                    worker.rowsDone(), static_cast<long long>(worker.nanoseconds()));
        return 0;
    }

    void checkEmpty(const QString& db) {
        fb::Attachment att(fb::loadClient(settings::clientLibrary()), db, target::connectParams());
        const fb::Rows left = att.query(QStringLiteral("SELECT COUNT(*) FROM COBRANCA"));
        if (left.empty() || left.front().empty() || !left.front().front() ||
            left.front().front()->toInt() != 0)
            throw std::runtime_error("the dry run left rows in its target");
    }

    const QString& lastTarget() const { return lastTarget_; }
    int inPeriod() const { return inPeriod_; }
    void setRows(int rows) { rows_ = rows; }

private:
    static inline const QDate kStart{2000, 1, 1}, kEnd{2011, 12, 31};
    static QString from() { return ShortDateFormat::system().format(kStart); }
    static QString to() { return ShortDateFormat::system().format(kEnd); }
    static QStringList period() {
        return {QStringLiteral("--tables"),   QStringLiteral("cobranca"), QStringLiteral("--from"),
                QStringLiteral("2000-01-01"), QStringLiteral("--to"),     QStringLiteral("2011-12-31")};
    }

    QTemporaryDir& dir_;
    int rows_;
    QString paradox_, ini_, lock_, lastTarget_;
    int runs_ = 0;
    int inPeriod_ = 0;
};

struct Memory {
    int rows = 0;
    long long copy = -1, verify = -1;
    double copySeconds = 0, verifySeconds = 0;
};

// One copy with 1000 rows per transaction and one verify of what it wrote, each measured as a process of its
// own.
Memory memoryAt(Bench& bench, int rows) {
    Memory m;
    m.rows = rows;
    const Child c = bench.copy({QStringLiteral("--commit-every"), QStringLiteral("1000")});
    const Child v = bench.verify(bench.lastTarget());
    m.copy = c.peak;
    m.copySeconds = c.seconds;
    m.verify = v.peak;
    m.verifySeconds = v.seconds;
    return m;
}

struct Options {
    int rows = 50000;
    int rounds = 3;
    bool large = false;
    bool memoryOnly = false;
};

// The options, declared once with their help text; the usage is generated from them.
struct OptionSpec {
    const char* name;
    const char* value; // nullptr: a flag
    const char* help;
};
const OptionSpec kOptions[] = {
    {"--rounds", "N", "tool and bare loop interleaved N times (default 3); the median ratio and its spread"},
    {"--large", nullptr, "also the peak memory at 300 000 bills (BENCH_CLI_LARGE=1 does the same)"},
    {"--memory-only", nullptr, "only the peak memory of copy and verify, no rates"},
};

int usage() {
    std::fprintf(stderr,
                 "usage: bench_cli [options] [ROWS]   (ROWS: generated billing rows, default 50000)\n");
    for (const OptionSpec& o : kOptions)
        std::fprintf(stderr, "  %-22s %s\n",
                     (std::string(o.name) + (o.value ? std::string(" ") + o.value : "")).c_str(), o.help);
    return 2;
}

int benchmark(const Options& o) {
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    std::printf("mudabase: %s\n", qPrintable(program()));
    Bench bench(dir, o.rows);
    bench.prepare(QStringLiteral("paradox"));

    std::vector<Memory> memory;
    if (!o.memoryOnly) {
        std::vector<QString> copied;
        const Measured perRow = bench.interleaved(o.rounds, 1, {});
        const Measured every1000 = bench.interleaved(
            o.rounds, 1000, {QStringLiteral("--commit-every"), QStringLiteral("1000")}, &copied);
        std::vector<QString> dryTargets;
        const Measured dryRun = bench.interleaved(o.rounds, 1000, {QStringLiteral("--dry-run")}, &dryTargets);
        bench.checkEmpty(dryTargets.front());
        const Measured window = bench.window(o.rounds);
        Measured verify;
        for (const QString& db : copied) {
            const Child v = bench.verify(db);
            verify.tool.push_back(bench.inPeriod() / v.seconds);
            verify.peak = std::max(verify.peak, v.peak);
        }

        std::printf("\nbilling rows in the period: %d; %d rounds, tool and bare loop interleaved\n",
                    bench.inPeriod(), o.rounds);
        std::printf("%-50s %9s %9s %7s  %-11s  %s\n", "rows/s, medians of the rounds", "tool", "bare",
                    "ratio", "min-max", "aim");
        printRow("mudabase copy, commit every row", perRow, ">= 0.95");
        printRow("mudabase copy --commit-every 1000", every1000, ">= 0.85");
        printRow("mudabase copy --dry-run, one transaction", dryRun, "close to --commit-every 1000");
        printRow("window, CommitEvery=1000, offscreen", window, ">= 0.8");
        const Spread c1 = spreadOf(perRow.tool), c1000 = spreadOf(every1000.tool), v = spreadOf(verify.tool);
        std::printf("copy --commit-every 1000 over copy with a commit per row: %.1fx (aim >= 20x)\n",
                    c1000.median / c1.median);
        std::printf(
            "mudabase verify, billing table, whole program: %.0f rows/s (%.0f-%.0f), %.2fx the rate of "
            "copy --commit-every 1000 (aim >= 1)\n",
            v.median, v.min, v.max, v.median / c1000.median);
        std::printf(
            "peak memory of the rate runs: copy %.1f MB (a commit per row), %.1f MB (every 1000); verify "
            "%.1f MB\n",
            mb(perRow.peak), mb(every1000.peak), mb(verify.peak));
        std::fflush(stdout);
        Memory m;
        m.rows = o.rows;
        m.copy = every1000.peak;
        m.verify = verify.peak;
        memory.push_back(m);
    } else {
        memory.push_back(memoryAt(bench, o.rows));
    }

    if (o.large && o.rows != kLargeRows) {
        bench.setRows(kLargeRows);
        bench.prepare(QStringLiteral("paradox-large"));
        memory.push_back(memoryAt(bench, kLargeRows));
    }

    std::printf("\npeak memory (VmHWM of the process)          bills   copy --commit-every 1000   verify\n");
    for (const Memory& m : memory)
        std::printf("%-42s %7d %15.1f MB %13.1f MB\n", "", m.rows, mb(m.copy), mb(m.verify));
    std::printf("aims at 300 000 bills: copy <= 60 MB, verify <= 80 MB\n");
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

    if (argc > 1 && QByteArray(argv[1]) == "--window-round") {
        try {
            return Bench::windowRound(QCoreApplication::arguments().mid(2));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_cli: %s\n", e.what());
            return 1;
        }
    }

    Options o;
    o.large = qEnvironmentVariable("BENCH_CLI_LARGE") == QLatin1String("1");
    const QStringList args = QCoreApplication::arguments().mid(1);
    bool rowsGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        bool ok = true;
        if (a == QLatin1String("--rounds") && i + 1 < args.size())
            o.rounds = args[++i].toInt(&ok);
        else if (a == QLatin1String("--large"))
            o.large = true;
        else if (a == QLatin1String("--memory-only"))
            o.memoryOnly = true;
        else if (!a.startsWith(QLatin1String("--")) && !rowsGiven)
            o.rows = a.toInt(&ok), rowsGiven = true;
        else
            return usage();
        if (!ok || o.rounds < 1 || o.rows < 1)
            return usage();
    }
    try {
        return benchmark(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cli: %s\n", e.what());
        return 1;
    }
}
