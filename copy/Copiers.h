#pragma once

#include "RowCopy.h"

#include <QString>

#include <array>

class CopyHost;

// The six copiers. Each moves one source table into its target table row by row, reports its own
// failures (a message of kind 2) and returns normally, so the table loop goes on with the next table.
void TransferirClientes(CopyHost& host);
void TransferirCobranca(CopyHost& host);
void TransferirHistoricos(CopyHost& host);
void TransferirParametros(CopyHost& host);
void TransferirUsuarios(CopyHost& host);
void TransferirValores(CopyHost& host);

// The table list: fixed order; a row's position is its place in the window's check list and the key of
// its copier.
struct ListedTable {
    QString text; // display text in the check list
    void (*copy)(CopyHost&);
    QString sourceFile;  // source table file
    QString targetTable; // target table
};

const std::array<ListedTable, 6>& listedTables();

// The copy plan of a row of the table list (by position) as its copier follows it, for a reader that must
// know what a copy writes (the verify command). The source and target must be open.
CopyPlan copyPlan(std::size_t position, CopyHost& host);

// " EMISSAO >= '<start>' AND EMISSAO <= '<end>'", each date quoted for the filter language.
QString billingPeriodFilter(const QString& from, const QString& to);
