/*
 * Serves the command line's side of the run host. The period texts and dates come from the parsed
 * options, and the progress calls feed the Progress display. Free helpers pick the display mode,
 * print text and close both databases.
 */
#include "ConsoleHost.h"

#include "Failure.h"
#include "TerminalText.h"
#include "fDM.h"
#include "fFunc.h"
#include "fTabelas.h"

#include <climits>

namespace console {

namespace {
QString dateText(const std::optional<QDate>& d) {
    return d ? d->toString(QStringLiteral("dd/MM/yyyy")) : QString();
}
} // namespace

QString ConsoleHost::periodStartText() const {
    return dateText(options_.from);
}
QString ConsoleHost::periodEndText() const {
    return dateText(options_.to);
}

std::optional<CopyHost::Period> ConsoleHost::period() const {
    // The options ask for both dates whenever the billing table is copied.
    if (!options_.from || !options_.to)
        return std::nullopt;
    return Period{*options_.from, *options_.to};
}

void ConsoleHost::startProgress(int maximum) {
    // A negative total is refused with a Failure before it reaches the display, while zero is
    // accepted and shown as an empty table.
    if (maximum < 0) // the same refusal as the window's record gauge
        throw Failure(QStringLiteral("Valor deve estar entre 0 e %1").arg(INT_MAX));
    progress_.setTotal(maximum);
}

void ConsoleHost::AvancarProgresso(const QString&) {
    progress_.step();
}

Progress::Mode progressMode(const Options& o) {
    if (o.quiet)
        return Progress::Mode::Quiet;
    return isTerminal(stderr) ? Progress::Mode::Bar : Progress::Mode::Lines;
}

void printTo(std::FILE* f, const QString& text) {
    terminal::write(f, text);
}

void closeDatabases() {
    FecharBaseFirebird();
    // Only the second close is wrapped: a std::exception from it is shown through Mensagem instead
    // of leaving closeDatabases.
    try {
        FecharTabelasParadox();
    } catch (const std::exception& e) {
        Mensagem(failureText(e), 1);
    }
}

} // namespace console
