#include "Copiers.h"

#include "CopyHost.h"
#include "Failure.h"
#include "RowCopy.h"
#include "fDM.h"
#include "fTabelas.h"

namespace {

TF_Tabelas& origem() {
    if (!F_Tabelas)
        throw Failure(QStringLiteral("As tabelas de origem não estão abertas"));
    return *F_Tabelas;
}

TDM& destino() {
    if (!DM)
        throw Failure(QStringLiteral("A base de dados de destino não está aberta"));
    return *DM;
}

// Wraps a text for the filter language: single quotes around it, single quotes inside doubled.
QString citar(const QString& texto) {
    QString t = texto;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

std::vector<Coluna> textos(std::initializer_list<const char*> nomes) {
    std::vector<Coluna> colunas;
    for (const char* n : nomes)
        colunas.push_back({QLatin1String(n), QLatin1String(n), Conversao::Texto});
    return colunas;
}

} // namespace

QString filtroPeriodoEmissao(const QString& dataInicial, const QString& dataFinal) {
    return QStringLiteral(" EMISSAO >= ") + citar(dataInicial) + QStringLiteral(" AND EMISSAO <= ") +
           citar(dataFinal);
}

static PlanoCopia planoClientes([[maybe_unused]] CopyHost& host) {
    SourceTable& tb = origem().TbClientes;
    return PlanoCopia{tb,
                      destino().TbClientes,
                      textos({"CODIGO", "RAZAOSOC", "ENDERECO", "NUMEND", "CIDADE", "ESTADO", "TELEFONE",
                              "INSCEST", "CGC", "CEI", "ALUGUEL"}),
                      QStringLiteral(" - Cliente "),
                      QStringLiteral("RAZAOSOC"),
                      {},
                      {QStringLiteral("CODIGO")},
                      {}};
}

static PlanoCopia planoValores([[maybe_unused]] CopyHost& host) {
    SourceTable& tb = origem().TbValores;
    return PlanoCopia{tb,
                      destino().TbValores,
                      {{QStringLiteral("CODIGO_HO"), QStringLiteral("CODIGO_HO"), Conversao::Texto},
                       {QStringLiteral("VR_HONORA"), QStringLiteral("VR_HONORA"), Conversao::Numero}},
                      QStringLiteral(" - Valores "),
                      QStringLiteral("CODIGO_HO"),
                      {},
                      {QStringLiteral("CODIGO_HO")},
                      {}};
}

static PlanoCopia planoHistoricos([[maybe_unused]] CopyHost& host) {
    SourceTable& tb = origem().TbHistoric;
    return PlanoCopia{tb,
                      destino().TbHistoric,
                      textos({"CODIGO_HIS", "HISTORICO"}),
                      QStringLiteral(" - Históricos "),
                      QStringLiteral("CODIGO_HIS"),
                      {},
                      {QStringLiteral("CODIGO_HIS")},
                      {}};
}

static PlanoCopia planoParametros([[maybe_unused]] CopyHost& host) {
    std::vector<Coluna> colunas = textos({"K_PROPRIET", "K_ENDERECO", "K_CIDADE", "K_ESTADO", "K_CEP",
                                          "K_TEL", "K_CGC_CPF", "K_MOEDA", "K_MOED_SIN", "K_MOED_PLU"});
    colunas.push_back({QStringLiteral("K_LOGOTIPO"), QStringLiteral("K_LOGOTIPO"), Conversao::Bytes});
    return PlanoCopia{origem().TbParametros,
                      destino().TbParametros,
                      std::move(colunas),
                      QStringLiteral(" - Parametros "),
                      {},
                      {},
                      {},
                      {}};
}

static PlanoCopia planoUsuarios([[maybe_unused]] CopyHost& host) {
    SourceTable& tb = origem().TbUsuarios;
    return PlanoCopia{tb,
                      destino().TbUsuarios,
                      {{QStringLiteral("SenhaUsuario"), QStringLiteral("SENHAUSUARIO"), Conversao::Texto},
                       {QStringLiteral("NomeUsuario"), QStringLiteral("NOMEUSUARIO"), Conversao::Texto},
                       {QStringLiteral("NivelUsuario"), QStringLiteral("NIVELUSUARIO"), Conversao::Texto}},
                      QStringLiteral(" - Usuários "),
                      QStringLiteral("NomeUsuario"),
                      {},
                      {QStringLiteral("NomeUsuario")},
                      {}};
}

static PlanoCopia planoCobranca([[maybe_unused]] CopyHost& host) {
    SourceTable& tb = origem().TbCobranca;
    std::vector<Coluna> colunas;
    const auto add = [&colunas](const char* nome, Conversao c) {
        colunas.push_back({QLatin1String(nome), QLatin1String(nome), c});
    };
    add("COD_CLI", Conversao::Texto);
    add("MES", Conversao::Texto);
    add("ANO", Conversao::Texto);
    add("NMES", Conversao::Texto);
    add("EMISSAO", Conversao::DataOuNulo);
    add("PAGINA", Conversao::Texto);
    add("VR_HONO", Conversao::Numero);
    add("XEROX_CO", Conversao::Texto);
    add("VR_XEROXCO", Conversao::Numero);
    add("XEROX_AU", Conversao::Texto);
    add("VR_XEROXAU", Conversao::Numero);
    add("RECONHE1", Conversao::Texto);
    add("VR_FIRMA", Conversao::Numero);
    add("HISTORICO1", Conversao::Texto);
    add("HISTORICO5", Conversao::Texto);
    add("VR_HISTO1", Conversao::Numero);
    add("HISTORICO2", Conversao::Texto);
    add("HISTORICO6", Conversao::Texto);
    add("VR_HISTO2", Conversao::Numero);
    add("HISTORICO3", Conversao::Texto);
    add("HISTORICO7", Conversao::Texto);
    add("VR_HISTO3", Conversao::Numero);
    add("HISTORICO4", Conversao::Texto);
    add("HISTORICO8", Conversao::Texto);
    add("VR_HISTO4", Conversao::Numero);
    add("OBS1", Conversao::Texto);
    add("OBS2", Conversao::Texto);
    add("DT_LIQUIDA", Conversao::DataOuNulo);
    add("VR_PAGO", Conversao::Numero);
    // The dates are read when the copy starts: a change made while an earlier table was copied counts.
    return PlanoCopia{tb,
                      destino().TbCobranca,
                      std::move(colunas),
                      QStringLiteral(" - Cobrança "),
                      {},
                      [&host, &tb] {
                          if (const auto p = host.periodo())
                              FiltrarPeriodo(tb, QStringLiteral("EMISSAO"), p->inicio, p->fim);
                          else
                              FiltrarTabela(tb, filtroPeriodoEmissao(host.dataInicial(), host.dataFinal()));
                      },
                      {QStringLiteral("COD_CLI"), QStringLiteral("MES"), QStringLiteral("ANO")},
                      QStringLiteral("EMISSAO")};
}

void TransferirClientes(CopyHost& host) {
    copiarTabela(host, planoClientes(host));
}
void TransferirCobranca(CopyHost& host) {
    copiarTabela(host, planoCobranca(host));
}
void TransferirHistoricos(CopyHost& host) {
    copiarTabela(host, planoHistoricos(host));
}
void TransferirParametros(CopyHost& host) {
    copiarTabela(host, planoParametros(host));
}
void TransferirUsuarios(CopyHost& host) {
    copiarTabela(host, planoUsuarios(host));
}
void TransferirValores(CopyHost& host) {
    copiarTabela(host, planoValores(host));
}

PlanoCopia planoCopia(std::size_t posicao, CopyHost& host) {
    switch (posicao) {
    case 0:
        return planoClientes(host);
    case 1:
        return planoCobranca(host);
    case 2:
        return planoHistoricos(host);
    case 3:
        return planoParametros(host);
    case 4:
        return planoUsuarios(host);
    case 5:
        return planoValores(host);
    }
    throw Failure(QStringLiteral("No table at position %1 of the table list").arg(posicao));
}

const std::array<TabelaTransferencia, 6>& tabelasTransferencia() {
    static const std::array<TabelaTransferencia, 6> lista{{
        {QStringLiteral("Clientes"), &TransferirClientes, QStringLiteral("Clientes.DB"),
         QStringLiteral("CLIENTES")},
        {QStringLiteral("Cobrança"), &TransferirCobranca, QStringLiteral("Cobranca.DB"),
         QStringLiteral("COBRANCA")},
        {QStringLiteral("Históricos"), &TransferirHistoricos, QStringLiteral("Historic.DB"),
         QStringLiteral("HISTORIC")},
        {QStringLiteral("Parâmetros"), &TransferirParametros, QStringLiteral("Para_sis.DB"),
         QStringLiteral("PARA_SIS")},
        {QStringLiteral("Usuários"), &TransferirUsuarios, QStringLiteral("Pswpexa.DB"),
         QStringLiteral("PSWPEXA")},
        {QStringLiteral("Valores"), &TransferirValores, QStringLiteral("Valores.DB"),
         QStringLiteral("VALORES")},
    }};
    return lista;
}
