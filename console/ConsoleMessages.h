#pragma once

#include "MessageSink.h"

#include <functional>

namespace console {

// The command line's message sink: each message's text goes to the given printer (the progress display),
// questions are answered No without being asked, and nothing waits for a person, so messages still arrive
// after an ending signal. Installs itself for its lifetime and then restores the sink it replaced.
class ConsoleMessages : public MessageSink {
public:
    explicit ConsoleMessages(std::function<void(const QString& text)> print);
    ~ConsoleMessages() override;
    ConsoleMessages(const ConsoleMessages&) = delete;
    ConsoleMessages& operator=(const ConsoleMessages&) = delete;

    void showMessage(const QString& caption, const QString& text, MessageIcon icon,
                     const QString& details) override;
    bool askQuestion(const QString& caption, const QString& text, Answer defaultAnswer) override;
    bool waitsForUser() const override { return false; }

private:
    std::function<void(const QString&)> print_;
    MessageSink* replaced_;
};

} // namespace console
