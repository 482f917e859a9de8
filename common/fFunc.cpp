#include "fFunc.h"

#include "Causes.h"
#include "DialogHost.h"
#include "ShortDate.h"
#include "StopRequest.h"
#include "Termination.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

// ---- the dialog seam -------------------------------------------------------------------------------

namespace {
MessageBoxHost g_realBoxes;
DialogHost* g_host = nullptr;
std::function<void(const QString&, int)> g_writer;
} // namespace

void setMessageWriter(std::function<void(const QString&, int)> writer) {
    g_writer = std::move(writer);
}

DialogHost& dialogHost() {
    return g_host ? *g_host : g_realBoxes;
}
void setDialogHost(DialogHost* host) {
    g_host = host;
}

void MessageBoxHost::showMessage(const QString& caption, const QString& text, QMessageBox::Icon icon) {
    showMessageWithDetails(caption, text, QString(), icon);
}

void MessageBoxHost::showMessageWithDetails(const QString& caption, const QString& text,
                                            const QString& details, QMessageBox::Icon icon) {
    // Once an ending signal has come no box waits for a click: the program is to end within seconds.
    if (stop::requested())
        return;
    // No owner and no modality: the main window stays enabled while the box is up. QDialog::exec() would
    // force application modality, so the box runs its own local loop instead.
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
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

bool MessageBoxHost::askQuestion(const QString& caption, const QString& text,
                                 QMessageBox::StandardButton defaultButton) {
    if (stop::requested())
        return false;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(defaultButton);
    // An ending signal while the question is up answers No.
    QObject::connect(&stop::notifier(), &stop::Notifier::stopRequested, &box,
                     [&box] { box.done(QMessageBox::No); });
    QWidget* wasActive = QApplication::activeWindow();
    const int answer = box.exec();
    if (wasActive)
        wasActive->activateWindow();
    return answer == QMessageBox::Yes;
}

// ---- the helpers ------------------------------------------------------------------------------------

void Mensagem(const QString& texto, int tipo) {
    Mensagem(texto, tipo, QString());
}

void Mensagem(const QString& texto, int tipo, const QString& detalhes) {
    if (termination::requested())
        return; // a pending termination dismisses every further box
    if (stop::requested() && !g_writer) {
        // The program is ending on a signal: no box waits for a click, the text goes to the record.
        if (tipo >= 1 && tipo <= 4)
            causes::record(
                QStringLiteral("Mensagem não mostrada, o programa está terminando pelo sinal %1: %2")
                    .arg(stop::signalName(), texto));
        return;
    }
    if (tipo >= 1 && tipo <= 4)
        causes::shown(texto);
    if (g_writer) {
        if (tipo >= 1 && tipo <= 4)
            g_writer(texto, tipo);
        return;
    }
    switch (tipo) {
    case 1:
        dialogHost().showMessageWithDetails(QStringLiteral("Erro "), texto, detalhes, QMessageBox::Critical);
        break;
    case 2:
        dialogHost().showMessage(QStringLiteral("Informação "), texto, QMessageBox::Information);
        break;
    case 3:
        dialogHost().showMessage(QStringLiteral("Atenção "), texto, QMessageBox::Warning);
        break;
    case 4:
        dialogHost().showMessage(QStringLiteral("Atenção "), texto, QMessageBox::Critical);
        break;
    default:
        break;
    }
}

bool Confirma(const QString& texto, int tipo) {
    if (termination::requested() || stop::requested())
        return false; // a pending termination, or an ending signal, answers every question with No
    if (g_writer)
        return false;
    return dialogHost().askQuestion(QStringLiteral("Atenção "), texto,
                                    tipo == 1 ? QMessageBox::Yes : QMessageBox::No);
}

bool ValidaData(const QString& texto) {
    if (ShortDateFormat::system().parse(texto))
        return true;
    Mensagem(QStringLiteral("Necessário informar a data corretamente!"), 1);
    return false;
}

void Aguardar(qint16 segundos) {
    const QDateTime until = QDateTime::currentDateTime().addSecs(segundos);
    QCoreApplication::processEvents(QEventLoop::AllEvents); // at least once, even for 0 or a negative count
    // Sleep in the event dispatcher until an event arrives or the timer wakes us at the deadline, so the
    // processor stays idle. QEventLoop::processEvents is used rather than exec(): exec() returns at once
    // once the application has been asked to quit, which would turn the wait into a spin.
    QEventLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        const qint64 left = QDateTime::currentDateTime().msecsTo(until);
        if (left < 0 || stop::requested())
            break;
        wake.start(int(qMin<qint64>(left + 1, 60'000)));
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

FieldValue IIfVariant(bool condicao, const FieldValue& seVerdadeiro, const FieldValue& seFalso) {
    return condicao ? seVerdadeiro : seFalso;
}
