#include "Console.h"

#include "Causes.h"
#include "ConsoleHost.h"
#include "ConsoleMessages.h"
#include "ConsoleOptions.h"
#include "Copiers.h"
#include "Failure.h"
#include "Run.h"
#include "RunReport.h"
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

// The command line as the run procedure sees it: the options for the window's inputs, no question, the
// tables and warnings as lines (or the bar) on standard error.
class CopyRunHost : public ConsoleHost {
public:
    CopyRunHost(const Options& o, Progress& progress, report::RunReport& report)
        : ConsoleHost(o, progress, &report) {}
    void warned(const QString& text) override { progress_.message(QStringLiteral("Aviso: ") + text); }
    void copyStarting() override {
        if (options_.commitEvery)
            DM->setCommitEvery(*options_.commitEvery);
        if (options_.dryRun)
            DM->setDryRun(true);
    }
    void tableStarting(std::size_t, const ListedTable& table, bool ticked) override {
        if (!ticked)
            return;
        progress_.beginTable(options_.dryRun ? table.text + QStringLiteral(" (simulação)") : table.text);
        inTable = true;
        tableFailed = false;
    }
    void tableEnded(std::size_t, bool ticked) override {
        if (!ticked)
            return;
        inTable = false;
        progress_.endTable(tableFailed ? QStringLiteral("falhou") : QString());
    }
    void tableLoopFailed() override {
        inTable = false;
        progress_.endTable(QStringLiteral("falhou"));
    }

    // A message shown while a table is copied marks it as failed.
    bool inTable = false;
    bool tableFailed = false;
};

int runCopy(const Options& o, const QStringList& arguments) {
    const stop::Run run; // an ending signal stops the copy after the current row's commit (StopRequest.h)
    Progress progress(progressMode(o));
    // The run's report, as the window keeps it: on disk once the run goes on or an open fails.
    report::RunReport report(o.report ? *o.report : report::RunReport::folderFromSettings());
    if (o.dryRun)
        report.setDryRun();
    report.setCommand(report::commandText(QStringList{QStringLiteral("mudabase")} + arguments));
    CopyRunHost host(o, progress, report);
    const ConsoleMessages messages([&](const QString& text) {
        progress.message(text);
        if (host.inTable)
            host.tableFailed = true;
    });
    causes::setLinePrinter([&](const QString& text) { progress.message(text); });

    const RunEnd end = runListedTables(host);
    // Closing the source has no handling of its own: its failure, in the report, is shown here.
    if (end.sourceCloseFailure)
        progress.message(*end.sourceCloseFailure);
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
