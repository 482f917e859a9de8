#pragma once

// Internals of the target data module, visible to its tests and benchmark.

#include "FbAttachment.h"
#include "TargetColumns.h"
#include "fDM.h"

#include <optional>
#include <vector>

class TDMPrivate {
public:
    std::shared_ptr<fb::Client> client;
    std::unique_ptr<fb::Attachment> attachment;

    // Replaces any current connection with one to the database; throws.
    void connect(const QString& database);
    // Closes the attachment; throws when the detach fails (the handles are released either way).
    void disconnect();
    fb::Attachment& att(); // throws when not connected

    // The rows-per-transaction policy (see TDM::setCommitEvery): the open transaction of the rows applied
    // and not committed yet, and how many they are.
    int commitEvery = 1;
    std::optional<fb::Transaction> batch;
    int uncommitted = 0;
    // A dry run (see TDM::setDryRun): the open transaction is never committed.
    bool dryRun = false;

    // The open transaction, started when none is.
    fb::Transaction& batchTransaction();
    // Hands over the open transaction (if any) and forgets it, with its count of rows.
    std::optional<fb::Transaction> takeBatch();
    // Commits the open transaction, if any; on failure it is over all the same and the failure is thrown.
    // In a dry run nothing is committed: the transaction stays open for the rest of the run.
    void commitBatch();
    // Rolls back the open transaction, if any, quietly (the connection may be gone already).
    void dropBatch();
};

class TargetTablePrivate {
public:
    // One change of the log: the row's values (nullopt = empty) and, once refused, the database's reason.
    struct Change {
        std::vector<std::optional<fb::Param>> values;
        QString error;
        QString sqlState; // the SQLSTATE of the refusal
    };

    TDM& dm;
    QString objectName;
    QString tableName;
    QString indexFieldNames;
    std::span<const target::DeclaredColumn> declared;
    std::vector<fb::ColumnInfo> dbColumns; // matched to `declared` by position, filled by open()
    std::vector<QByteArray> names;         // declared names, as sent in an INSERT
    bool open = false;
    bool inserting = false;
    std::vector<std::optional<fb::Param>> row;
    std::vector<Change> log;

    // applyUpdates' work space, kept from row to row: the values of the change being sent and the places
    // they came from, the change's shape (which columns, which parameter types) and the INSERTs found for
    // the shapes seen so far on the attachment `statementsOf`.
    std::vector<fb::Param> sending;
    std::vector<std::size_t> sentFrom;
    std::vector<quint64> shape;
    struct Statement {
        std::vector<quint64> shape;
        int id;
    };
    std::vector<Statement> statements;
    quint64 statementsOf = 0;
    int findStatement(fb::Attachment& att, fb::Transaction& tra); // for `shape`, prepared on first use
    // Sends one change as an INSERT by the rows-per-transaction policy: Written, Pending, or Refused (the
    // change keeps its values and is marked with the refusal). A failure of the connection or the database
    // itself throws; the change keeps its values.
    RowOutcome send(Change& change);

    TargetTablePrivate(TDM& d, QString obj, QString table, QString index);
    int columnIndex(const QString& column) const; // -1 when not declared
    // A declared column by its place; throws when there is none. openColumn: the database's column
    // matched to it, and throws when the table is not open.
    const target::DeclaredColumn& declaredColumn(int column) const;
    const fb::ColumnInfo& openColumn(int column) const;

private:
    mutable std::size_t nextColumn_ = 0; // where columnIndex starts looking
};
