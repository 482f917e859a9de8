#include "MessageBoxes.h"

#include "StopRequest.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QWidget>

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void MessageBoxes::showMessage(const QString& caption, const QString& text, MessageIcon icon,
                               const QString& details) {
    // Once an ending signal has come no box waits for a click: the program is to end within seconds.
    if (stop::requested())
        return;
    // No owner and no modality: the main window stays enabled while the box is up. QDialog::exec() would
    // force application modality, so the box runs its own local loop instead.
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok);
    if (!details.isEmpty())
        box.setDetailedText(details); // behind "Mostrar detalhes..." with Qt's Portuguese texts
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(&stop::notifier(), &stop::Notifier::stopRequested, &box,
                     [&box] { box.done(QMessageBox::Ok); });
    box.show();
    box.activateWindow();
    if (box.isVisible())
        loop.exec(QEventLoop::DialogExec); // returns at once when the application is already quitting
}

bool MessageBoxes::askQuestion(const QString& caption, const QString& text, Answer defaultAnswer) {
    if (stop::requested())
        return false;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(defaultAnswer == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // An ending signal while the question is up answers No.
    QObject::connect(&stop::notifier(), &stop::Notifier::stopRequested, &box,
                     [&box] { box.done(QMessageBox::No); });
    QWidget* wasActive = QApplication::activeWindow();
    const int answer = box.exec();
    if (wasActive)
        wasActive->activateWindow();
    return answer == QMessageBox::Yes;
}
