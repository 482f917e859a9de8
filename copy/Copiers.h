#pragma once

#include "RowCopy.h"

#include <QString>

#include <array>

class CopyHost;
class SourceTable;
class TF_Tabelas;

// The six copiers. Each moves one source table into its target table row by row, reports its own
// failures (a message of kind 2) and returns normally, so the table loop goes on with the next table.
void TransferirClientes(CopyHost& host);
void TransferirCobranca(CopyHost& host);
void TransferirHistoricos(CopyHost& host);
void TransferirParametros(CopyHost& host);
void TransferirUsuarios(CopyHost& host);
void TransferirValores(CopyHost& host);

// A row of the table list, the one declaration of each of the six tables: the list's fixed order is
// the window's check list and the command line's table names; a row carries its display text, its files
// and tables, its copier and the copy plan that copier follows.
struct ListedTable {
    QString text;                    // display text in the check list
    QString sourceFile;              // source table file
    QString targetTable;             // target table
    SourceTable TF_Tabelas::*source; // the source table object
    void (*copy)(CopyHost&);         // the copier
    // The copy plan as the copier follows it, for a reader that must know what a copy writes (the verify
    // command). The source and target must be open.
    CopyPlan (*plan)(CopyHost&);
};

const std::array<ListedTable, 6>& listedTables();

// " EMISSAO >= '<start>' AND EMISSAO <= '<end>'", each date quoted for the filter language.
QString billingPeriodFilter(const QString& from, const QString& to);
