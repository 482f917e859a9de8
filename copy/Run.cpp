#include "Run.h"

#include "Causes.h"
#include "Copiers.h"
#include "Failure.h"
#include "RunReport.h"
#include "RunReporting.h"
#include "StopRequest.h"
#include "Termination.h"
#include "fDM.h"
#include "fFunc.h"
#include "fTabelas.h"

namespace {

// A dry run cannot take back what the target's own triggers do outside the transaction: the values they
// draw from generators stay drawn. Said when the tables have triggers.
void warnOfTriggers(RunHost& host, report::RunReport& report) {
    QStringList tables;
    try {
        tables = targetTablesWithTriggers();
    } catch (const std::exception& e) {
        const QString text =
            QStringLiteral("os gatilhos (triggers) da base de destino não puderam ser lidos: ") +
            failureText(e);
        report.addWarning(text);
        host.warned(text);
        return;
    }
    if (tables.isEmpty())
        return;
    const QString text =
        QStringLiteral(
            "a base de destino tem gatilhos (triggers) em %1: a simulação desfaz as linhas, mas não os "
            "valores de geradores (generators) que esses gatilhos avançarem.")
            .arg(tables.join(QStringLiteral(", ")));
    report.addWarning(text);
    host.warned(text);
}

} // namespace

void RunHost::transferTables() {
    copyListedTables(*this);
}

RunEnd runListedTables(RunHost& host) {
    report::RunReport& report = *host.report();
    RunEnd end;
    const bool terminating = termination::requested();
    // What was asked comes first, so that a failed open's lines follow it. A host without dates (the
    // command line when the billing table is left out and no period is given) has no period to show.
    const QString from = host.periodStartText();
    const QString to = host.periodEndText();
    report.setTarget(host.targetPath());
    if (!from.isEmpty() || !to.isEmpty())
        report.setPeriod(from, to);
    report.setEmptying(host.emptyFirst());
    AbrirTabelasParadox();
    describeSources(report);
    for (const QString& w : report.warnings())
        host.warned(w);
    // Opened even after a failed source open: its own failure is then shown no more (a termination is
    // pending), and nothing is copied.
    AbrirBaseFirebird(host.targetPath());
    // A failed open step requests termination.
    if (!terminating && termination::requested()) {
        report.openFailed();
        report.keep();
    }
    // After a failed open step termination is pending, after an ending signal a stop: either way the
    // question counts as answered No (Confirma answers it so without asking).
    if (host.anySelected() && !termination::requested() && !stop::requested() && host.confirmCopy()) {
        host.copyStarting();
        if (DM) {
            report.setCommitEvery(DM->commitEvery());
            if (DM->dryRun())
                warnOfTriggers(host, report);
        }
        report.keep();
        end.copied = true;
        host.transferTables();
    }
    FecharBaseFirebird();
    try {
        FecharTabelasParadox();
    } catch (const std::exception& e) {
        end.sourceCloseFailure = failureText(e);
        report.runFailure(*end.sourceCloseFailure);
    }
    if (!end.sourceCloseFailure && stop::requested())
        causes::record(QStringLiteral("Execução encerrada pelo sinal %1; o destino e a origem foram fechados")
                           .arg(stop::signalName()));
    report.finish();
    return end;
}

void copyListedTables(RunHost& host) {
    const auto& tables = listedTables();
    try {
        host.tableLoopStarting(tables.size());
        for (std::size_t i = 0; i < tables.size(); ++i) {
            const bool ticked = host.isTicked(i);
            // After an ending signal the table level stays where it is; each row still gets its line in
            // the report, a ticked one through its copier, which records it as not copied.
            const bool shown = !stop::requested();
            if (shown)
                host.tableStarting(i, tables[i], ticked);
            copyListedTable(host, tables[i], ticked);
            if (shown)
                host.tableEnded(i, ticked);
        }
    } catch (...) {
        host.tableLoopFailed();
        Mensagem(QStringLiteral("Não foi possível realizar o processo de transferência!"), 2);
    }
}
