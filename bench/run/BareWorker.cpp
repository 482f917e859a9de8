/*
 * Runs the benchmark's bare insert loop in a child process and drives it from the parent over a
 * line protocol on the child's standard input and output. The parent, BareWorkerProcess, starts
 * this same executable with "--bare-worker" and waits for "ready N". It then sends one "run N" per
 * chunk, reads back "done ROWS NANOSECONDS" and adds both numbers to its totals, and sends "quit"
 * at the end. On the worker side, runBareWorker builds a Worker, which opens the source and the
 * target through the program's data module and filters the billing table. On each run the Worker
 * converts the next rows as the copier stores them, then times only their inserts, with one cached
 * insert statement per distinct column set.
 */
#include "BareWorker.h"

#include "BareInsertLoop.h"
#include "ConnectParams.h"
#include "Copiers.h"
#include "Failure.h"
#include "FbClient.h"
#include "MessageSink.h"
#include "Settings.h"
#include "TargetColumns.h"
#include "TargetSchema.h"
#include "Termination.h"
#include "fDM.h"
#include "fFunc.h"
#include "fTabelas.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Prints the program's messages on standard error and answers every question No, so the worker
// never waits on a dialog and its standard output carries only protocol lines.
class StderrDialogs : public MessageSink {
public:
    void showMessage(const QString& caption, const QString& text, MessageIcon, const QString&) override {
        std::fprintf(stderr, "bare worker: %s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool askQuestion(const QString&, const QString&, Answer) override { return false; }
};

// Each answer is one line, flushed at once because the parent blocks in readLine until a whole
// line has arrived.
void reply(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One source column of the billing table and how the copier converts it, taken from the target's
// declared columns (text, float, date or Null), which list the copied columns in the copier's order.
struct Column {
    QByteArray name; // as named in an INSERT
    SourceField* field;
    const target::DeclaredColumn* declared;
    int place; // among the target table's declared columns
};

// The declared kind of the target column chooses the conversion. Float and SmallInt both read the
// field as a float, a Null date becomes a Null value rather than a date, and Text falls through to
// the string read after the switch.
FieldValue convert(const Column& c) {
    switch (c.declared->kind) {
    case target::ColumnKind::Float:
    case target::ColumnKind::SmallInt:
        return FieldValue::number(c.field->asFloat());
    case target::ColumnKind::Date:
        return IIfVariant(c.field->isNull(), FieldValue::null(), FieldValue::dateTime(c.field->asDateTime()));
    case target::ColumnKind::Blob:
        return FieldValue::bytes(c.field->asBytes());
    case target::ColumnKind::Text:
        break;
    }
    return FieldValue::text(c.field->asString());
}

// A value as stored (TargetTable::storedValue) as the parameter the data module sends for it.
fb::Param param(const FieldValue& v, const target::DeclaredColumn& declared) {
    // Text is re-encoded to Windows-1252 and sized from the declared column. A Null has no
    // parameter and throws; run skips Null values before it calls this.
    switch (v.kind()) {
    case FieldValue::Kind::Text:
        return fb::Param::text(fb::toWin1252(v.asText()), static_cast<unsigned>(declared.size));
    case FieldValue::Kind::Double:
        return fb::Param::dbl(v.asDouble());
    case FieldValue::Kind::DateTime:
        return fb::Param::timestamp(v.asDateTime().date(), v.asDateTime().time().msecsSinceStartOfDay());
    case FieldValue::Kind::Bytes:
        return fb::Param::blob(v.asBytes());
    case FieldValue::Kind::Null:
        break;
    }
    throw Failure(QStringLiteral("bare worker: no parameter for a Null"));
}

// Rows in a row that share one column set (Null dates leave their column out of the INSERT).
struct Run {
    // The cached loop whose statement covers exactly this run's columns; Worker::loops_ owns it.
    BareInsertLoop* loop;
    // One parameter list per row, in the order of the loop's column names.
    std::vector<std::vector<fb::Param>> rows;
};

// Holds the open source, the data module and its own attachment for the whole life of the worker.
// The source cursor carries over between calls to run, so each run continues after the rows of the
// previous one.
class Worker {
public:
    Worker(const QString& database, const QString& startDate, const QString& endDate, int rowsPerTransaction)
        : every_(rowsPerTransaction) {
        // Creates the bare database fresh, then opens it and the Paradox tables the way the tool
        // does; the check below throws if either did not open.
        createTargetDatabase(settings::clientLibrary(), database, target::connectParams());
        AbrirBaseFirebird(database);
        AbrirTabelasParadox();
        if (termination::requested() || !DM || !F_Tabelas)
            throw Failure(QStringLiteral("the source tables or the bare database did not open"));
        SourceTable& source = F_Tabelas->TbCobranca;
        FiltrarTabela(source, billingPeriodFilter(startDate, endDate));
        // This filtered count is what the parent receives in the "ready" line.
        visible_ = source.recordCount();
        // Pairs each declared COBRANCA column with its source field, looked up by name, and with
        // its index in the data module's target table, which storedValue needs.
        for (const target::DeclaredColumn& d : target::declaredColumns("COBRANCA"))
            columns_.push_back({QByteArray(d.name), &source.fieldByName(QLatin1String(d.name)), &d,
                                DM->TbCobranca.fieldIndex(QLatin1String(d.name))});
        // The bare loop's own connection, beside the data module's (which converts the values).
        att_.emplace(fb::loadClient(settings::clientLibrary()), database, target::connectParams());
        // Leaves the source on its first filtered row, where the first run starts.
        source.first();
    }
    // Rolls back a batch that was never committed. It drops the cached loops before the attachment
    // they insert through, then closes the data module's database and the source tables.
    ~Worker() {
        if (tra_)
            tra_->rollback();
        loops_.clear();
        att_.reset();
        FecharBaseFirebird();
        FecharTabelasParadox();
    }

    int visible() const { return visible_; }

    // Prepares up to n rows, then times their inserts alone.
    std::pair<int, qint64> run(int n) {
        SourceTable& source = F_Tabelas->TbCobranca;
        TargetTable& target = DM->TbCobranca;
        std::vector<Run> runs;
        int prepared = 0;
        // This preparation is not timed. It stops after n rows or at the end of the filtered
        // table, so prepared can be less than n.
        for (; prepared < n && !source.eof(); ++prepared) {
            // The row as the data module sends it: each column's value as stored, only the columns holding
            // one.
            std::vector<QByteArray> names;
            std::vector<fb::Param> values;
            QByteArray key;
            for (const Column& c : columns_) {
                // A column whose stored value is Null is left out of both the statement and the
                // key. For example, two rows that differ only in whether a date is blank get
                // different keys and so different statements.
                const FieldValue v = target.storedValue(c.place, convert(c));
                if (v.isNull())
                    continue;
                names.push_back(c.name);
                values.push_back(param(v, *c.declared));
                key += c.name + ',';
            }
            source.next();
            // operator[] adds an empty entry for a new key. The loop is then built from this first
            // row's names and values, and it is reused for every later row with the same key.
            auto& loop = loops_[key];
            if (!loop)
                loop = std::make_unique<BareInsertLoop>(*att_, QStringLiteral("COBRANCA"), names, values);
            // A new Run starts whenever the statement changes, so rows keep their source order.
            // For example, keys A, A, B, A give three runs of 2, 1 and 1 rows.
            if (runs.empty() || runs.back().loop != loop.get())
                runs.push_back({loop.get(), {}});
            runs.back().rows.push_back(std::move(values));
        }
        QElapsedTimer timer;
        timer.start();
        // With every_ of 1 or less, each Run goes to the loop's own run, which uses one
        // transaction per row.
        if (every_ <= 1) {
            for (const Run& r : runs)
                r.loop->run(r.rows);
        } else {
            // One transaction per every_ rows, and the last one committed with the table's last row.
            fb::Attachment& att = *att_;
            for (const Run& r : runs)
                for (const auto& row : r.rows) {
                    // The transaction starts only when a row needs it and stays in tra_ across
                    // calls, so a batch can span chunks. With every_ = 100 and chunks of 250,
                    // commits fall after rows 100 and 200, and 50 rows carry into the next chunk.
                    if (!tra_)
                        tra_.emplace(att.startTransaction());
                    r.loop->insert(tra_->raw(), row);
                    if (++pending_ == every_)
                        commit();
                }
            // At the end of the table the partial batch is committed, so its rows are not lost to
            // the destructor's rollback.
            if (source.eof())
                commit();
        }
        // Reports the rows prepared, and each prepared row was inserted above; the time covers the
        // inserts only.
        return {prepared, timer.nsecsElapsed()};
    }

private:
    // The transaction is moved out and tra_ cleared before committing, so if the commit throws,
    // the destructor does not roll it back a second time.
    void commit() {
        if (tra_) {
            std::optional<fb::Transaction> t = std::move(tra_);
            tra_.reset();
            t->commit();
        }
        pending_ = 0;
    }

    // Rows per transaction as given on the command line; 0, for example from a non-numeric
    // argument, behaves like 1.
    int every_ = 1;
    std::optional<fb::Attachment> att_;
    std::optional<fb::Transaction> tra_;
    // Rows inserted into tra_ since it started.
    int pending_ = 0;
    std::vector<Column> columns_;
    // Keyed by the comma-joined column names, so that loops and their statements live across runs.
    std::map<QByteArray, std::unique_ptr<BareInsertLoop>> loops_;
    int visible_ = 0;
};

} // namespace

// Expects DATABASE START END and an optional ROWS_PER_TRANSACTION. It replies "ready", then serves
// "run N" lines until "quit" or the end of input, ignoring other lines. A failure while opening or
// running, including a non-numeric N from stoi, becomes one "error" line and exit code 1.
int runBareWorker(const QStringList& args) {
    if (args.size() != 3 && args.size() != 4) {
        reply("error usage: --bare-worker DATABASE START END [ROWS_PER_TRANSACTION]");
        return 2;
    }
    StderrDialogs dialogs;
    setMessageSink(&dialogs);
    try {
        Worker worker(args[0], args[1], args[2], args.size() > 3 ? args[3].toInt() : 1);
        reply("ready " + QByteArray::number(worker.visible()));
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.rfind("run ", 0) == 0) {
                const auto [rows, ns] = worker.run(std::stoi(line.substr(4)));
                reply("done " + QByteArray::number(rows) + ' ' + QByteArray::number(ns));
            } else if (line == "quit") {
                break;
            }
        }
    } catch (const std::exception& e) {
        reply("error " + failureText(e).toUtf8());
        return 1;
    }
    setMessageSink(nullptr);
    return 0;
}

