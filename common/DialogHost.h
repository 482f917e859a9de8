#pragma once

#include <QMessageBox>
#include <QString>

// The one seam through which every dialog of the program is shown. The program uses the real message
// boxes; tests install a scripted host that records what would have been shown and answers questions.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    // A message box with a single OK button; no owner window.
    virtual void showMessage(const QString& caption, const QString& text, QMessageBox::Icon icon) = 0;
    // The same box with more text behind its details button; hosts that have no such button show the text.
    virtual void showMessageWithDetails(const QString& caption, const QString& text, const QString& details,
                                        QMessageBox::Icon icon) {
        (void)details;
        showMessage(caption, text, icon);
    }
    // A modal Yes/No question; returns true for Yes.
    virtual bool askQuestion(const QString& caption, const QString& text,
                             QMessageBox::StandardButton defaultButton) = 0;
};

// The host that shows real QMessageBox dialogs.
class MessageBoxHost : public DialogHost {
public:
    void showMessage(const QString& caption, const QString& text, QMessageBox::Icon icon) override;
    void showMessageWithDetails(const QString& caption, const QString& text, const QString& details,
                                QMessageBox::Icon icon) override;
    bool askQuestion(const QString& caption, const QString& text,
                     QMessageBox::StandardButton defaultButton) override;
};

// The current host (the real boxes unless a test installed another).
DialogHost& dialogHost();
// Installs a host; nullptr restores the real boxes. The caller keeps ownership.
void setDialogHost(DialogHost* host);
