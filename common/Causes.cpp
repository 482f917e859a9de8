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

} // namespace

void record(const QString& text) {
    terminal::write(stderr, text + QLatin1Char('\n'));
    if (sink())
        sink()(text);
}

void setSink(std::function<void(const QString&)> s) { sink() = std::move(s); }

void shown(const QString& text) {
    if (shownSink())
        shownSink()(text);
}

void setShownSink(std::function<void(const QString&)> s) { shownSink() = std::move(s); }

} // namespace causes
