#pragma once

// The target Firebird database: the connection and the six target tables with their change logs.
// This header is the contract the copiers and the Start command use; the implementation may add members.

#include "FieldValue.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TargetTablePrivate;
class TDM;

// What became of a row sent to the database (TargetTable::applyRow).
struct RowOutcome {
    enum class Kind {
        Written, // committed, and with it every row pending before it in the open transaction
        Pending, // applied in the open transaction (more rows per transaction): written once it commits
        Refused, // refused by the database (reason, sqlState): nothing of it is written, the transaction goes
                 // on
        Lost,    // failed by the connection or the database itself (reason): the table cannot go on
    };
    Kind kind = Kind::Written;
    QString reason;   // Refused, Lost: the database's message
    QString sqlState; // Refused: the SQLSTATE the database gave
    // Lost: the open transaction ended with it (its commit failed), so the rows pending before it are lost
    // too. Otherwise they are still pending and may yet be committed, if the connection takes it.
    bool openTransactionLost = false;

    static RowOutcome written() { return {Kind::Written, {}, {}, false}; }
    static RowOutcome pending() { return {Kind::Pending, {}, {}, false}; }
    static RowOutcome refused(QString reason, QString sqlState) {
        return {Kind::Refused, std::move(reason), std::move(sqlState), false};
    }
    static RowOutcome lost(QString reason, bool openTransactionLost) {
        return {Kind::Lost, std::move(reason), {}, openTransactionLost};
    }
};

// A target table object with cached updates: rows are appended, filled, posted into a change log and
// the log is applied to the database, each change as one INSERT in a transaction of its own.
class TargetTable {
public:
    TargetTable(TDM& dm, QString objectName, QString tableName, QString indexFieldNames);
    ~TargetTable();
    TargetTable(const TargetTable&) = delete;
    TargetTable& operator=(const TargetTable&) = delete;

    const QString& objectName() const; // "TbClientes"
    const QString& tableName() const;  // "CLIENTES"

    void open(); // checks that the table and every declared column exist; throws on failure
    void close();
    bool isOpen() const;

    void append(); // a new row; the table is inserting
    void edit();   // no effect on an inserting table
    // Sets a declared column (case-insensitive) of the row being inserted. Text is cut to the declared
    // size; a longer text into a column narrower than declared throws at once. Null leaves the column empty.
    void setValue(const QString& column, const FieldValue& value);
    // The place of a declared column (case-insensitive) among the table's columns; -1 when not declared.
    // A copy finds its columns once and then sets them by place, with the same rules as by name.
    int fieldIndex(const QString& column) const;
    void setValue(int column, FieldValue value);
    bool isTextField(int column) const; // a declared text column (CHAR or VARCHAR)
    // Sets a text column from the bytes of a single-byte code page, each byte recoded through toWin1252
    // (see win1252Bytes): the same value as setValue with the decoded text, without building it. Text
    // columns only.
    void setText(int column, QByteArrayView bytes, const std::array<char, 256>& toWin1252);
    // Moves the row into the change log; a required column left empty throws "Campo '%s' deve ter um valor".
    void post();
    // Sends the change log to the database; returns the number of refused changes (kept in the log,
    // marked with their error). Only a failure of the connection itself throws.
    int applyUpdates(int maxErrors = -1);
    // Sends the row the last post() put in the change log, alone, and says what became of it; the row
    // leaves the log whatever its outcome. Throws only when no row is posted.
    RowOutcome applyRow();
    // Marks every change in the log as done and empties it; nothing is sent.
    void commitUpdates();
    // Rows this connection applied and has not committed yet (always 0 when the data module commits every
    // row on its own); they are lost if the connection goes before commitRows().
    int uncommittedRows() const;
    // Commits the rows applied since the last commit. On failure those rows are lost (rolled back), nothing
    // is left open, and the failure is thrown.
    void commitRows();
    bool isInserting() const;
    void cancel(); // drops the row being inserted

    // The change log as it stands: its size and a change's refusal reason (empty when not refused).
    int changeCount() const;
    QString changeError(int index) const;
    // The SQLSTATE the database gave with a change's refusal (empty when not refused).
    QString changeSqlState(int index) const;

