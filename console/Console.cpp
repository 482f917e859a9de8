#include "Console.h"

#include "ConsoleOptions.h"
#include "Copiers.h"
#include "ConsoleHost.h"
#include "Failure.h"
#include "Settings.h"
#include "ShortDate.h"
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

int runCopy(const Options& o) {
    Progress progress(progressMode(o));
    bool inTable = false;
    bool tableFailed = false;
    int failures = 0;
    setMessageWriter([&](const QString& text, int) {
        progress.message(text);
        if (inTable)
            tableFailed = true;
        else
            ++failures;
    });

    AbrirTabelasParadox();
    if (!termination::requested())
        AbrirBaseFirebird(o.target);
    if (termination::requested()) {
        closeDatabases();
        setMessageWriter({});
        return Failed;
    }
    if (o.commitEvery)
        DM->setCommitEvery(*o.commitEvery);

    ConsoleHost host(o, progress);
    const auto& tabelas = tabelasTransferencia();
    try {
        for (std::size_t i = 0; i < tabelas.size(); ++i) {
            if (!o.tables[i])
                continue;
            progress.beginTable(tabelas[i].texto);
            inTable = true;
            tableFailed = false;
            tabelas[i].transferir(host);
            inTable = false;
            progress.endTable(tableFailed ? QStringLiteral("falhou") : QString());
            if (tableFailed)
                ++failures;
        }
    } catch (...) {
        inTable = false;
        progress.endTable(QStringLiteral("falhou"));
        Mensagem(QStringLiteral("Não foi possível realizar o processo de transferência!"), 2);
    }
    closeDatabases();
    setMessageWriter({});
    return failures > 0 ? Failed : Ok;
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
    return o.command == Command::Copy ? runCopy(o) : runVerify(o);
}

} // namespace console
