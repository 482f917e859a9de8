/*
 * Collects one run's report: a text file, refused.csv and left-out.csv in a folder of its own.
 * Until keep(), lines wait in pending_ and CSV rows in pendingCsv_; keep() makes the folder and
 * writes them, after which each line or row is written and flushed at once. A write failure warns
 * once on stderr, drops all files and lets the run go on. Per-table figures gather in table_
 * between beginTable and endTable, run totals in counts_, and finish() turns those totals into the
 * result line.
 */
#include "RunReport.h"

#include "Causes.h"
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace report {
namespace {

// These names also appear in the report's own "ver ..." hints, so the texts always point at the
// files that are written.
const QString kText = QStringLiteral("report.txt");
const QString kRefused = QStringLiteral("refused.csv");
const QString kLeftOut = QStringLiteral("left-out.csv");

void toStderr(const QString& text) {
    causes::printLine(text);
}

QString yesNo(bool b) {
    return b ? QStringLiteral("sim") : QStringLiteral("não");
}

// The table's columns: header and width (numbers are right-aligned under their header).
struct Column {
    const char* header;
    int width;
};
// cell() left-justifies the first three columns and right-justifies the counts; leftJustified does
// not cut, so a longer name only widens its line.
const Column kColumns[] = {
    {"Tabela", 12},     {"Marcada", 7},          {"Esvaziada", 9},          {"Lidas", 7},
    {"No período", 10}, {"Fora do período", 15}, {"EMISSAO em branco", 17}, {"Gravadas", 8},
    {"Recusadas", 9},   {"No destino", 10}};

QString cell(const QString& text, int column) {
    const int w = kColumns[column].width;
    return column == 0 || column == 1 || column == 2 ? text.leftJustified(w) : text.rightJustified(w);
}

// A negative count is shown as "-", e.g. a period count that was never set.
QString number(int n) {
    return n < 0 ? QStringLiteral("-") : QString::number(n);
}

// "  Causa: text", the text's further lines under its first one.
QString labelled(const QString& label, const QString& text) {
    QString t = text;
    while (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\n'), QLatin1Char('\n') + QString(label.size(), QLatin1Char(' ')));
    return label + t;
}

// The settings file the run reads, or the one it looked for when there is none.
QString settingsLine() {
    const QString path = settings::filePath();
    if (path.isEmpty())
        return QStringLiteral("Arquivo de configuração: nenhum; usados os valores padrão");
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (!QFileInfo(path).isFile())
        return QStringLiteral("Arquivo de configuração: %1 não existe; usados os valores padrão").arg(shown);
    return QStringLiteral("Arquivo de configuração: ") + shown;
}

// A target names a file on this machine when it is not one of the client's server forms (host:path,
// host/port:path, \\host\path, protocol://...). A drive letter's colon is not a server's.
bool localTarget(const QString& path) {
    // "C:\dados.fdb" is local, its colon at index 1 after a letter; "srv:/dados.fdb" and
    // "srv/3050:x" are not; a path with no colon is local.
    if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//")) ||
        path.contains(QLatin1String("://")))
        return false;
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    return colon < 0 || (colon == 1 && path.at(0).isLetter());
}

// "1 linha recusada", "7 linhas recusadas": the count and the singular or plural words.
QString counted(int n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

} // namespace

// The configured folder first, else the application's local data location, else ~/.mudabase, with
// "reports" under the latter two.
QString RunReport::folderFromSettings() {
    const std::optional<QString> f = settings::reportFolder();
    if (f)
        return *f;
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (data.isEmpty())
        data = QDir::home().filePath(QStringLiteral(".mudabase"));
    return QDir(data).filePath(QStringLiteral("reports"));
}

// The sinks capture this, so the destructor and finish() clear them before the object can go away.
RunReport::RunReport(QString baseFolder, QDateTime startedAt)
    : base_(std::move(baseFolder)), started_(std::move(startedAt)) {
    pending_ << QStringLiteral("Mudabase - relatório da transferência de dados")
             << QStringLiteral("Início: ") + started_.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
             << settingsLine();
    causes::setSink([this](const QString& t) { onCause(t); });
    causes::setShownSink([this](const QString& t) { onShown(t); });
}

// A kept report that was never finished still gets its result line.
RunReport::~RunReport() {
    causes::setSink({});
    causes::setShownSink({});
    if (kept_ && !finished_)
        finish();
}

// ---- writing ---------------------------------------------------------------------------------------------

void RunReport::failWriting(const QString& what) {
    // Resetting all three files turns later writes into no-ops: writeLine checks text_ and csvRow
    // checks broken_.
    if (!broken_)
        toStderr(
            QStringLiteral("Relatório da execução: não foi possível gravar %1; a transferência continua.")
                .arg(QDir::toNativeSeparators(what)));
    broken_ = true;
    text_.reset();
    refused_.reset();
    leftOut_.reset();
}

void RunReport::writeLine(const QString& text) {
    if (!text_)
        return;
    const QByteArray b = textFileLine(text);
    // Each line is flushed so that a run killed midway leaves what it had written.
    if (text_->write(b) != b.size() || !text_->flush())
        failWriting(text_->fileName());
}

void RunReport::line(const QString& text) {
    // Loose causes are written before the text, each as its own labelled line; the list is emptied
    // first, so the recursive call does not repeat them.
    if (!looseCauses_.isEmpty()) {
        const QStringList c = std::exchange(looseCauses_, {});
        for (const QString& cause : c)
            line(labelled(QStringLiteral("Causa: "), cause));
    }
    if (!kept_) {
        pending_ << text;
        return;
    }
    writeLine(text);
}

void RunReport::keep() {
    if (kept_)
        return;
    kept_ = true;
    if (!looseCauses_.isEmpty()) {
        for (const QString& cause : std::exchange(looseCauses_, {}))
            pending_ << labelled(QStringLiteral("Causa: "), cause);
    }
    // With no base folder kept_ is still set, so later lines and rows are dropped while counts
    // keep adding up.
    if (base_.isEmpty())
        return; // turned off: the counts are kept, nothing is written
    // One folder per run, named by its start time; a run started in the same second gets a suffix.
    const QString stamp = started_.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss"));
    runFolder_ = makeRunFolder(base_, stamp);
    if (runFolder_.isEmpty()) {
        failWriting(QDir(base_).filePath(stamp));
        return;
    }
    text_ = std::make_unique<QFile>(QDir(runFolder_).filePath(kText));
    if (!createOwnerFile(*text_)) {
        failWriting(text_->fileName());
        return;
    }
    // The head goes before any line, and the pending lines follow in the order they were given.
    if (const QByteArray head = textFileHead(); text_->write(head) != head.size()) {
        failWriting(text_->fileName());
        return;
    }
    for (const QString& l : std::exchange(pending_, {}))
        writeLine(l);
    // Each waiting row goes to the file its name picks, in the order it came.
    for (const auto& [file, cells] : std::exchange(pendingCsv_, {}))
        csvRow(file == kRefused ? refused_ : leftOut_, file, cells);
}

void RunReport::csvRow(std::unique_ptr<CsvFile>& file, const QString& name, const QStringList& cells) {
    if (!kept_) {
        pendingCsv_.emplace_back(name, cells);
        return;
    }
    if (runFolder_.isEmpty() || broken_)
        return;
    // CSV files are created on their first row, so a run with no refused rows has no refused.csv.
    if (!file) {
        file = std::make_unique<CsvFile>();
        if (!file->create(QDir(runFolder_).filePath(name),
                          {QStringLiteral("Tabela"), QStringLiteral("Chave"), QStringLiteral("Motivo"),
                           QStringLiteral("SQLSTATE"), QStringLiteral("Valores (campo=valor)")})) {
            failWriting(file->fileName());
            return;
        }
    }
    // Each row is flushed at once, like the text lines.
    if (!file->write(cells) || !file->flush())
        failWriting(file->fileName());
}

// ---- the run ---------------------------------------------------------------------------------------------

QString commandText(const QStringList& words) {
#ifdef Q_OS_WIN
    const QString safe = QStringLiteral("-_./=:,@+\\"); // a backslash separates folders
#else
    const QString safe = QStringLiteral("-_./=:,@%+");
#endif
    QStringList out;
    out.reserve(words.size());
    for (const QString& w : words) {
        // An empty word, or one with any character outside letters, digits and the safe set, is
        // quoted.
        bool plain = !w.isEmpty();
        for (QChar c : w)
            if (!(c.isLetterOrNumber() || safe.contains(c))) {
                plain = false;
                break;
            }
        if (plain) {
            out << w;
            continue;
        }
#ifdef Q_OS_WIN
        // As cmd.exe and the C runtime read it: double quotes, a quote inside escaped.
        QString q = w;
        q.replace(QLatin1Char('"'), QLatin1String("\\\""));
        out << QLatin1Char('"') + q + QLatin1Char('"');
#else
        // As a POSIX shell reads it: single quotes, a quote inside closed, escaped and reopened.
        QString q = w;
        // it's becomes 'it'\''s'.
        q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        out << QLatin1Char('\'') + q + QLatin1Char('\'');
#endif
    }
    return out.join(QLatin1Char(' '));
}

void RunReport::setCommand(const QString& text) {
    line(QStringLiteral("Comando: ") + text);
}

void RunReport::setSourceFolder(const QString& folder) {
    line(QStringLiteral("Origem (tabelas Paradox): ") + QDir::toNativeSeparators(folder));
}

void RunReport::addSourceTable(const QString& file, int codePage, const QString& codePageOrigin, int rows) {
    line(QStringLiteral("  %1: página de código %2 (%3), ").arg(file).arg(codePage).arg(codePageOrigin) +
         counted(rows, "linha", "linhas"));
}

// Only the first call counts; before keep() the line goes to the very front of the waiting lines,
// above the title.
void RunReport::setDryRun() {
    if (dryRun_)
        return;
    dryRun_ = true;
    const QString first = QStringLiteral("Simulação: nada foi gravado na base de destino");
    if (kept_)
        line(first);
    else
        pending_.prepend(first);
}

// Each warning is counted and kept as well as written.
void RunReport::addWarning(const QString& text) {
    ++counts_.warnings;
    warnings_ << text;
    line(QStringLiteral("Aviso: ") + text);
}

void RunReport::setTarget(const QString& path) {
    QString text = QStringLiteral("Destino (base Firebird): ") + path;
    // A relative path is read from the folder the program was started in: say which file that is.
    if (!path.isEmpty() && localTarget(path) && QFileInfo(path).isRelative())
        text += QStringLiteral(" (%1)").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    line(text);
}

void RunReport::setCommitEvery(int rows) {
    // setDryRun must come first for this line to describe the dry run; rows of 1 or less mean one
    // transaction per row.
    if (dryRun_) {
        line(QStringLiteral("Gravação: simulação, uma só transação para a execução inteira, desfeita no fim "
                            "(nenhum commit)"));
        return;
    }
    line(
        rows <= 1
            ? QStringLiteral("Gravação: uma transação por linha (commit a cada linha)")
            : QStringLiteral("Gravação: uma transação a cada %1 linhas (commit a cada %1 linhas)").arg(rows));
}

void RunReport::setPeriod(const QString& from, const QString& to) {
    line(QStringLiteral("Período: %1 a %2").arg(from, to));
}

void RunReport::setEmptying(bool on) {
    line(QStringLiteral("Excluir os dados das tabelas antes da transferência: ") + yesNo(on));
}

void RunReport::runFailure(const QString& text) {
    ++counts_.runFailures;
    line(labelled(QStringLiteral("Falha: "), text));
}

// Only the flag: finish() then names the unopened databases instead of counting run failures.
void RunReport::openFailed() {
    counts_.openFailed = true;
}

// Inside a table a cause waits for the table's line; outside, it waits for the next line written.
void RunReport::onCause(const QString& text) {
    if (table_) {
        table_->causes << text;
        return;
    }
    looseCauses_ << text;
}

void RunReport::onShown(const QString& text) {
    if (table_) {
        // A message the table already has as a failure is not added twice.
        if (!table_->failures.contains(text))
            tableFailed(text);
        return;
    }
    // Outside a table the program shows only failures: the message first, then the causes behind it.
    ++counts_.runFailures;
    const QStringList c = std::exchange(looseCauses_, {});
    line(labelled(QStringLiteral("Falha: "), text));
    for (const QString& cause : c)
        line(labelled(QStringLiteral("  Causa: "), cause));
}

// ---- tables ----------------------------------------------------------------------------------------------

void RunReport::tableHeader() {
    // Written once, after a blank line; trimmed drops the padding of the last column.
    if (headerDone_)
        return;
    headerDone_ = true;
    QStringList h;
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        h << cell(QString::fromUtf8(kColumns[i].header), i);
    line(QString());
    line(h.join(QStringLiteral("  ")).trimmed());
}

QString RunReport::tableLine(const Table& t) const {
    // The period columns are filled only once rowsInPeriod has set a non-negative count; an
    // unticked row shows "-" in every count.
    const bool billing = t.inPeriod >= 0;
    QStringList c;
    c << cell(t.name, 0) << cell(yesNo(t.ticked), 1)
      << cell(t.ticked ? yesNo(t.emptied) : QStringLiteral("-"), 2)
      << cell(t.ticked ? number(t.read) : QStringLiteral("-"), 3)
      << cell(billing ? number(t.inPeriod) : QStringLiteral("-"), 4)
      << cell(billing ? number(t.outside) : QStringLiteral("-"), 5)
      << cell(billing ? number(t.blank) : QStringLiteral("-"), 6)
      << cell(t.ticked ? number(t.written) : QStringLiteral("-"), 7)
      << cell(t.ticked ? number(t.refused) : QStringLiteral("-"), 8)
      << cell(t.ticked ? number(t.inTarget) : QStringLiteral("-"), 9);
    return c.join(QStringLiteral("  ")).trimmed();
}

void RunReport::tableNotSelected(const QString& name, const QString& sourceFile, const QString& targetTable) {
    // A table still open is ended first, so its line precedes this one.
    if (table_)
        endTable();
    tableHeader();
    Table t;
    t.name = name;
    t.sourceFile = sourceFile;
    t.targetTable = targetTable;
    t.ended = true;
    line(tableLine(t));
    done_.push_back(std::move(t));
}

void RunReport::beginTable(const QString& name, const QString& sourceFile, const QString& targetTable) {
    // An open table is ended first, so table lines never overlap.
    if (table_)
        endTable();
    tableHeader();
    table_.emplace();
    table_->name = name;
    table_->sourceFile = sourceFile;
    table_->targetTable = targetTable;
    table_->ticked = true;
    // On disk before the first row: a run that is killed during this table still names it, and the
    // missing table line says its copy never ended.
    line(QStringLiteral("%1: cópia iniciada às %2 (%3 para %4); sem a linha da tabela abaixo, não terminou")
             .arg(name, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), sourceFile, targetTable));
}

void RunReport::tableEmptied() {
    // Ignored outside a table, like the row counts below.
    if (!table_)
        return;
    table_->emptied = true;
    line(QStringLiteral("%1: tabela %2 esvaziada às %3")
             .arg(table_->name, table_->targetTable,
                  QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void RunReport::rowsRead(int n) {
    if (table_)
        table_->read = n;
}

void RunReport::rowsInPeriod(int n) {
    if (table_)
        table_->inPeriod = n;
}

void RunReport::rowLeftOut(const RowText& row, LeftOut why, const QString& reason) {
    const QString name = table_ ? table_->targetTable : QString();
    // Any reason other than BlankEmissao counts as outside the period.
    if (why == LeftOut::BlankEmissao) {
        ++counts_.blankEmissao;
        if (table_)
            ++table_->blank;
    } else {
        ++counts_.outsidePeriod;
        if (table_)
            ++table_->outside;
    }
    // Table, key parts joined by " / ", reason and an empty SQLSTATE cell, then the field=value
    // texts under the last heading.
    csvRow(leftOut_, kLeftOut,
           QStringList{name, row.key.join(QStringLiteral(" / ")), reason, QString()} + row.values);
}

void RunReport::rowWritten() {
    if (table_)
        ++table_->written;
}

void RunReport::rowRefused(const RowText& row, const QString& message, const QString& sqlState) {
    // The run total counts every refusal, even one outside a table.
    ++counts_.refused;
    if (table_)
        ++table_->refused;
    csvRow(refused_, kRefused,
           QStringList{table_ ? table_->targetTable : QString(), row.key.join(QStringLiteral(" / ")), message,
                       sqlState} +
               row.values);
}

// Rows whose transaction never reached commit share refused.csv with the refusals, without an
// SQLSTATE.
void RunReport::rowNotWritten(const RowText& row, const QString& message) {
    ++counts_.notWritten;
    if (table_)
        ++table_->notWritten;
    csvRow(refused_, kRefused,
           QStringList{table_ ? table_->targetTable : QString(), row.key.join(QStringLiteral(" / ")), message,
                       QString()} +
               row.values);
}

void RunReport::tableFailed(const QString& message) {
    // Outside a table the failure becomes a run failure.
    if (!table_) {
        runFailure(message);
        return;
    }
    table_->failures << message;
}

void RunReport::rowsInTarget(int n) {
    if (table_)
        table_->inTarget = n;
}

void RunReport::endTable() {
    if (!table_)
        return;
    // table_ is emptied before writing, so a table ends only once.
    Table t = std::move(*table_);
    table_.reset();
    t.ended = true;
    // A table counts once however many failures it has.
    if (!t.failures.isEmpty())
        ++counts_.tablesFailed;
    line(tableLine(t));
    if (t.notWritten > 0)
        line(QStringLiteral("    Não gravadas: ") +
             counted(t.notWritten, "linha aplicada numa transação que não chegou ao commit",
                     "linhas aplicadas numa transação que não chegou ao commit") +
             QStringLiteral(" (ver %1)").arg(kRefused));
    for (const QString& f : t.failures)
        line(labelled(QStringLiteral("    Falha: "), f));
    for (const QString& c : t.causes)
        line(labelled(QStringLiteral("    Causa: "), c));
    done_.push_back(std::move(t));
}

// Only the first call writes; a table still open is closed with the not-ended failure.
void RunReport::finish() {
    if (finished_)
        return;
    if (table_) {
        table_->failures << QStringLiteral("a cópia desta tabela não chegou ao fim");
        endTable();
    }
    finished_ = true;
    const Counts& c = counts_;
    QStringList parts;
    if (c.refused > 0)
        parts << counted(c.refused, "linha recusada", "linhas recusadas") +
                     QStringLiteral(" pela base de destino (ver %1)").arg(kRefused);
    if (c.notWritten > 0)
        parts << counted(c.notWritten, "linha não gravada", "linhas não gravadas") +
                     QStringLiteral(": a transação não chegou ao commit (ver %1)").arg(kRefused);
    if (c.blankEmissao > 0)
        parts << counted(c.blankEmissao, "cobrança com EMISSAO em branco não transferida",
                         "cobranças com EMISSAO em branco não transferidas") +
                     QStringLiteral(" (ver %1)").arg(kLeftOut);
    if (c.tablesFailed > 0)
        parts << counted(c.tablesFailed, "tabela com falha", "tabelas com falha");
    // An open failure replaces the run-failure count in the result.
    if (c.openFailed)
        parts << QStringLiteral("as bases de dados não foram abertas");
    else if (c.runFailures > 0)
        parts << counted(c.runFailures, "falha na execução", "falhas na execução");
    line(QString());
    // Rows outside the period are reported apart and do not make the result "NEM TODAS", since
    // leaving them out was asked for.
    if (c.outsidePeriod > 0)
        line(counted(c.outsidePeriod, "cobrança fora do período ficou de fora",
                     "cobranças fora do período ficaram de fora") +
             QStringLiteral(", como pedido (ver %1).").arg(kLeftOut));
    // E.g. one refused row and nothing else gives "NEM TODAS ... : 1 linha recusada pela base de
    // destino (ver refused.csv)."
    if (parts.isEmpty())
        line(QStringLiteral("Resultado: todas as linhas selecionadas chegaram ao destino."));
    else
        line(QStringLiteral("Resultado: NEM TODAS as linhas selecionadas chegaram ao destino: ") +
             parts.join(QStringLiteral("; ")) + QLatin1Char('.'));
    if (dryRun_)
        line(QStringLiteral(
            "Simulação: tudo o que a execução fez na base de destino (linhas gravadas, tabelas "
            "esvaziadas) ficou numa só transação, desfeita no fim; os números acima são os que uma "
            "execução real com as mesmas opções teria dado."));
    // The path is printed only when the text file is still being written.
    if (active())
        toStderr(QStringLiteral("Relatório da execução: ") + QDir::toNativeSeparators(reportPath()));
    causes::setSink({});
    causes::setShownSink({});
}

bool RunReport::active() const {
    // False before keep(), after a write failure, or when reports are turned off.
    return kept_ && !broken_ && !runFolder_.isEmpty();
}

QString RunReport::reportPath() const {
    return active() ? QDir(runFolder_).filePath(kText) : QString();
}

} // namespace report
