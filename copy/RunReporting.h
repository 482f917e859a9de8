#pragma once

// What every front end does around the copiers to keep a run report (see report/RunReport.h).

#include "Copiers.h"

namespace report {
class RunReport;
}
class CopyHost;

// The source side after AbrirTabelasParadox: the tables' folder, each open table's file, code page and
// row count, and a warning for each sign that the old system has the tables in use.
void describeSources(report::RunReport& report);

// One row of the table list: a ticked row runs its copier between the report's beginTable and endTable,
// an unticked one gets its line. Without a report on the host, a ticked row just runs its copier.
// Exceptions from the copier propagate, after the table's line says it did not end.
void copyListedTable(CopyHost& host, const ListedTable& table, bool ticked);
