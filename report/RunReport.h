#pragma once

// The run report: what one run did with every row, written into a folder of its own as the run goes.
//
//   <folder>/<start time, e.g. 2026-12-13T14-05-09>/report.txt   the run, one line per table, the result
//                                                   refused.csv  rows the target database refused
//                                                   left-out.csv billing rows outside the period or with
//                                                                a blank EMISSAO
//
// The folder is [Report] Folder of the settings, else the user's data location + "/reports"; set empty,
// the report is turned off (nothing is written, the counts are still kept). On Unix the run's folder is
// made 0700 and its files 0600 whatever the umask: they hold the client's data. A folder that cannot be
// written is said on standard error once and the run goes on. Every line is flushed when written, so a
// run that is killed still leaves what it did.
//
// Who drives a report: the one run procedure, runListedTables (copy/Run.h), for every front end. A front
// end makes the report, may say what started the run and whether it is a dry run, and hands it over
// through its RunHost:
//
//   report::RunReport r(report::RunReport::folderFromSettings());  // at the start; nothing written yet;
//                                                                    // from now on causes::record and
//                                                                    // causes::shown land in the report
//   r.setCommand(report::commandText(words));     // optional: what started the run
//   runListedTables(host);                        // host.report() == &r
//
// The procedure then calls, in this order: setTarget (the path as given, never a password), setPeriod and
// setEmptying (what was asked, before any failure line), describeSources after AbrirTabelasParadox
// (copy/RunReporting.h: folder, files, lock files), openFailed and keep when an open failed (a failed open
// always leaves its report), and when the copy goes on setCommitEvery and keep (the folder is made; from
// here on lines go to disk), then for every row of the table list, ticked or not, copyListedTable
// (beginTable, a line at once and one more when the target is emptied, the copier, which counts each row,
// endTable), runFailure when closing the source fails, and finish (last line; report.txt's path on
// standard error).
//
// The host passed to the copiers returns &r from CopyHost::report(); with nullptr nothing is counted.
// The copy path (copy/RowCopy.cpp) calls the per-row functions (rowsRead, rowsInPeriod, rowLeftOut,
// rowWritten, rowRefused, tableFailed, rowsInTarget); a front end calls none of them.
//
// Reading the outcome (after finish(), or at any time): r.counts()
//   any row refused                 counts().refused > 0
//   any row lost with its commit    counts().notWritten > 0
//   any blank-EMISSAO billing row   counts().blankEmissao > 0
//   a table or an open failed       counts().tablesFailed > 0, counts().openFailed (counts().anyFailure()
//                                   also takes in failures outside a table, e.g. closing the target)
//   everything arrived              counts().everyRowArrived()
//   the file to show                r.reportPath() (empty when turned off, unwritable or never kept)
//
// Causes and messages: inside a table they belong to that table (a message shown inside a table is that
// table's failure); outside one to the run (a message shown outside a table, e.g. an open failure, is a
// failure of the run, its causes listed under it).

#include "Csv.h"
#include "ReportFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace report {

// What a front end needs to set its exit status or to decide to show the report.
struct Counts {
    int refused = 0;         // rows the target refused
    int notWritten = 0;      // rows applied in a transaction that never committed (the commit or the
                             // connection failed): not refused, but not in the target either
    int outsidePeriod = 0;   // billing rows left out: EMISSAO outside the period
    int blankEmissao = 0;    // billing rows left out: EMISSAO blank
    int tablesFailed = 0;    // tables whose copy ended with a failure (or never ended)
    int runFailures = 0;     // failures outside a table: an open, the table loop, closing
    bool openFailed = false; // the source or the target could not be opened
    int warnings = 0;        // warnings of the run (lock files of the old system in the source folder)

    int leftOut() const { return outsidePeriod + blankEmissao; }
    bool anyFailure() const { return tablesFailed > 0 || runFailures > 0 || openFailed; }
    // True when every selected row reached the target: nothing refused, no billing row dropped for a blank
    // EMISSAO, nothing failed. Rows outside the period are not selected: the period is the user's choice.
    bool everyRowArrived() const {
        return refused == 0 && notWritten == 0 && blankEmissao == 0 && !anyFailure();
    }
};

// One source row as the report shows it: its key fields and every value, each as "FIELD=value".
struct RowText {
    QStringList key;    // "COD_CLI=002", "MES=JANEIRO", "ANO=2010"
    QStringList values; // every copied field of the row, in copy order
};

enum class LeftOut { OutsidePeriod, BlankEmissao };

class RunReport {
public:
    // The base folder the settings ask for: [Report] Folder, else AppLocalDataLocation + "/reports";
    // an empty string when the report is turned off.
    static QString folderFromSettings();

