// The Start command and the table loop.
#include "fConverte.h"

#include "Causes.h"
#include "Copiers.h"
#include "CopyHost.h"
#include "Failure.h"
#include "MessageSink.h"
#include "RunReport.h"
#include "RunReporting.h"
#include "Settings.h"
#include "StopRequest.h"
#include "Termination.h"
#include "fDM.h"
#include "fFunc.h"
#include "fTabelas.h"
#include "widgets/CheckListBox.h"
#include "widgets/DateEdit.h"
#include "widgets/FileNameEdit.h"
#include "widgets/Gauge.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QUrl>

namespace {

const QString kEmptyDate = QStringLiteral("  /  /    ");

// The copiers' view of the window.
class WindowCopyHost : public CopyHost {
public:
    explicit WindowCopyHost(TF_Converte& window) : window_(window) {}
    bool emptyFirst() const override { return window_.CheckBoxEXCLUIR1->isChecked(); }
    QString periodStartText() const override { return window_.EditDATA_INI->text(); }
    QString periodEndText() const override { return window_.EditDATA_FIN->text(); }
    void startProgress(int maximum) override {
        window_.Gauge2->setMaxValue(maximum);
        window_.Gauge2->setProgress(0);
    }
    void AvancarProgresso(const QString& suffix) override { window_.AvancarProgresso(suffix); }
    void processEvents() override { window_.processEvents(); }
    report::RunReport* report() const override { return window_.runReport(); }

private:
    TF_Converte& window_;
};

// Shows report.txt with the desktop's default program; MUDABASE_REPORT_OPENER names a program to run with
// the file instead (the tests' stand-in for the desktop).
void openReport(const QString& path) {
    const QString opener = qEnvironmentVariable("MUDABASE_REPORT_OPENER");
    if (!opener.isEmpty()) {
        QProcess::startDetached(opener, {path});
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The application's default display of an error that no handler took.
void showError(const QString& text) {
    messageSink().showMessage(QApplication::applicationDisplayName(), text, MessageIcon::Critical, QString());
}

} // namespace

void TF_Converte::ButIniciarClick() {
    // A second Start while a run is in progress (its buttons stay live) is ignored.
    if (running_)
        return;
    if (sCheckListBox1->selectedCount() == 0) {
        Mensagem(QStringLiteral("Necessário selecionar pelo menos uma tabela!"), 2);
        return;
    }
    if (EditDATA_INI->text() == kEmptyDate) {
        Mensagem(QStringLiteral("Necessário informar a data inicial!"), 2);
        EditDATA_INI->setFocus();
        return;
    }
    if (EditDATA_FIN->text() == kEmptyDate) {
        Mensagem(QStringLiteral("Necessário informar a data final!"), 2);
        EditDATA_FIN->setFocus();
        return;
    }
    if (!ValidaData(EditDATA_INI->text())) {
        EditDATA_INI->setFocus();
        return;
    }
    if (!ValidaData(EditDATA_FIN->text())) {
        EditDATA_FIN->setFocus();
        return;
    }
    if (EditPATH1->text().isEmpty()) {
        Mensagem(QStringLiteral("Necessário informar o diretório e o nome da base de dados destino!"), 2);
        EditPATH1->setFocus();
        return;
    }

    running_ = true;
    exitAfterRun_ = false;
    const stop::Run run; // from here an ending signal stops the run instead of ending the program at once
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The run's report: gathered from here on, on disk once the run goes on or an open fails.
    report::RunReport report(report::RunReport::folderFromSettings());
    report_ = &report;
    report.setCommand(QStringLiteral("Iniciar (janela)"));
    const bool terminating = termination::requested();
    // What was asked comes first, so that a failed open's lines follow it.
    report.setTarget(EditPATH1->text());
    report.setPeriod(EditDATA_INI->text(), EditDATA_FIN->text());
    report.setEmptying(CheckBoxEXCLUIR1->isChecked());
    AbrirTabelasParadox();
    describeSources(report);
    AbrirBaseFirebird(EditPATH1->text());
    // A failed open step requests termination.
    if (!terminating && termination::requested()) {
        report.openFailed();
        report.keep();
    }
    // After a failed open step termination is pending, after an ending signal a stop: either way Confirma
    // answers No without asking.
    if (sCheckListBox1->selectedCount() > 0 &&
        Confirma(QStringLiteral("Confirma a transferência de dados para a base Firebird?"), 2)) {
        if (DM)
            report.setCommitEvery(DM->commitEvery());
        report.keep();
        TransferirTabelas();
    }
    FecharBaseFirebird();
    bool closed = true;
    try {
        FecharTabelasParadox();
    } catch (const std::exception& e) {
        report.runFailure(failureText(e));
        closed = false;
        finishReport(report);
        // Closing the source has no handling of its own: the error goes to the default display and the
        // program stays open, unless the user asked to leave, or an ending signal came, during the run.
        QApplication::restoreOverrideCursor();
        running_ = false;
        showError(failureText(e));
        if (exitAfterRun_ || stop::requested())
            termination::request();
    }
    if (closed) {
        if (stop::requested())
            causes::record(
                QStringLiteral("Execução encerrada pelo sinal %1; o destino e a origem foram fechados")
                    .arg(stop::signalName()));
        finishReport(report);
        QApplication::restoreOverrideCursor();
        running_ = false;
        termination::request();
    }
}

void TF_Converte::finishReport(report::RunReport& report) {
    report.finish();
    report_ = nullptr;
    lastReport_ = report.reportPath();
    if (!lastReport_.isEmpty() && !report.counts().everyRowArrived() && settings::reportOpen() &&
        !stop::requested()) // nothing is opened while the program is being ended
        openReport(lastReport_);
}

void TF_Converte::TransferirTabelas() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    WindowCopyHost host(*this);
    const auto& tables = listedTables();
    throttlePaint_ = DM && DM->commitEvery() > 1;
    lastPaint_.invalidate();
    try {
        Gauge1->setMaxValue(int(tables.size()) - 1);
        Gauge1->setProgress(0);
        for (int i = 0; i < int(tables.size()); ++i) {
            if (stop::requested()) {
                // After an ending signal the gauge and the status stay where they are; each row still gets
                // its line in the report, a ticked one through its copier, which records it as not copied.
                copyListedTable(host, tables[size_t(i)], sCheckListBox1->isChecked(i));
                continue;
            }
            Gauge1->setProgress(i);
            if (!sCheckListBox1->isChecked(i)) {
                copyListedTable(host, tables[size_t(i)], false);
                continue;
            }
            setLabelCaption(LabelSTATUS,
                            QStringLiteral("Transferindo dados da tabela ") + sCheckListBox1->itemText(i));
            copyListedTable(host, tables[size_t(i)], true);
            if (throttlePaint_) { // the table's last row and final values, painted now
                showPendingCaption();
                QCoreApplication::processEvents();
            }
        }
    } catch (...) {
        Mensagem(QStringLiteral("Não foi possível realizar o processo de transferência!"), 2);
    }
    showPendingCaption();
    throttlePaint_ = false;
    setLabelCaption(LabelSTATUS, QStringLiteral("Processo encerrado!"));
    Aguardar(2);
    QApplication::restoreOverrideCursor();
}
