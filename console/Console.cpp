#include "Console.h"

#include "ConsoleOptions.h"
#include "Copiers.h"
#include "RunReport.h"
#include "RunReporting.h"
#include "ConsoleHost.h"
#include "Failure.h"
#include "Settings.h"
#include "ShortDate.h"
#include "StopRequest.h"
#include "Termination.h"
#include "Verify.h"
#include "fDM.h"
#include "fFunc.h"
#include "fTabelas.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace console {

namespace {

// The run's outcome in one line, for the terminal and for scripts that keep the output.
QString resultLine(const report::Counts& c, int status) {
    QStringList parts;
    if (c.openFailed)
        parts << QStringLiteral("a base de origem ou de destino não pôde ser aberta");
    if (c.tablesFailed)
        parts << QStringLiteral("%1 tabela(s) com falha").arg(c.tablesFailed);
    if (c.runFailures && !c.openFailed)
        parts << QStringLiteral("%1 falha(s) fora das tabelas").arg(c.runFailures);
    if (c.refused)
        parts << QStringLiteral("%1 linha(s) recusada(s) pela base de destino").arg(c.refused);
    if (c.blankEmissao)
        parts << QStringLiteral("%1 cobrança(s) com EMISSAO em branco, fora de qualquer período").arg(c.blankEmissao);
    QString line = status == Ok       ? QStringLiteral("Concluído: todas as linhas selecionadas foram gravadas")
                   : status == Failed ? QStringLiteral("Falhou: ") + parts.join(QStringLiteral("; "))
                                      : QStringLiteral("Concluído com pendências: ") + parts.join(QStringLiteral("; "));
    if (c.outsidePeriod)
        line += QStringLiteral(" (%1 cobrança(s) fora do período, não selecionadas)").arg(c.outsidePeriod);
    return line + QStringLiteral(".\n");
}

// A dry run cannot take back what the target's own triggers do outside the transaction: the values they
// draw from generators stay drawn. Said in the report and on the terminal when the tables have triggers.
void warnOfTriggers(report::RunReport& relatorio, Progress& progress) {
    QStringList tables;
    try {
        tables = targetTablesWithTriggers();
    } catch (const std::exception& e) {
        relatorio.addWarning(
            QStringLiteral("os gatilhos (triggers) da base de destino não puderam ser lidos: ") +
            failureText(e));
        return;
    }
    if (tables.isEmpty())
        return;
    const QString text =
        QStringLiteral(
            "a base de destino tem gatilhos (triggers) em %1: a simulação desfaz as linhas, mas não os "
            "valores de geradores (generators) que esses gatilhos avançarem.")
            .arg(tables.join(QStringLiteral(", ")));
    relatorio.addWarning(text);
    progress.message(QStringLiteral("Aviso: ") + text);
}

int runCopy(const Options& o, const QStringList& arguments) {
    const stop::Run run; // an ending signal stops the copy after the current row's commit (StopRequest.h)
    Progress progress(progressMode(o));
    bool inTable = false;
    bool tableFailed = false;
    setMessageWriter([&](const QString& text, int) {
        progress.message(text);
        if (inTable)
            tableFailed = true;
    });

    // The run's report, as the window keeps it: on disk once the run goes on or an open fails.
    report::RunReport relatorio(o.report ? *o.report : report::RunReport::folderFromSettings());
    if (o.dryRun)
        relatorio.setDryRun();
    relatorio.setCommand(report::commandText(QStringList{QStringLiteral("mudabase")} + arguments));
    ConsoleHost host(o, progress, &relatorio);
    // What was asked comes first, so that a failed open's lines follow it.
    relatorio.setTarget(o.target);
    if (o.copiesBilling())
        relatorio.setPeriod(host.dataInicial(), host.dataFinal());
    relatorio.setEmptying(o.empty);
    AbrirTabelasParadox();
    describeSources(relatorio);
    if (!termination::requested())
        AbrirBaseFirebird(o.target);
    if (termination::requested()) {
        relatorio.openFailed();
        relatorio.keep();
    } else {
        if (o.commitEvery)
            DM->setCommitEvery(*o.commitEvery);
        relatorio.setCommitEvery(DM->commitEvery());
        if (o.dryRun) {
            DM->setDryRun(true);
            warnOfTriggers(relatorio, progress);
        }
        relatorio.keep();
        const auto& tabelas = tabelasTransferencia();
        try {
            for (std::size_t i = 0; i < tabelas.size(); ++i) {
                if (!o.tables[i]) {
                    copyListedTable(host, tabelas[i], false);
                    continue;
                }
                progress.beginTable(o.dryRun ? tabelas[i].texto + QStringLiteral(" (simulação)")
                                             : tabelas[i].texto);
                inTable = true;
                tableFailed = false;
                copyListedTable(host, tabelas[i], true);
                inTable = false;
                progress.endTable(tableFailed ? QStringLiteral("falhou") : QString());
            }
        } catch (...) {
            inTable = false;
            progress.endTable(QStringLiteral("falhou"));
            Mensagem(QStringLiteral("Não foi possível realizar o processo de transferência!"), 2);
        }
    }
    closeDatabases();
    relatorio.finish();
    setMessageWriter({});

    const report::Counts c = relatorio.counts();
    const int status = c.anyFailure() ? Failed : c.everyRowArrived() ? Ok : Incomplete;
    printTo(stdout, o.dryRun ? QStringLiteral("Simulação, nada foi gravado. ") + resultLine(c, status)
                             : resultLine(c, status));
    return status;
}

} // namespace

bool wantsConsole(int argc, char** argv) {
    if (argc < 2)
        return false;
    for (const char* a : {"copy", "verify", "help", "--help", "-h", "--version"})
        if (std::strcmp(argv[1], a) == 0)
            return true;
    return false;
}

int run(const QStringList& arguments) {
    const auto parsed = parseArguments(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        printTo(stderr, QStringLiteral("mudabase: %1\nUse mudabase --help para ver as opções.\n").arg(error->message));
        return Usage;
    }
    const Options& o = std::get<Options>(parsed);
    switch (o.command) {
    case Command::Help: printTo(stdout, helpText()); return Ok;
    case Command::Version: printTo(stdout, versionText()); return Ok;
    case Command::Copy:
    case Command::Verify: break;
    }
    if (!o.config.isEmpty())
        qputenv("MUDABASE_CONFIG", o.config.toLocal8Bit());
    if (!o.source.isEmpty())
        settings::overrideAlias(QStringLiteral("AliasPexa"), o.source);
    return o.command == Command::Copy ? runCopy(o, arguments) : runVerify(o);
}

} // namespace console