    // A report under baseFolder (empty: turned off), started now. Nothing is written until keep().
    explicit RunReport(QString baseFolder, QDateTime startedAt = QDateTime::currentDateTime());
    // Finishes the report if finish() was not called, and removes its cause and message sinks.
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // ---- the run ----------------------------------------------------------------------------------------
    void setCommand(const QString& text);
    void setSourceFolder(const QString& folder);
    // A source table as opened: its file, the code page its text is read with and where that came from
    // ("cabeçalho" or "configuração"), and its row count.
    void addSourceTable(const QString& file, int codePage, const QString& codePageOrigin, int rows);
    void addWarning(const QString& text);
    // The database as typed (a relative file path with its absolute path after it); never a password.
    void setTarget(const QString& path);
    // The commit mode: rows per transaction (1: a transaction per row); in a dry run, its one transaction.
    void setCommitEvery(int rows);
    void setPeriod(const QString& from, const QString& to);
    void setEmptying(bool on);
    // A dry run: report.txt says so on its first line and at its end. Call before keep().
    void setDryRun();
    // A failure of the run outside any table (beside the messages seen through causes::shown).
    void runFailure(const QString& text);
    // The source or the target could not be opened (its message and cause arrive through the sinks).
    void openFailed();

    // Creates the run's folder and writes everything gathered so far; from now on every line is written
    // as it comes. Calling it again does nothing. Until it is called nothing reaches the disk.
    void keep();
    bool kept() const { return kept_; }

    // ---- one table of the list --------------------------------------------------------------------------
    // A row of the table list that was not ticked: its line at once.
    void tableNotSelected(const QString& name, const QString& sourceFile, const QString& targetTable);
    // A ticked row: the copy starts.
    void beginTable(const QString& name, const QString& sourceFile, const QString& targetTable);
    void tableEmptied();
    void rowsRead(int n);     // rows the source table holds
    void rowsInPeriod(int n); // billing: rows inside the period (the rows offered to the copy)
    void rowLeftOut(const RowText& row, LeftOut why, const QString& reason);
    void rowWritten();
    void rowRefused(const RowText& row, const QString& message, const QString& sqlState);
    // A row applied whose transaction never committed: in refused.csv with the message, counted apart.
    void rowNotWritten(const RowText& row, const QString& message);
    void tableFailed(const QString& message);
    void rowsInTarget(int n); // SELECT COUNT(*) after the copy; -1 when it could not be counted
    // The table's line is written now.
    void endTable();

    // The last line (whether every selected row reached the target) and the report's path on standard
    // error. A table still open counts as failed. Calling it again does nothing.
    void finish();

    // ---- reading --------------------------------------------------------------------------------------
    Counts counts() const { return counts_; }
    bool active() const;                          // kept, on disk and not turned off
    QString folder() const { return runFolder_; } // empty until kept (or when off or unwritable)
    QString reportPath() const;                   // .../report.txt; empty when there is none
    QString tableName() const { return table_ ? table_->name : QString(); } // the table being copied
    const QStringList& warnings() const { return warnings_; }               // as given to addWarning

private:
    struct Table {
        QString name, sourceFile, targetTable;
        bool ticked = false, emptied = false, ended = false;
        int read = -1, inPeriod = -1, outside = 0, blank = 0, written = 0, refused = 0, notWritten = 0,
            inTarget = -1;
        QStringList failures; // messages as shown
        QStringList causes;
    };

    void line(const QString& text); // one line of report.txt (buffered until kept)
    void writeLine(const QString& text);
    void tableHeader();
    QString tableLine(const Table& t) const;
    void csvRow(std::unique_ptr<CsvFile>& file, const QString& name, const QStringList& cells);
    void failWriting(const QString& what);
    void onCause(const QString& text);
    void onShown(const QString& text);

    QString base_;
    QDateTime started_;
    QString runFolder_;
    bool kept_ = false, broken_ = false, finished_ = false, headerDone_ = false;
    bool dryRun_ = false;
    QStringList pending_;
    std::unique_ptr<QFile> text_;
    std::unique_ptr<CsvFile> refused_, leftOut_;
    std::vector<std::pair<QString, QStringList>> pendingCsv_; // rows before keep(): file name, cells
    QStringList warnings_;
    QStringList looseCauses_; // causes outside a table, waiting for the message they explain
    std::optional<Table> table_;
    std::vector<Table> done_;
    Counts counts_;
};

// A command's words as one line that the system's shell reads back as the same words: a word with a
// blank or another character the shell treats specially is quoted.
QString commandText(const QStringList& words);

} // namespace report
