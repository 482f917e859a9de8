// bench_run [ROWS [CHUNK]]: the whole tool end to end. Writes the six tables of the old system with the
// pxlib fixture writer (ROWS billing rows, default 50 000) into a temporary folder, creates an empty target
// database from the shipped schema and a settings file whose AliasPexa names that folder, then runs the
// real main window on the offscreen platform: every table ticked and selected, a period covering every
// dated billing row, the target path, Iniciar, Yes. Prints the rows copied, the time, rows/s and the peak
// memory, and beside it the bare insert loop (BareInsertLoop: prepare once; per row start, execute,
// commit) on the same billing rows into a fresh database in the same folder, run by a worker process in
// chunks of CHUNK rows (default 250) that alternate with the tool's copy. The temporary folder follows
// TMPDIR, so both databases are on the disk it names.

#include "BareWorker.h"
#include "ConnectParams.h"
#include "FbAttachment.h"
#include "PexaFixtures.h"
#include "ProcessMemory.h"
#include "Settings.h"
#include "ShortDate.h"
#include "TargetSchema.h"
#include "WindowRun.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// The shipped settings with AliasPexa pointing at the folder.
void writeSettings(const QString& path, const QString& folder, const QString& reports) {
    QFile shipped(QStringLiteral(MUDABASE_SHIPPED_SETTINGS));
    if (!shipped.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + shipped.fileName().toStdString());
    QByteArray out;
    for (const QByteArray& line : shipped.readAll().split('\n'))
        out += (line.startsWith("AliasPexa=") ? "AliasPexa=" + QDir::fromNativeSeparators(folder).toUtf8()
                                              : line) +
               '\n';
    // The run's report goes into the benchmark's own folder; it is measured with the run.
    out += "[Report]\nFolder=" + QDir::fromNativeSeparators(reports).toUtf8() + "\nOpen=0\n";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

double mb(long long bytes) {
    return bytes / (1024.0 * 1024.0);
}

const char* const kTables[] = {"CLIENTES", "COBRANCA", "HISTORIC", "PARA_SIS", "PSWPEXA", "VALORES"};

// The billing rows of a database in key order, every column.
fb::Rows billingRows(fb::Attachment& att) {
    return att.query(QStringLiteral(
        "SELECT COD_CLI, MES, ANO, NMES, EMISSAO, PAGINA, VR_HONO, XEROX_CO, VR_XEROXCO, XEROX_AU, "
        "VR_XEROXAU, "
        "RECONHE1, VR_FIRMA, HISTORICO1, HISTORICO5, VR_HISTO1, HISTORICO2, HISTORICO6, VR_HISTO2, "
        "HISTORICO3, "
        "HISTORICO7, VR_HISTO3, HISTORICO4, HISTORICO8, VR_HISTO4, OBS1, OBS2, DT_LIQUIDA, VR_PAGO "
        "FROM COBRANCA ORDER BY COD_CLI, MES, ANO"));
}

int benchmark(int rows, int chunk) {
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    const QString paradox = dir.filePath(QStringLiteral("paradox"));
    const QString target = dir.filePath(QStringLiteral("target.fdb"));
    const QString bare = dir.filePath(QStringLiteral("bare.fdb"));
    QDir().mkpath(dir.filePath(QStringLiteral("lock")));
    QDir().mkpath(dir.filePath(QStringLiteral("lock-bare")));
    qputenv("FIREBIRD_LOCK", dir.filePath(QStringLiteral("lock")).toLocal8Bit());
    const QString ini = dir.filePath(QStringLiteral("mudabase.ini"));
    writeSettings(ini, paradox, dir.filePath(QStringLiteral("reports")));
    qputenv("MUDABASE_CONFIG", ini.toLocal8Bit());

    QElapsedTimer writing;
    writing.start();
    fixtures::Options options;
    options.billingRows = rows;
    fixtures::writePexaTables(paradox, options);
    std::printf("fixtures: %d billing rows and the other five tables written by pxlib in %.1f s into %s\n",
                rows, writing.nsecsElapsed() / 1e9, qPrintable(dir.path()));
    createTargetDatabase(settings::clientLibrary(), target, target::connectParams());

    // Every generated billing row is issued between 2001 and 2010.
    const QDate start(2000, 1, 1), end(2011, 12, 31);
    const ShortDateFormat dates = ShortDateFormat::system();
    BareWorkerProcess worker(bare, dates.format(start), dates.format(end),
                             dir.filePath(QStringLiteral("lock-bare")));

    const bool peakReset = process_memory::resetPeak();
    const long long before = process_memory::resident();
    WindowRun window(worker, chunk);
    const WindowRunResult r = window.run(target, start, end);
    const long long peak = process_memory::peakResident();

    // What the tool copied after the last chunk goes to the worker now.
    worker.run(r.billingRows - worker.rowsDone());
    worker.finish();

    for (const QString& m : r.messages)
        std::fprintf(stderr, "message shown: %s\n", qPrintable(m));
    if (!r.finished || !r.messages.isEmpty())
        throw std::runtime_error("the run did not end cleanly");

    // What the databases hold: the rows copied, and the bare rows being the tool's rows.
    auto client = fb::loadClient(settings::clientLibrary());
    long long copied = 0;
    fb::Rows toolBilling, bareBilling;
    {
        fb::Attachment att(client, target, target::connectParams());
        for (const char* t : kTables)
            copied += att.query(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(t))
                          .at(0)
                          .at(0)
                          ->toLongLong();
        toolBilling = billingRows(att);
        att.detach();
    }
    {
        qputenv("FIREBIRD_LOCK", dir.filePath(QStringLiteral("lock-bare")).toLocal8Bit());
        fb::Attachment att(client, bare, target::connectParams());
        bareBilling = billingRows(att);
        att.detach();
    }
    const bool same = toolBilling == bareBilling;

    std::printf("run through the main window (offscreen), all six tables, period %s to %s:\n",
                qPrintable(dates.format(start)), qPrintable(dates.format(end)));
    std::printf("  checks, opening, question  %8.3f s\n", r.openNs / 1e9);
    for (const TableTiming& t : r.tables)
        std::printf("  %s %6d rows  %8.3f s  %7.0f rows/s\n", qPrintable(t.text.leftJustified(12)), t.rows,
                    t.ns / 1e9, t.ns ? t.rows / (t.ns / 1e9) : 0.0);
    std::printf("total rows copied: %lld in %.3f s (click to \"Processo encerrado!\") = %.0f rows/s\n",
                copied, r.runNs / 1e9, copied / (r.runNs / 1e9));
    std::printf("final pause Aguardar(2) and closing, not counted: %.3f s\n", r.pauseAndCloseNs / 1e9);
    std::printf("peak memory (VmHWM): %.1f MB%s (resident before the click: %.1f MB)\n", mb(peak),
                peakReset ? ", counted from the click" : "", mb(before));
    const double toolRate = r.billingRows / (r.billingNs / 1e9);
    const double bareRate = worker.rowsDone() / (worker.nanoseconds() / 1e9);
    std::printf("billing copy through the window: %d rows in %.3f s = %.0f rows/s (%.3f ms/row)\n",
                r.billingRows, r.billingNs / 1e9, toolRate, r.billingNs / 1e6 / r.billingRows);
    std::printf(
        "bare loop, same rows, fresh database, chunks of %d alternating with the copy: %d rows in %.3f s = "
        "%.0f rows/s (%.3f ms/row)\n",
        chunk, worker.rowsDone(), worker.nanoseconds() / 1e9, bareRate,
        worker.nanoseconds() / 1e6 / worker.rowsDone());
    std::printf("ratio tool/bare: %.3f (target >= 0.9)\n", toolRate / bareRate);
    std::printf("bare rows equal to the rows the tool wrote: %s (%zu rows)\n", same ? "yes" : "NO",
                toolBilling.size());
    return same && worker.rowsDone() == r.billingRows ? 0 : 1;
}

} // namespace

// The offscreen platform says so for every window shown; nothing the benchmark needs.
QtMessageHandler g_previousHandler = nullptr;
void quietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--bare-worker") {
        QCoreApplication app(argc, argv);
        return runBareWorker(app.arguments().mid(2));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_previousHandler = qInstallMessageHandler(quietPlatformNotes);
    QApplication app(argc, argv);
    // As the program itself sets up.
    QApplication::setApplicationName(QStringLiteral("Mudabase"));
    QApplication::setApplicationDisplayName(QStringLiteral("Mudabase"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    const int chunk = argc > 2 ? std::max(1, std::atoi(argv[2])) : 250;
    try {
        return benchmark(rows, chunk);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_run: %s\n", e.what());
        return 1;
    }
}
