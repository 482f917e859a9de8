#pragma once

#include "FieldValue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CopyHost;
class SourceTable;
class SourceField;
class TargetTable;

// How a source value becomes the target's value.
enum class Conversion {
    Text,       // field as text; an empty field gives the empty text
    Number,     // field as a double; an empty field gives 0
    Bytes,      // a blob's whole content, unchanged
    DateOrNull, // Null when the field is empty, else its date-time
};

struct PlanColumn {
    QString source; // source field
    QString target; // target column
    Conversion conversion;
};

// One table's copy: the tables, the columns in the order they are set, the progress suffix (a fixed text
// followed by the current row's value of suffixField, when one is named), an optional step run after
// the emptying (the billing date window), the fields that identify a row in the run report, and the date
// field of the period filter (billing): the rows that filter hides are reported as left out.
struct CopyPlan {
    SourceTable& source;
    TargetTable& target;
    std::vector<PlanColumn> columns;
    // Optional parts: a plan names only the ones it has.
    QString suffix = {};
    QString suffixField = {};
    std::function<void()> beforeCounting = {};
    QStringList key = {};
    QString periodField = {};
};

// The value the copy sets into a target column from a source field, before the column's own rules
// (TargetTable::storedValue gives the value as stored).
FieldValue convertedValue(const SourceField& field, Conversion conversion);

// The one row-copy procedure every copier follows. Failures carrying a message end this table with
// "Não foi possível transferir os dados para a tabela! Erro: <text>." (kind 2); the row being inserted,
// if any, is cancelled. Anything else propagates to the table loop. When the host has a run report, each
// row's outcome goes into it as the row is done: written, refused (with the database's reason), or left
// out by the period; then the target table's row count.
// After an ending signal (StopRequest.h) the table ends once the current row is committed, and a table not
// yet begun is left alone (not even emptied); both are recorded with causes::record and count as failed
// tables in the report. The table loop should stop too, but need not: every later call returns at once.
void copyTable(CopyHost& host, const CopyPlan& plan);
