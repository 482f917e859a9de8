// The Start command and the table loop.
#include "fConverte.h"

#include "CopyHost.h"
#include "Copiers.h"
#include "DialogHost.h"
#include "Failure.h"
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
#include <QLabel>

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
    void processarMensagens() override { QCoreApplication::processEvents(); }

private:
    TF_Converte& janela_;
};

// The application's default display of an error that no handler took.
void mostrarErro(const QString& texto) {
    dialogHost().showMessage(QApplication::applicationDisplayName(), texto, QMessageBox::Critical);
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AbrirTabelasParadox();
    AbrirBaseFirebird(EditPATH1->text());
    // After a failed open step termination is pending and Confirma answers No without asking.
    if (sCheckListBox1->selectedCount() > 0 &&
        Confirma(QStringLiteral("Confirma a transferência de dados para a base Firebird?"), 2))
        TransferirTabelas();
    FecharBaseFirebird();
    try {
        FecharTabelasParadox();
    } catch (const std::exception& e) {
        // Closing the source has no handling of its own: the error goes to the default display and the
        // program stays open.
        QApplication::restoreOverrideCursor();
        emExecucao_ = false;
        mostrarErro(failureText(e));
        return;
    }
    QApplication::restoreOverrideCursor();
    emExecucao_ = false;
    termination::request();
}

void TF_Converte::TransferirTabelas() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    JanelaCopyHost host(*this);
    const auto& tabelas = tabelasTransferencia();
    try {
        Gauge1->setMaxValue(int(tabelas.size()) - 1);
        Gauge1->setProgress(0);
        for (int i = 0; i < int(tabelas.size()); ++i) {
            Gauge1->setProgress(i);
            if (!sCheckListBox1->isChecked(i))
                continue;
            setLabelCaption(LabelSTATUS, QStringLiteral("Transferindo dados da tabela ") + sCheckListBox1->itemText(i));
            tabelas[size_t(i)].transferir(host);
        }
    } catch (...) {
        Mensagem(QStringLiteral("Não foi possível realizar o processo de transferência!"), 2);
    }
    setLabelCaption(LabelSTATUS, QStringLiteral("Processo encerrado!"));
    Aguardar(2);
    QApplication::restoreOverrideCursor();
}
