#pragma once

#include "DialogHost.h"

#include <QList>
#include <QString>

#include <deque>
#include <functional>

// A dialog host for tests: records every box that would have been shown and answers questions from a
// script (No when the script is empty). Installs itself on construction, restores the real boxes on
// destruction.
class ScriptedDialogs : public DialogHost {
public:
    struct Shown {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
        bool question = false;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString details;
    };

    ScriptedDialogs() { setDialogHost(this); }
    ~ScriptedDialogs() override { setDialogHost(nullptr); }

    void showMessage(const QString& caption, const QString& text, QMessageBox::Icon icon) override {
        showMessageWithDetails(caption, text, QString(), icon);
    }
    void showMessageWithDetails(const QString& caption, const QString& text, const QString& details,
                                QMessageBox::Icon icon) override {
        shown.push_back({caption, text, icon, false, QMessageBox::NoButton, details});
        if (onShow)
            onShow(shown.back());
    }
    bool askQuestion(const QString& caption, const QString& text,
                     QMessageBox::StandardButton defaultButton) override {
        shown.push_back({caption, text, QMessageBox::Question, true, defaultButton, QString()});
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
};