// ---- parent side ------------------------------------------------------------------------------------

BareWorkerProcess::BareWorkerProcess(const QString& database, const QString& startDate,
                                     const QString& endDate, const QString& lockFolder,
                                     int rowsPerTransaction) {
    // The worker gets its own FIREBIRD_LOCK folder, apart from the parent's. Its standard error
    // passes straight through, while its standard output is read as the protocol.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lockFolder);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--bare-worker"), database, startDate, endDate, QString::number(rowsPerTransaction)});
    if (!process_.waitForStarted())
        throw std::runtime_error("the bare worker did not start: " + process_.errorString().toStdString());
    // Blocks until the worker has opened everything. Any other first line, such as "error TEXT",
    // becomes the exception's message.
    const QString ready = readLine();
    if (!ready.startsWith(QLatin1String("ready ")))
        throw std::runtime_error("bare worker: " + ready.toStdString());
    visible_ = ready.mid(6).toInt();
}

// Kills a worker that is still running, for example when an exception skipped finish.
BareWorkerProcess::~BareWorkerProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

// Waits with no timeout for a whole line. After the process has ended, lines it wrote before
// exiting are still returned before the exception is thrown.
QString BareWorkerProcess::readLine() {
    while (!process_.canReadLine()) {
        if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(-1)) {
            if (process_.canReadLine())
                break;
            throw std::runtime_error("the bare worker ended unexpectedly");
        }
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

qint64 BareWorkerProcess::run(int rows) {
    // Asking for zero or fewer rows returns 0 without contacting the worker; BenchRun's final call
    // asks for 0 when the chunks already caught up.
    if (rows <= 0)
        return 0;
    process_.write("run " + QByteArray::number(rows) + '\n');
    process_.waitForBytesWritten(-1);
    const QString done = readLine();
    const QStringList parts = done.split(QLatin1Char(' '));
    if (parts.size() != 3 || parts[0] != QLatin1String("done"))
        throw std::runtime_error("bare worker: " + done.toStdString());
    // The totals add up the worker's counts, which fall short of the rows asked for once the
    // filtered table runs out.
    done_ += parts[1].toInt();
    const qint64 ns = parts[2].toLongLong();
    ns_ += ns;
    return ns;
}

void BareWorkerProcess::finish() {
    // After "quit" the write channel is closed, so the worker's getline also ends. It then waits
    // up to 120 s and requires exit code 0.
    process_.write("quit\n");
    process_.waitForBytesWritten(-1);
    process_.closeWriteChannel();
    if (!process_.waitForFinished(120'000) || process_.exitCode() != 0)
        throw std::runtime_error("the bare worker did not end cleanly");
}
