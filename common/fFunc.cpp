#include "fFunc.h"

#include "Causes.h"
#include "MessageSink.h"
#include "ShortDate.h"
#include "StopRequest.h"
#include "Termination.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

// ---- the helpers ------------------------------------------------------------------------------------

void Mensagem(const QString& texto, int tipo) {
    Mensagem(texto, tipo, QString());
}

void Mensagem(const QString& texto, int tipo, const QString& detalhes) {
    if (termination::requested())
        return; // a pending termination dismisses every further box
    MessageSink& sink = messageSink();
    if (stop::requested() && sink.waitsForUser()) {
        // The program is ending on a signal: no box waits for a click, the text goes to the record.
        if (tipo >= 1 && tipo <= 4)
            causes::record(
                QStringLiteral("Mensagem não mostrada, o programa está terminando pelo sinal %1: %2")
                    .arg(stop::signalName(), texto));
        return;
    }
    switch (tipo) {
    case 1:
        causes::shown(texto);
        sink.showMessage(QStringLiteral("Erro "), texto, MessageIcon::Critical, detalhes);
        break;
    case 2:
        causes::shown(texto);
        sink.showMessage(QStringLiteral("Informação "), texto, MessageIcon::Information, QString());
        break;
    case 3:
        causes::shown(texto);
        sink.showMessage(QStringLiteral("Atenção "), texto, MessageIcon::Warning, QString());
        break;
    case 4:
        causes::shown(texto);
        sink.showMessage(QStringLiteral("Atenção "), texto, MessageIcon::Critical, QString());
        break;
    default:
        break;
    }
}

bool Confirma(const QString& texto, int tipo) {
    if (termination::requested() || stop::requested())
        return false; // a pending termination, or an ending signal, answers every question with No
    return messageSink().askQuestion(QStringLiteral("Atenção "), texto, tipo == 1 ? Answer::Yes : Answer::No);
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
