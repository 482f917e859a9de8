/*
 * Draws per-table progress on a stream in one of three modes: a bar redrawn in place, one summary
 * line per table, or nothing. beginTable resets the counters and the clock, and setTotal and step
 * advance them. message wipes the bar, prints its text and redraws the bar. endTable closes the
 * table once, with its row count, time and rate.
 */
#include "ConsoleProgress.h"
#include "TerminalText.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace console {

bool isTerminal(std::FILE* stream) {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

namespace {

constexpr int kBarWidth = 24;
constexpr qint64 kRedrawMs = 100;

// Hours appear only from 3600 s up: 3725 s gives 1:02:05, while 125 s gives 02:05.
QString clockText(qint64 seconds) {
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

Progress::Progress(Mode mode, std::FILE* out) : mode_(mode), out_(out) {}

void Progress::write(const QString& text) {
    terminal::write(out_, text);
}

void Progress::beginTable(const QString& name) {
    table_ = name;
    inTable_ = true;
    total_ = 0;
    done_ = 0;
    clock_.start();
    lastDraw_ = -1;
    if (mode_ == Mode::Bar)
        draw();
}

void Progress::setTotal(int rows) {
    total_ = rows;
    done_ = 0;
    if (mode_ == Mode::Bar)
        draw();
}

void Progress::step() {
    ++done_;
    if (mode_ != Mode::Bar)
        return;
    const qint64 now = clock_.elapsed();
    // Bar redraws are limited to one per 100 ms of the table's clock, so that a fast copy does not
    // spend its time writing to the terminal.
    if (lastDraw_ < 0 || now - lastDraw_ >= kRedrawMs)
        draw();
}

QString Progress::rateText() const {
    // The elapsed time is floored at 1 ms so the division is never by zero. Example: 500 rows
    // after 250 ms give 2000 linhas/s.
    const qint64 ms = clock_.isValid() ? qMax<qint64>(clock_.elapsed(), 1) : 1;
    const double rate = done_ * 1000.0 / double(ms);
    return QStringLiteral("%1 linhas/s").arg(qRound64(rate));
}

void Progress::draw() {
    lastDraw_ = clock_.elapsed();
    // Capping at total_ keeps the bar inside its width when more steps arrive than were announced.
    // Example: 30 of 120 rows fill 30*24/120 = 6 of the 24 cells.
    const int shown = qMin(done_, total_);
    const int filled = total_ > 0 ? int(qint64(shown) * kBarWidth / total_) : 0;
    QString left;
    // The time left is projected from the average so far. Example: 10 s for 200 rows is 0.05 s a
    // row, so 800 rows left show faltam 00:40.
    if (total_ > shown && shown > 0 && lastDraw_ > 0) {
        const double perRow = double(lastDraw_) / 1000.0 / shown;
        left = QStringLiteral("  faltam ") + clockText(qint64(perRow * (total_ - shown) + 0.5));
    }
    const QString line = QStringLiteral("\r%1 [%2%3] %4/%5  %6%7")
                             .arg(table_.leftJustified(11), QString(filled, QLatin1Char('#')),
                                  QString(kBarWidth - filled, QLatin1Char('.')))
                             .arg(shown)
                             .arg(total_)
                             .arg(rateText(), left);
    // Clears what a longer line before left behind.
    write(line + QStringLiteral("\x1b[K"));
    barShown_ = true;
}

void Progress::clearBar() {
    if (barShown_) {
        write(QStringLiteral("\r\x1b[K"));
        barShown_ = false;
    }
}

void Progress::endTable(const QString& note) {
    // Calling this when no table is open prints nothing, so a table that was already ended is not
    // closed a second time.
    if (!inTable_)
        return;
    inTable_ = false;
    if (mode_ == Mode::Quiet)
        return;
    // The seconds use a comma as the decimal mark, so 2.5 s appears as "2,5".
    const double seconds = double(clock_.elapsed()) / 1000.0;
    QString line =
        QStringLiteral("%1: %2 de %3 linhas em %4 s, %5")
            .arg(table_)
            .arg(qMin(done_, total_))
            .arg(total_)
            .arg(QString::number(seconds, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')), rateText());
    if (!note.isEmpty())
        line += QStringLiteral(" (") + note + QLatin1Char(')');
    if (mode_ == Mode::Bar) {
        draw();
        write(QStringLiteral("\n"));
        barShown_ = false;
        return;
    }
    write(line + QLatin1Char('\n'));
}

void Progress::message(const QString& text) {
    // The bar is wiped first so that the message starts at column 0, then drawn again below it
    // while a table is still running.
    clearBar();
    write(text + QLatin1Char('\n'));
    if (mode_ == Mode::Bar && inTable_)
        draw();
}

} // namespace console
