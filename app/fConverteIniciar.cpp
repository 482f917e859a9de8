// The Start command and the table loop.
#include "fConverte.h"

#include "Copiers.h"
#include "MessageSink.h"
#include "Run.h"
#include "RunReport.h"
#include "Settings.h"
#include "StopRequest.h"
#include "Termination.h"
#include "fDM.h"
#include "fFunc.h"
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

// The window as the run procedure sees it: the inputs as they stand, the list's ticks, the question, the
// gauges and status lines.
class WindowRunHost : public RunHost {
public:
    explicit WindowRunHost(TF_Converte& window) : window_(window) {}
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

    QString targetPath() const override { return window_.EditPATH1->text(); }
    bool anySelected() const override { return window_.sCheckListBox1->selectedCount() > 0; }
    bool isTicked(std::size_t position) const override {
        return window_.sCheckListBox1->isChecked(int(position));
    }
    bool confirmCopy() override {
        return Confirma(QStringLiteral("Confirma a transferência de dados para a base Firebird?"), 2);
    }
    void transferTables() override { window_.TransferirTabelas(); }
    void tableLoopStarting(std::size_t count) override {
        window_.Gauge1->setMaxValue(int(count) - 1);
        window_.Gauge1->setProgress(0);
    }
    void tableStarting(std::size_t position, const ListedTable&, bool ticked) override {
        window_.Gauge1->setProgress(int(position));
        if (ticked)
            TF_Converte::setLabelCaption(window_.LabelSTATUS,
                                         QStringLiteral("Transferindo dados da tabela ") +
                                             window_.sCheckListBox1->itemText(int(position)));
    }
    void tableEnded(std::size_t, bool ticked) override {
        if (ticked)
            window_.paintTableEnd();
    }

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
    WindowRunHost host(*this);
    const RunEnd end = runListedTables(host);
    report_ = nullptr;
    lastReport_ = report.reportPath();
    // report.txt is shown when a row did not arrive (unless the settings say not to); nothing is opened
    // while the program is being ended.
    if (!lastReport_.isEmpty() && !report.counts().everyRowArrived() && settings::reportOpen() &&
        !stop::requested())
        openReport(lastReport_);
    QApplication::restoreOverrideCursor();
    running_ = false;
    if (end.sourceCloseFailure) {
        // Closing the source has no handling of its own: the error goes to the default display and the
        // program stays open, unless the user asked to leave, or an ending signal came, during the run.
        showError(*end.sourceCloseFailure);
        if (exitAfterRun_ || stop::requested())
            termination::request();
        return;
    }
    termination::request();
}

void TF_Converte::TransferirTabelas() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    WindowRunHost host(*this);
    throttlePaint_ = DM && DM->commitEvery() > 1;
    lastPaint_.invalidate();
    copyListedTables(host);
    showPendingCaption();
    throttlePaint_ = false;
    setLabelCaption(LabelSTATUS, QStringLiteral("Processo encerrado!"));
    Aguardar(2);
    QApplication::restoreOverrideCursor();
}

void TF_Converte::paintTableEnd() {
    if (throttlePaint_) { // the table's last row and final values, painted now
        showPendingCaption();
        QCoreApplication::processEvents();
    }
}
