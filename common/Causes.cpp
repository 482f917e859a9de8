/*
 * Keeps three process-wide callbacks in function-local statics. record() prints a line and then
 * hands it to the cause sink, while shown() only hands it to its own sink. Each setter replaces
 * its callback, and an empty function turns that callback off.
 */
#include "Causes.h"
#include "TerminalText.h"

#include <cstdio>
#include <utility>

namespace causes {
namespace {

std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> s;
    return s;
}

std::function<void(const QString&)>& shownSink() {
    static std::function<void(const QString&)> s;
    return s;
}

std::function<void(const QString&)>& printer() {
    static std::function<void(const QString&)> p;
    return p;
}

} // namespace

void printLine(const QString& text) {
    if (printer()) {
        printer()(text);
        return;
    }
    // With no printer installed, the text plus a newline goes to standard error through
    // terminal::write.
    terminal::write(stderr, text + QLatin1Char('\n'));
}

void setLinePrinter(std::function<void(const QString&)> p) {
    printer() = std::move(p);
}

void record(const QString& text) {
    printLine(text);
    if (sink())
        sink()(text);
}

void setSink(std::function<void(const QString&)> s) {
    sink() = std::move(s);
}

void shown(const QString& text) {
    if (shownSink())
        shownSink()(text);
}

void setShownSink(std::function<void(const QString&)> s) {
    shownSink() = std::move(s);
}

} // namespace causes
