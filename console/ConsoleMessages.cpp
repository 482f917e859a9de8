/*
 * While alive, routes each message's text to a printer function and answers every question No.
 */
#include "ConsoleMessages.h"

namespace console {

ConsoleMessages::ConsoleMessages(std::function<void(const QString&)> print)
    : print_(std::move(print)), replaced_(&messageSink()) {
    setMessageSink(this);
}

ConsoleMessages::~ConsoleMessages() {
    setMessageSink(replaced_);
}

void ConsoleMessages::showMessage(const QString&, const QString& text, MessageIcon, const QString&) {
    print_(text);
}

bool ConsoleMessages::askQuestion(const QString&, const QString&, Answer) {
    return false;
}

} // namespace console
