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

const QString kDataVazia = QStringLiteral("  /  /    ");

// The copiers' view of the window.
class JanelaCopyHost : public CopyHost {
public:
    explicit JanelaCopyHost(TF_Converte& janela) : janela_(janela) {}
    bool excluirAntes() const override { return janela_.CheckBoxEXCLUIR1->isChecked(); }
    QString dataInicial() const override { return janela_.EditDATA_INI->text(); }
    QString dataFinal() const override { return janela_.EditDATA_FIN->text(); }
    void iniciarProgresso(int maximo) override {
        janela_.Gauge2->setMaxValue(maximo);
        janela_.Gauge2->setProgress(0);
    }
    void AvancarProgresso(const QString& sufixo) override { janela_.AvancarProgresso(sufixo); }
    void processarMensagens() override { janela_.processarMensagens(); }
    report::RunReport* report() const override { return janela_.relatorio(); }

private:
    TF_Converte& janela_;
};

// Shows report.txt with the desktop's default program; MUDABASE_REPORT_OPENER names a program to run with
// the file instead (the tests' stand-in for the desktop).
void abrirRelatorio(const QString& path) {
    const QString opener = qEnvironmentVariable("MUDABASE_REPORT_OPENER");
    if (!opener.isEmpty()) {
        QProcess::startDetached(opener, {path});
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The application's default display of an error that no handler took.
void mostrarErro(const QString& texto) {
    messageSink().showMessage(QApplication::applicationDisplayName(), texto, MessageIcon::Critical,
                              QString());
}

} // namespace

void TF_Converte::ButIniciarClick() {
    // A second Start while a run is in progress (its buttons stay live) is ignored.
    if (emExecucao_)
        return;
    if (sCheckListBox1->selectedCount() == 0) {
        Mensagem(QStringLiteral("Necessário selecionar pelo menos uma tabela!"), 2);
        return;
    }
    if (EditDATA_INI->text() == kDataVazia) {
        Mensagem(QStringLiteral("Necessário informar a data inicial!"), 2);
        EditDATA_INI->setFocus();
        return;
    }
    if (EditDATA_FIN->text() == kDataVazia) {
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

    emExecucao_ = true;
    sairAposExecucao_ = false;
    const stop::Run run; // from here an ending signal stops the run instead of ending the program at once
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The run's report: gathered from here on, on disk once the run goes on or an open fails.
    report::RunReport relatorio(report::RunReport::folderFromSettings());
    relatorio_ = &relatorio;
    relatorio.setCommand(QStringLiteral("Iniciar (janela)"));
    const bool terminando = termination::requested();
    // What was asked comes first, so that a failed open's lines follow it.
    relatorio.setTarget(EditPATH1->text());
    relatorio.setPeriod(EditDATA_INI->text(), EditDATA_FIN->text());
    relatorio.setEmptying(CheckBoxEXCLUIR1->isChecked());
    AbrirTabelasParadox();
    describeSources(relatorio);
    AbrirBaseFirebird(EditPATH1->text());
    // A failed open step requests termination.
    if (!terminando && termination::requested()) {
        relatorio.openFailed();
        relatorio.keep();
    }
    // After a failed open step termination is pending, after an ending signal a stop: either way Confirma
    // answers No without asking.
    if (sCheckListBox1->selectedCount() > 0 &&
        Confirma(QStringLiteral("Confirma a transferência de dados para a base Firebird?"), 2)) {
        if (DM)
            relatorio.setCommitEvery(DM->commitEvery());
        relatorio.keep();
        TransferirTabelas();
    }
    FecharBaseFirebird();
    bool fechou = true;
    try {
        FecharTabelasParadox();
    } catch (const std::exception& e) {
        relatorio.runFailure(failureText(e));
        fechou = false;
        terminarRelatorio(relatorio);
        // Closing the source has no handling of its own: the error goes to the default display and the
        // program stays open, unless the user asked to leave, or an ending signal came, during the run.
        QApplication::restoreOverrideCursor();
        emExecucao_ = false;
        mostrarErro(failureText(e));
        if (sairAposExecucao_ || stop::requested())
            termination::request();
    }
    if (fechou) {
        if (stop::requested())
            causes::record(
                QStringLiteral("Execução encerrada pelo sinal %1; o destino e a origem foram fechados")
                    .arg(stop::signalName()));
        terminarRelatorio(relatorio);
        QApplication::restoreOverrideCursor();
        emExecucao_ = false;
        termination::request();
    }
}

void TF_Converte::terminarRelatorio(report::RunReport& relatorio) {
    relatorio.finish();
    relatorio_ = nullptr;
    ultimoRelatorio_ = relatorio.reportPath();
    if (!ultimoRelatorio_.isEmpty() && !relatorio.counts().everyRowArrived() && settings::reportOpen() &&
        !stop::requested()) // nothing is opened while the program is being ended
        abrirRelatorio(ultimoRelatorio_);
}

void TF_Converte::TransferirTabelas() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    JanelaCopyHost host(*this);
    const auto& tabelas = tabelasTransferencia();
    limitarPintura_ = DM && DM->commitEvery() > 1;
    ultimaPintura_.invalidate();
    try {
        Gauge1->setMaxValue(int(tabelas.size()) - 1);
        Gauge1->setProgress(0);
        for (int i = 0; i < int(tabelas.size()); ++i) {
            if (stop::requested()) {
                // After an ending signal the gauge and the status stay where they are; each row still gets
                // its line in the report, a ticked one through its copier, which records it as not copied.
                copyListedTable(host, tabelas[size_t(i)], sCheckListBox1->isChecked(i));
                continue;
            }
            Gauge1->setProgress(i);
            if (!sCheckListBox1->isChecked(i)) {
                copyListedTable(host, tabelas[size_t(i)], false);
                continue;
            }
            setLabelCaption(LabelSTATUS,
                            QStringLiteral("Transferindo dados da tabela ") + sCheckListBox1->itemText(i));
            copyListedTable(host, tabelas[size_t(i)], true);
            if (limitarPintura_) { // the table's last row and final values, painted now
                mostrarLegendaPendente();
                QCoreApplication::processEvents();
            }
        }
    } catch (...) {
        Mensagem(QStringLiteral("Não foi possível realizar o processo de transferência!"), 2);
    }
    mostrarLegendaPendente();
    limitarPintura_ = false;
    setLabelCaption(LabelSTATUS, QStringLiteral("Processo encerrado!"));
    Aguardar(2);
    QApplication::restoreOverrideCursor();
}
