#include "Console.h"

#include "Causes.h"
#include "ConsoleHost.h"
#include "ConsoleMessages.h"
#include "ConsoleOptions.h"
#include "Copiers.h"
#include "Failure.h"
#include "RunReport.h"
#include "RunReporting.h"
#include "Settings.h"
#include "ShortDate.h"
#include "StopRequest.h"
#include "Termination.h"
#include "Verify.h"
#include "fDM.h"
#include "fFunc.h"
#include "fTabelas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    if (c.notWritten)
        parts << QStringLiteral("%1 linha(s) não gravada(s): a transação não chegou ao commit")
                     .arg(c.notWritten);
    if (c.blankEmissao)
        parts << QStringLiteral("%1 cobrança(s) com EMISSAO em branco, fora de qualquer período")
                     .arg(c.blankEmissao);
    const QString warnings = QStringLiteral("%1 aviso(s), ver acima").arg(c.warnings);
    if (c.warnings && status != Ok)
        parts << warnings;
    QString line =
        status == Ok && c.warnings
            ? QStringLiteral("Concluído com avisos: todas as linhas selecionadas foram gravadas, mas "
                             "houve ") +
                  warnings
        : status == Ok     ? QStringLiteral("Concluído: todas as linhas selecionadas foram gravadas")
        : status == Failed ? QStringLiteral("Falhou: ") + parts.join(QStringLiteral("; "))
                           : QStringLiteral("Concluído com pendências: ") + parts.join(QStringLiteral("; "));
    if (c.outsidePeriod)
        line += QStringLiteral(" (%1 cobrança(s) fora do período, não selecionadas)").arg(c.outsidePeriod);
    return line + QStringLiteral(".\n");
}

// A dry run cannot take back what the target's own triggers do outside the transaction: the values they
// draw from generators stay drawn. Said in the report and on the terminal when the tables have triggers.
void warnOfTriggers(report::RunReport& report, Progress& progress) {
    QStringList tables;
    try {
        tables = targetTablesWithTriggers();
    } catch (const std::exception& e) {
        report.addWarning(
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
    report.addWarning(text);
    progress.message(QStringLiteral("Aviso: ") + text);
}

int runCopy(const Options& o, const QStringList& arguments) {
    const stop::Run run; // an ending signal stops the copy after the current row's commit (StopRequest.h)
    Progress progress(progressMode(o));
    bool inTable = false;
    bool tableFailed = false;
    const ConsoleMessages messages([&](const QString& text) {
        progress.message(text);
        if (inTable)
            tableFailed = true;
    });
    causes::setLinePrinter([&](const QString& text) { progress.message(text); });

    // The run's report, as the window keeps it: on disk once the run goes on or an open fails.
    report::RunReport report(o.report ? *o.report : report::RunReport::folderFromSettings());
    if (o.dryRun)
        report.setDryRun();
    report.setCommand(report::commandText(QStringList{QStringLiteral("mudabase")} + arguments));
    ConsoleHost host(o, progress, &report);
    // What was asked comes first, so that a failed open's lines follow it.
    report.setTarget(o.target);
    if (o.copiesBilling())
        report.setPeriod(host.periodStartText(), host.periodEndText());
    report.setEmptying(o.empty);
    AbrirTabelasParadox();
    describeSources(report);
    // The old system's lock files: the tables may change under the copy. Said here as in the report.
    for (const QString& w : report.warnings())
        progress.message(QStringLiteral("Aviso: ") + w);
    if (!termination::requested())
        AbrirBaseFirebird(o.target);
    if (termination::requested()) {
        report.openFailed();
        report.keep();
    } else {
        if (o.commitEvery)
            DM->setCommitEvery(*o.commitEvery);
        report.setCommitEvery(DM->commitEvery());
        if (o.dryRun) {
            DM->setDryRun(true);
            warnOfTriggers(report, progress);
        }
        report.keep();
        const auto& tables = listedTables();
        try {
            for (std::size_t i = 0; i < tables.size(); ++i) {
                if (!o.tables[i]) {
                    copyListedTable(host, tables[i], false);
                    continue;
                }
                progress.beginTable(o.dryRun ? tables[i].text + QStringLiteral(" (simulação)")
                                             : tables[i].text);
                inTable = true;
                tableFailed = false;
                copyListedTable(host, tables[i], true);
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
    report.finish();
    causes::setLinePrinter({});

    const report::Counts c = report.counts();
    const int status = c.anyFailure() ? Failed : c.everyRowArrived() ? Ok : Incomplete;
    printTo(stdout, o.dryRun ? QStringLiteral("Simulação, nada foi gravado. ") + resultLine(c, status)
                             : resultLine(c, status));
    return status;
}

} // namespace

bool wantsConsole(int argc, char** argv) {
    // Any argument asks for the command line, except Qt's own window options ("-platform offscreen",
    // "-style fusion"): those take one dash, ours two (or are -h and -q).
    if (argc < 2)
        return false;
    const char* first = argv[1];
    const bool qtOption =
        first[0] == '-' && first[1] != '-' && std::strcmp(first, "-h") != 0 && std::strcmp(first, "-q") != 0;
    return !qtOption;
}

QString noDisplayText() {
    return QStringLiteral(
        "mudabase: não há tela para abrir a janela (nenhum servidor gráfico foi encontrado).\n"
        "Na linha de comando use mudabase copy ou mudabase verify; mudabase --help lista as "
        "opções.\n");
}

int run(const QStringList& arguments) {
    const auto parsed = parseArguments(arguments);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        printTo(
            stderr,
            QStringLiteral("mudabase: %1\nUse mudabase --help para ver as opções.\n").arg(error->message));
        return Usage;
    }
    const Options& o = std::get<Options>(parsed);
    switch (o.command) {
    case Command::Help:
        printTo(stdout, helpText());
        return Ok;
    case Command::Version:
        printTo(stdout, versionText());
        return Ok;
    case Command::Copy:
    case Command::Verify:
        break;
    }
    if (!o.config.isEmpty()) {
        if (!QFileInfo(o.config).isFile()) {
            printTo(stderr, QStringLiteral("mudabase: o arquivo de configuração não existe: %1\n")
                                .arg(QDir::toNativeSeparators(o.config)));
            return Usage;
        }
        qputenv("MUDABASE_CONFIG", QFile::encodeName(o.config));
    }
    // A setting that cannot be read stops the run before anything is opened.
    try {
        settings::commitEvery();
    } catch (const Failure& e) {
        printTo(stderr, QStringLiteral("mudabase: %1\n").arg(e.message()));
        return Usage;
    }
    if (!o.source.isEmpty())
        settings::overrideAlias(QStringLiteral("AliasPexa"), o.source);
    return o.command == Command::Copy ? runCopy(o, arguments) : runVerify(o);
}

} // namespace console
