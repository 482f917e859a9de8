#include "RowCopy.h"

#include "Causes.h"
#include "CopyHost.h"
#include "Failure.h"
#include "RunReport.h"
#include "Secrets.h"
#include "StopRequest.h"
#include "fDM.h"
#include "fFunc.h"
#include "fTabelas.h"

#include <array>
#include <optional>

namespace {

struct ColunaResolvida {
    SourceField* origem;
    const QString* destino;
    Conversao conversao;
    int indice = -1; // the target column's place; -1: not declared (setting it by name says so)
    // Text of a single-byte code page into a text column: each source byte's target byte.
    std::optional<std::array<char, 256>> bytes;
};

FieldValue converter(const SourceField& campo, Conversao conversao) {
    switch (conversao) {
    case Conversao::Texto:
        return FieldValue::text(campo.asString());
    case Conversao::Numero:
        return FieldValue::number(campo.asFloat());
    case Conversao::Bytes:
        return FieldValue::bytes(campo.asBytes());
    case Conversao::DataOuNulo:
        return IIfVariant(campo.isNull(), FieldValue::null(), FieldValue::dateTime(campo.asDateTime()));
    }
    return {};
}

// Passwords of the old system's users stay out of the report's files.
bool secreto(const SourceField& campo) {
    return report::isSecretField(campo.fieldName());
}

// A source value as the report shows it: as the old system's user would type it again.
QString textoDoValor(const SourceField& campo, Conversao conversao) {
    if (campo.isNull())
        return {};
    if (secreto(campo))
        return QStringLiteral("(oculta)");
    switch (conversao) {
    case Conversao::Texto:
        return campo.asString();
    case Conversao::Numero:
        return QString::number(campo.asFloat(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    case Conversao::Bytes:
        return QStringLiteral("(%1 bytes)").arg(campo.asBytes().size());
    case Conversao::DataOuNulo:
        return campo.asDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    }
    return {};
}

// The current source row for the report: its key fields and, unless only the key is asked for, every
// copied value, "FIELD=value".
report::RowText textoDaLinha(SourceTable& origem, const std::vector<ColunaResolvida>& colunas,
                             const QStringList& chave, bool soChave = false) {
    report::RowText r;
    for (const QString& k : chave) {
        const SourceField& f = origem.fieldByName(k);
        r.key << f.fieldName() + QLatin1Char('=') + (secreto(f) ? QStringLiteral("(oculta)") : f.asString());
    }
    if (!soChave)
        for (const ColunaResolvida& c : colunas)
            r.values << c.origem->fieldName() + QLatin1Char('=') + textoDoValor(*c.origem, c.conversao);
    return r;
}

// The database's message with the secret columns' values hidden where it quotes them. A key violation
// names the key in one part of its text, `Problematic key value is ("COLUMN" = 'value', "OTHER" = ...)`:
// after a secret column's name the quoted value becomes "(oculta)"; when what follows the name is not
// exactly the row's value in quotes, all of the list after the name is hidden. The value is never looked
// for anywhere else in the text, where a short one would match parts of other words.
QString semSegredos(const QString& mensagem, const std::vector<ColunaResolvida>& colunas) {
    static const QString marca = QStringLiteral("Problematic key value is (");
    QString texto = mensagem;
    for (const ColunaResolvida& c : colunas) {
        if (!secreto(*c.origem))
            continue;
        const QString rotulo = QLatin1Char('"') + *c.destino + QStringLiteral("\" = ");
        const QString citado = QLatin1Char('\'') + c.origem->asString() + QLatin1Char('\'');
        for (qsizetype at = texto.indexOf(marca, 0, Qt::CaseInsensitive); at >= 0;
             at = texto.indexOf(marca, at + 1, Qt::CaseInsensitive)) {
            const qsizetype inicio = at + marca.size();
            // The list ends with the part's line, at its last closing parenthesis.
            qsizetype fimLinha = texto.indexOf(QLatin1Char('\n'), inicio);
            if (fimLinha < 0)
                fimLinha = texto.size();
            const qsizetype fim = texto.lastIndexOf(QLatin1Char(')'), fimLinha - 1);
            if (fim < inicio)
                continue;
            // The column's name where a name of the list starts: first, or after ", ".
            qsizetype nome = -1;
            for (qsizetype p = texto.indexOf(rotulo, inicio, Qt::CaseInsensitive); p >= 0 && p < fim;
                 p = texto.indexOf(rotulo, p + 1, Qt::CaseInsensitive))
                if (p == inicio || QStringView(texto).mid(p - 2, 2) == QLatin1String(", ")) {
                    nome = p;
                    break;
                }
            if (nome < 0)
                continue;
            const qsizetype valor = nome + rotulo.size();
            const qsizetype tamanho =
                QStringView(texto).mid(valor).startsWith(citado) && valor + citado.size() <= fim
                    ? citado.size()
                    : fim - valor;
            texto.replace(valor, tamanho, QStringLiteral("(oculta)"));
        }
    }
    return texto;
}

// Rows applied in the open transaction (more rows per transaction than one): written once it commits,
// lost with it otherwise. Only their places in the source are kept: the report names each lost row by its
// key, read again from the source when the transaction is lost.
class LinhasPendentes {
public:
    explicit LinhasPendentes(report::RunReport* relatorio) : relatorio_(relatorio) {}
    // The current source row, just applied; the data module says whether it is committed yet.
    void aplicada(TargetTable& destino, const SourceTable& origem) {
        if (destino.uncommittedRows() > 0) {
            pendentes_.push_back(origem.position());
            return;
        }
        gravadas(); // this row's commit took the earlier ones with it
        relatorio_->rowWritten();
    }
    void gravadas() {
        for (std::size_t i = 0; i < pendentes_.size(); ++i)
            relatorio_->rowWritten();
        pendentes_.clear();
    }
    void perdidas(const QString& motivo, SourceTable& origem, const std::function<report::RowText()>& chave) {
        const QString texto =
            QStringLiteral("não gravada: a transação aberta não chegou ao commit (%1)").arg(motivo);
        for (int linha : pendentes_) {
            report::RowText r;
            try {
                origem.visitRow(linha, [&] { r = chave(); });
            } catch (const std::exception& e) {
                r.key << QStringLiteral("linha %1 da origem (a chave não pôde ser lida: %2)")
                             .arg(linha + 1)
                             .arg(failureText(e));
            }
            relatorio_->rowNotWritten(r, texto);
        }
        pendentes_.clear();
    }
    int quantas() const { return int(pendentes_.size()); }

private:
    report::RunReport* relatorio_;
    std::vector<int> pendentes_;
};

} // namespace

void copiarTabela(CopyHost& host, const PlanoCopia& plano) {
    SourceTable& origem = plano.origem;
    TargetTable& destino = plano.destino;
    report::RunReport* relatorio = host.report();
    if (stop::requested()) {
        // Whatever loop called us: after an ending signal no table is emptied or written any more.
        causes::record(QStringLiteral("%1: não copiada, a execução foi interrompida pelo sinal %2")
                           .arg(destino.tableName(), stop::signalName()));
        if (relatorio)
            relatorio->tableFailed(
                QStringLiteral("Não copiada: execução interrompida pelo sinal %1").arg(stop::signalName()));
        return;
    }
    std::vector<ColunaResolvida> colunas;
    const auto soChave = [&] { return textoDaLinha(origem, colunas, plano.chave, true); };
    bool naLinha = false; // between a row's append and the end of its apply
    LinhasPendentes pendentes(relatorio);
    try {
        if (host.excluirAntes()) {
            ExcluirTabelaDestino(destino.tableName());
            if (relatorio)
                relatorio->tableEmptied();
        }
        if (plano.antesDeContar)
            plano.antesDeContar();
        host.iniciarProgresso(origem.recordCount());

        // Fields and target columns are looked up once per table, not once per row.
        colunas.reserve(plano.colunas.size());
        for (const Coluna& c : plano.colunas) {
            ColunaResolvida r{&origem.fieldByName(c.origem), &c.destino, c.conversao, -1, std::nullopt};
            r.indice = destino.fieldIndex(c.destino);
            if (c.conversao == Conversao::Texto && destino.isTextField(r.indice))
                if (const std::array<QChar, 256>* caracteres = r.origem->byteCharacters())
                    r.bytes = win1252Bytes(*caracteres);
            colunas.push_back(std::move(r));
        }
        const SourceField* campoSufixo =
            plano.campoSufixo.isEmpty() ? nullptr : &origem.fieldByName(plano.campoSufixo);

        if (relatorio) {
            relatorio->rowsRead(origem.totalCount());
            if (!plano.campoPeriodo.isEmpty()) {
                // The rows the period filter hid when it was applied: each one is left out, and said so.
                relatorio->rowsInPeriod(origem.recordCount());
                const SourceField& data = origem.fieldByName(plano.campoPeriodo);
                const QString periodo = QStringLiteral("%1 a %2").arg(host.dataInicial(), host.dataFinal());
                origem.forEachHidden([&] {
                    if (data.isNull())
                        relatorio->rowLeftOut(
                            textoDaLinha(origem, colunas, plano.chave), report::LeftOut::BlankEmissao,
                            plano.campoPeriodo + QStringLiteral(" em branco: em nenhum período"));
                    else
                        relatorio->rowLeftOut(
                            textoDaLinha(origem, colunas, plano.chave), report::LeftOut::OutsidePeriod,
                            QStringLiteral("%1 %2 fora do período %3")
                                .arg(plano.campoPeriodo,
                                     data.asDateTime().date().toString(QStringLiteral("dd/MM/yyyy")),
                                     periodo));
                });
            }
        }

        origem.first();
        int linha = 0;
        while (!origem.eof()) {
            ++linha;
            host.AvancarProgresso(campoSufixo ? plano.sufixo + campoSufixo->asString() : plano.sufixo);
            naLinha = true;
            destino.append();
            destino.edit();
            for (const ColunaResolvida& c : colunas) {
                if (c.indice < 0)
                    destino.setValue(*c.destino, converter(*c.origem, c.conversao)); // says which is unknown
                else if (c.bytes)
                    destino.setText(c.indice, c.origem->asBytes(), *c.bytes);
                else
                    destino.setValue(c.indice, converter(*c.origem, c.conversao));
            }
            destino.post();
            const int antes = destino.changeCount();
            // Refused rows are rolled back and stay marked in the log until it is emptied.
            destino.applyUpdates(0);
            if (relatorio) {
                // The log keeps only the changes not applied; each one of them marked is a refused row.
                const int depois = destino.changeCount();
                for (int i = 0; i < antes - depois; ++i)
                    pendentes.aplicada(destino, origem);
                for (int i = 0; i < depois; ++i)
                    if (!destino.changeError(i).isEmpty())
                        relatorio->rowRefused(textoDaLinha(origem, colunas, plano.chave),
                                              semSegredos(destino.changeError(i), colunas),
                                              destino.changeSqlState(i));
            }
            destino.commitUpdates();
            naLinha = false;
            origem.next();
            host.processarMensagens();
            // An ending signal stops the run here, after this row's commit: the target holds exactly the
            // rows read so far.
            if (stop::requested()) {
                causes::record(
                    QStringLiteral("%1: execução interrompida pelo sinal %2 depois da linha %3 de %4 "
                                   "da origem, já confirmada; nenhuma linha seguinte foi enviada ao destino")
                        .arg(destino.tableName(), stop::signalName())
                        .arg(linha)
                        .arg(origem.recordCount()));
                if (relatorio)
                    relatorio->tableFailed(
                        QStringLiteral("Interrompida pelo sinal %1 depois da linha %2 de %3")
                            .arg(stop::signalName())
                            .arg(linha)
                            .arg(origem.recordCount()));
                break;
            }
        }
        // With more rows per transaction, the table's last rows are committed here.
        destino.commitRows();
        if (relatorio)
            pendentes.gravadas();
    } catch (const std::exception& e) {
        const QString mensagem =
            QStringLiteral("Não foi possível transferir os dados para a tabela! Erro: ") + failureText(e) +
            QStringLiteral(".");
        if (relatorio) {
            if (naLinha) {
                // The row the failure stopped on reached nothing: it is found in the refused rows.
                try {
                    relatorio->rowRefused(textoDaLinha(origem, colunas, plano.chave),
                                          semSegredos(failureText(e), colunas), {});
                } catch (const std::exception& e2) {
                    causes::record(QStringLiteral("%1: a linha não pôde ser lida para o relatório: %2")
                                       .arg(origem.tableFile(), failureText(e2)));
                }
            }
            relatorio->tableFailed(mensagem);
        }
        Mensagem(mensagem, 2);
        if (destino.isInserting())
            destino.cancel();
        // The rows applied before the failure stay, as with a commit per row, if their transaction is still
        // open and the connection still takes them.
        if (relatorio && pendentes.quantas() > destino.uncommittedRows()) {
            // Their transaction ended with the failure (its commit failed).
            pendentes.perdidas(failureText(e), origem, soChave);
        } else {
            try {
                destino.commitRows();
                if (relatorio)
                    pendentes.gravadas();
            } catch (const std::exception& lost) {
                causes::record(
                    QStringLiteral("%1: as linhas aplicadas desde o último commit não foram gravadas: %2")
                        .arg(destino.tableName(), failureText(lost)));
                if (relatorio)
                    pendentes.perdidas(failureText(lost), origem, soChave);
            }
        }
    }
    if (relatorio) {
        try {
            relatorio->rowsInTarget(ContarTabelaDestino(destino.tableName()));
        } catch (const std::exception& e) {
            relatorio->rowsInTarget(-1);
            causes::record(QStringLiteral("%1: as linhas da tabela não puderam ser contadas: %2")
                               .arg(destino.tableName(), failureText(e)));
        }
    }
}