    // ---- reading back (what verify compares) ----
    // The declared columns: how many, and a column's name (e.g. "CODIGO").
    int fieldCount() const;
    QString fieldName(int column) const;
    // The key's columns, ';' between them (e.g. "COD_CLI;MES;ANO"); empty when the table has none.
    const QString& indexFieldNames() const;
    // The value a column holds once `value` is set into it, by the rules setValue applies: text cut to the
    // declared size, a fixed-length (CHAR) column's trailing blanks dropped (the database pads them again;
    // they come back the same way), text into a blob column as its Windows-1252 bytes. Other values as
    // given. The table must be open.
    FieldValue storedValue(int column, const FieldValue& value) const;
    // The bytes the database orders and compares a text of a text column by: UTF-8 in a Unicode column,
    // else Windows-1252. The table must be open.
    QByteArray collationBytes(int column, const QString& text) const;

    TargetTablePrivate* d() const { return d_.get(); }

private:
    std::unique_ptr<TargetTablePrivate> d_;
};

class TDMPrivate;

class TDM {
public:
    TDM();
    ~TDM();

    TargetTable TbClientes;
    TargetTable TbValores;
    TargetTable TbHistoric;
    TargetTable TbCobranca;
    TargetTable TbParametros;
    TargetTable TbUsuarios;

    bool connected() const;

    // Rows per transaction. 1 (the default): each applied row is committed at once. N > 1: applied rows
    // go into one open transaction, committed every N rows and on commitRows(); a row the database
    // refuses is undone alone by the engine (its statement fails as a whole) and the transaction goes on.
    // Values below 1 count as 1.
    void setCommitEvery(int rows);
    int commitEvery() const;

    // A dry run: every change of the run (rows and emptying) goes into one transaction that is never
    // committed; it is rolled back when the connection closes (or dies). A refused row is undone alone by
    // the engine, as with more rows per transaction; every applied row counts as committed at once
    // (uncommittedRows() stays 0), and countTargetRows counts inside that transaction, so a run sees
    // what it would have written. Turned off by AbrirBaseFirebird; set it after the open.
    void setDryRun(bool on);
    bool dryRun() const;

    TDMPrivate* d() const { return d_.get(); }

private:
    std::unique_ptr<TDMPrivate> d_;
};

// For the text of a single-byte code page, given the character of each byte: the byte each character is
// sent as (what setValue makes of that character).
std::array<char, 256> win1252Bytes(const std::array<QChar, 256>& characters);

// Created by the first AbrirBaseFirebird; lives until the program ends.
extern TDM* DM;

// What the next connection is for; it names the attachment ("mudabase copy", "mudabase verify") so that
// runs of this program see each other in MON$ATTACHMENTS. Copy is the default (the window, mudabase copy).
enum class RunKind { Copy, Verify };
void setRunKind(RunKind kind);

// Connects to the database named exactly as typed, takes the rows per transaction from the settings
// ([Firebird] CommitEvery) and opens the six tables in order; a failure shows
// the open-failure message (kind 1), requests termination and returns. While another copy of this program
// is attached to the same database, it shows why it does not go on (kind 1), disconnects and requests
// termination: two copies at once would empty and count each other's rows.
void AbrirBaseFirebird(const QString& database);
// Closes the six tables in order and disconnects; a failure shows "Falha no fechamento da base de
// dados Firebird!" (kind 1) and skips the later steps.
void FecharBaseFirebird();
// SELECT COUNT(*) of a target table (in a dry run: inside the run's transaction); failures propagate to
// the caller.
int countTargetRows(const QString& tableName);
// "DELETE FROM " + table name, committed at once (in a dry run: inside the run's transaction); failures
// propagate to the caller.
void ExcluirTabelaDestino(const QString& tableName);
// The six target tables that carry active triggers of the database's users, in the order of the table list;
// failures propagate to the caller.
QStringList targetTablesWithTriggers();

// Reads the target tables back, all in one read-only transaction on DM's connection, so that every table is
// read as of one moment and nothing can be written. Rows are handed over as they are fetched: nothing is
// kept, whatever the table's size.
class TargetReader {
public:
    TargetReader();  // throws when DM is not connected
    ~TargetReader(); // ends the transaction if finish() was not called
    TargetReader(const TargetReader&) = delete;
    TargetReader& operator=(const TargetReader&) = delete;

    // Each row of an open table: the given columns (places among its declared columns), in the order of
    // the columns orderBy names (places; empty: as the database gives them), each as the value the
    // column holds (see TargetTable::storedValue): text decoded from the column's character set (a CHAR
    // column without its trailing blanks), a blob as its bytes, every number a double, a date or timestamp
    // a date-time. Throws on a failure of the database.
    void readRows(const TargetTable& table, const std::vector<int>& columns, const std::vector<int>& orderBy,
                  const std::function<void(const std::vector<FieldValue>&)>& row);
    // Ends the transaction; throws when the database fails to.
    void finish();

private:
    struct Private;
    std::unique_ptr<Private> d_;
};
