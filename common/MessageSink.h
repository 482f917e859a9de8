#pragma once

#include <QString>

// The icon a message carries; the window's boxes show it, other sinks may ignore it.
enum class MessageIcon { Information, Warning, Critical, Question };

// A question's two answers; also the button that Enter takes.
enum class Answer { No, Yes };

// Where every message and question of the program goes (Mensagem and Confirma in fFunc.h reach it): the
// window's message boxes (app/), the command line's output (console/), or a test's scripted stand-in.
// Nothing but QtCore here, so no layer below the window needs a widget.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // A message with a single OK button and no owner window; details, when not empty, go behind the box's
    // details button (sinks that have none leave them out).
    virtual void showMessage(const QString& caption, const QString& text, MessageIcon icon,
                             const QString& details) = 0;
    // A Yes/No question; returns true for Yes.
    virtual bool askQuestion(const QString& caption, const QString& text, Answer defaultAnswer) = 0;
    // True when a message waits for a person to dismiss it: once an ending signal has come such a sink gets
    // no more messages (they go to the causes' record instead).
    virtual bool waitsForUser() const { return true; }
};

// The installed sink. With none installed, messages go to the standard error output as "caption: text"
// and questions are answered No without being asked.
MessageSink& messageSink();
// Installs a sink; nullptr brings back the standard error output. The caller keeps ownership.
void setMessageSink(MessageSink* sink);
