#pragma once

#include "MessageSink.h"

// The window's message sink: real QMessageBox dialogs. main() installs it before the window opens.
class MessageBoxes : public MessageSink {
public:
    void showMessage(const QString& caption, const QString& text, MessageIcon icon,
                     const QString& details) override;
    bool askQuestion(const QString& caption, const QString& text, Answer defaultAnswer) override;
};
