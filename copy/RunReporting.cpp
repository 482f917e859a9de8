/*
 * Writes the source side and each table's bracket into a run report. describeSources names the
 * configured folder, every open source table and each in-use sign as a warning. copyListedTable
 * wraps one copier call in beginTable and endTable, or records an unticked row with its own line.
 */
#include "RunReporting.h"

#include "CopyHost.h"
#include "RunReport.h"
#include "fTabelas.h"

#include <QFileInfo>

void describeSources(report::RunReport& report) {
    const std::optional<QString> folder = PastaTabelasParadox();
    report.setSourceFolder(folder ? *folder : QStringLiteral("(não configurada)"));
    if (F_Tabelas) {
        for (const ListedTable& listed : listedTables()) {
            // The pointer to member picks this row's table out of the one F_Tabelas form; tables
            // that are not open are left out of the report.
            const SourceTable& t = F_Tabelas->*listed.source;
            if (t.isOpen())
                report.addSourceTable(QFileInfo(t.filePath()).fileName(), t.codePage(),
                                      t.codePageFromHeader() ? QStringLiteral("do cabeçalho")
                                                             : QStringLiteral("da configuração"),
                                      t.totalCount());
        }
    }
    // The in-use check needs a folder, so an unconfigured folder adds no warnings.
    if (folder)
        for (const QString& sign : TabelasEmUso(*folder))
            report.addWarning(sign);
}

void copyListedTable(CopyHost& host, const ListedTable& table, bool ticked) {
    report::RunReport* report = host.report();
    if (!ticked) {
        if (report)
            report->tableNotSelected(table.text, table.sourceFile, table.targetTable);
        return;
    }
    if (!report) {
        table.copy(host);
        return;
    }
    report->beginTable(table.text, table.sourceFile, table.targetTable);
    // On any exception the table is still marked as not ended and closed before the exception goes
    // on, so the report never keeps a table open while the caller handles the failure.
    try {
        table.copy(host);
    } catch (...) {
        report->tableFailed(QStringLiteral("a cópia desta tabela não chegou ao fim"));
        report->endTable();
        throw;
    }
    report->endTable();
}
