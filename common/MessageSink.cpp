#include "MessageSink.h"

#include <cstdio>

namespace {

// What a program without a front end does with a message: a line on the standard error output.
class StandardErrorSink : public MessageSink {
public:
    void showMessage(const QString& caption, const QString& text, MessageIcon, const QString&) override {
        const QByteArray line =
            (caption.trimmed() + QStringLiteral(": ") + text + QLatin1Char('\n')).toLocal8Bit();
        std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    bool askQuestion(const QString&, const QString&, Answer) override { return false; }
    bool waitsForUser() const override { return false; }
};

StandardErrorSink g_standardError;
MessageSink* g_sink = nullptr;

} // namespace

MessageSink& messageSink() {
    return g_sink ? *g_sink : g_standardError;
}

void setMessageSink(MessageSink* sink) {
    g_sink = sink;
}
