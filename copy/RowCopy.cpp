#include "RowCopy.h"

#include "CopyHost.h"
#include "Failure.h"
#include "fDM.h"
#include "fFunc.h"
#include "fTabelas.h"

namespace {

struct ColunaResolvida {
    SourceField* origem;
    const QString* destino;
    Conversao conversao;
};

FieldValue converter(const SourceField& campo, Conversao conversao) {
    switch (conversao) {
    case Conversao::Texto: return FieldValue::text(campo.asString());
    case Conversao::Numero: return FieldValue::number(campo.asFloat());
    case Conversao::Bytes: return FieldValue::bytes(campo.asBytes());
    case Conversao::DataOuNulo:
        return IIfVariant(campo.isNull(), FieldValue::null(), FieldValue::dateTime(campo.asDateTime()));
    }
    return {};
}

} // namespace

void copiarTabela(CopyHost& host, const PlanoCopia& plano) {
    SourceTable& origem = plano.origem;
    TargetTable& destino = plano.destino;
    try {
        if (host.excluirAntes())
            ExcluirTabelaDestino(destino.tableName());
        if (plano.antesDeContar)
            plano.antesDeContar();
        host.iniciarProgresso(origem.recordCount());

        // Fields are looked up once per table, not once per row.
        std::vector<ColunaResolvida> colunas;
        colunas.reserve(plano.colunas.size());
        for (const Coluna& c : plano.colunas)
            colunas.push_back({&origem.fieldByName(c.origem), &c.destino, c.conversao});
        const SourceField* campoSufixo =
            plano.campoSufixo.isEmpty() ? nullptr : &origem.fieldByName(plano.campoSufixo);

        origem.first();
        while (!origem.eof()) {
            host.AvancarProgresso(campoSufixo ? plano.sufixo + campoSufixo->asString() : plano.sufixo);
            destino.append();
            destino.edit();
            for (const ColunaResolvida& c : colunas)
                destino.setValue(*c.destino, converter(*c.origem, c.conversao));
            destino.post();
            // Refused rows are counted, rolled back and left marked in the log; the count is not needed.
            destino.applyUpdates(0);
            destino.commitUpdates();
            origem.next();
            host.processarMensagens();
        }
    } catch (const std::exception& e) {
        Mensagem(QStringLiteral("Não foi possível transferir os dados para a tabela! Erro: ") + failureText(e) +
                     QStringLiteral("."),
                 2);
        if (destino.isInserting())
            destino.cancel();
    }
}
