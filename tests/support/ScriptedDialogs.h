#pragma once

#include "MessageSink.h"

#include <QList>
#include <QString>

#include <deque>
#include <functional>

// A message sink for tests: records every box that would have been shown and answers questions from a
// script (No when the script is empty). Installs itself on construction, restores the sink it replaced on
// destruction.
class ScriptedDialogs : public MessageSink {
public:
    struct Shown {
        QString caption;
        QString text;
        MessageIcon icon;
        bool question = false;
        Answer defaultAnswer = Answer::No; // questions only
        QString details;
    };

    ScriptedDialogs() : replaced_(&messageSink()) { setMessageSink(this); }
    ~ScriptedDialogs() override { setMessageSink(replaced_); }
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void showMessage(const QString& caption, const QString& text, MessageIcon icon,
                     const QString& details) override {
        shown.push_back({caption, text, icon, false, Answer::No, details});
        if (onShow)
            onShow(shown.back());
    }
    bool askQuestion(const QString& caption, const QString& text, Answer defaultAnswer) override {
        shown.push_back({caption, text, MessageIcon::Question, true, defaultAnswer, QString()});
        if (onShow)
            onShow(shown.back());
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }

    // Texts of all boxes shown so far, in order.
    QStringList texts() const {
        QStringList t;
        for (const auto& s : shown)
            t << s.text;
        return t;
    }

    QList<Shown> shown;
    std::deque<bool> answers;
    std::function<void(const Shown&)> onShow; // runs inside the "box", e.g. to click a button meanwhile

private:
    MessageSink* replaced_;
};
