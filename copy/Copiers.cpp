#include "Copiers.h"

#include "CopyHost.h"
#include "Failure.h"
#include "RowCopy.h"
#include "fDM.h"
#include "fTabelas.h"

namespace {

TF_Tabelas& sourceTables() {
    if (!F_Tabelas)
        throw Failure(QStringLiteral("As tabelas de origem não estão abertas"));
    return *F_Tabelas;
}

TDM& targetTables() {
    if (!DM)
        throw Failure(QStringLiteral("A base de dados de destino não está aberta"));
    return *DM;
}

// Wraps a text for the filter language: single quotes around it, single quotes inside doubled.
QString quoted(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

std::vector<PlanColumn> textColumns(std::initializer_list<const char*> names) {
    std::vector<PlanColumn> columns;
    for (const char* name : names)
        columns.push_back({QLatin1String(name), QLatin1String(name), Conversion::Text});
    return columns;
}

} // namespace

QString billingPeriodFilter(const QString& from, const QString& to) {
    return QStringLiteral(" EMISSAO >= ") + quoted(from) + QStringLiteral(" AND EMISSAO <= ") + quoted(to);
}

static CopyPlan clientesPlan([[maybe_unused]] CopyHost& host) {
    SourceTable& tb = sourceTables().TbClientes;
    return CopyPlan{tb,
                    targetTables().TbClientes,
                    textColumns({"CODIGO", "RAZAOSOC", "ENDERECO", "NUMEND", "CIDADE", "ESTADO", "TELEFONE",
                                 "INSCEST", "CGC", "CEI", "ALUGUEL"}),
                    QStringLiteral(" - Cliente "),
                    QStringLiteral("RAZAOSOC"),
                    {},
                    {QStringLiteral("CODIGO")},
                    {}};
}

static CopyPlan valoresPlan([[maybe_unused]] CopyHost& host) {
    SourceTable& tb = sourceTables().TbValores;
    return CopyPlan{tb,
                    targetTables().TbValores,
                    {{QStringLiteral("CODIGO_HO"), QStringLiteral("CODIGO_HO"), Conversion::Text},
                     {QStringLiteral("VR_HONORA"), QStringLiteral("VR_HONORA"), Conversion::Number}},
                    QStringLiteral(" - Valores "),
                    QStringLiteral("CODIGO_HO"),
                    {},
                    {QStringLiteral("CODIGO_HO")},
                    {}};
}

static CopyPlan historicPlan([[maybe_unused]] CopyHost& host) {
    SourceTable& tb = sourceTables().TbHistoric;
    return CopyPlan{tb,
                    targetTables().TbHistoric,
                    textColumns({"CODIGO_HIS", "HISTORICO"}),
                    QStringLiteral(" - Históricos "),
                    QStringLiteral("CODIGO_HIS"),
                    {},
                    {QStringLiteral("CODIGO_HIS")},
                    {}};
}

static CopyPlan parametrosPlan([[maybe_unused]] CopyHost& host) {
    std::vector<PlanColumn> columns =
        textColumns({"K_PROPRIET", "K_ENDERECO", "K_CIDADE", "K_ESTADO", "K_CEP", "K_TEL", "K_CGC_CPF",
                     "K_MOEDA", "K_MOED_SIN", "K_MOED_PLU"});
    columns.push_back({QStringLiteral("K_LOGOTIPO"), QStringLiteral("K_LOGOTIPO"), Conversion::Bytes});
    return CopyPlan{sourceTables().TbParametros,
                    targetTables().TbParametros,
                    std::move(columns),
                    QStringLiteral(" - Parametros "),
                    {},
                    {},
                    {},
                    {}};
}

static CopyPlan usuariosPlan([[maybe_unused]] CopyHost& host) {
    SourceTable& tb = sourceTables().TbUsuarios;
    return CopyPlan{tb,
                    targetTables().TbUsuarios,
                    {{QStringLiteral("SenhaUsuario"), QStringLiteral("SENHAUSUARIO"), Conversion::Text},
                     {QStringLiteral("NomeUsuario"), QStringLiteral("NOMEUSUARIO"), Conversion::Text},
                     {QStringLiteral("NivelUsuario"), QStringLiteral("NIVELUSUARIO"), Conversion::Text}},
                    QStringLiteral(" - Usuários "),
                    QStringLiteral("NomeUsuario"),
                    {},
                    {QStringLiteral("NomeUsuario")},
                    {}};
}

static CopyPlan cobrancaPlan([[maybe_unused]] CopyHost& host) {
    SourceTable& tb = sourceTables().TbCobranca;
    std::vector<PlanColumn> columns;
    const auto add = [&columns](const char* name, Conversion conversion) {
        columns.push_back({QLatin1String(name), QLatin1String(name), conversion});
    };
    add("COD_CLI", Conversion::Text);
    add("MES", Conversion::Text);
    add("ANO", Conversion::Text);
    add("NMES", Conversion::Text);
    add("EMISSAO", Conversion::DateOrNull);
    add("PAGINA", Conversion::Text);
    add("VR_HONO", Conversion::Number);
    add("XEROX_CO", Conversion::Text);
    add("VR_XEROXCO", Conversion::Number);
    add("XEROX_AU", Conversion::Text);
    add("VR_XEROXAU", Conversion::Number);
    add("RECONHE1", Conversion::Text);
    add("VR_FIRMA", Conversion::Number);
    add("HISTORICO1", Conversion::Text);
    add("HISTORICO5", Conversion::Text);
    add("VR_HISTO1", Conversion::Number);
    add("HISTORICO2", Conversion::Text);
    add("HISTORICO6", Conversion::Text);
    add("VR_HISTO2", Conversion::Number);
    add("HISTORICO3", Conversion::Text);
    add("HISTORICO7", Conversion::Text);
    add("VR_HISTO3", Conversion::Number);
    add("HISTORICO4", Conversion::Text);
    add("HISTORICO8", Conversion::Text);
    add("VR_HISTO4", Conversion::Number);
    add("OBS1", Conversion::Text);
    add("OBS2", Conversion::Text);
    add("DT_LIQUIDA", Conversion::DateOrNull);
    add("VR_PAGO", Conversion::Number);
    // The dates are read when the copy starts: a change made while an earlier table was copied counts.
    return CopyPlan{tb,
                    targetTables().TbCobranca,
                    std::move(columns),
                    QStringLiteral(" - Cobrança "),
                    {},
                    [&host, &tb] {
                        if (const auto p = host.period())
                            FiltrarPeriodo(tb, QStringLiteral("EMISSAO"), p->from, p->to);
                        else
                            FiltrarTabela(tb,
                                          billingPeriodFilter(host.periodStartText(), host.periodEndText()));
                    },
                    {QStringLiteral("COD_CLI"), QStringLiteral("MES"), QStringLiteral("ANO")},
                    QStringLiteral("EMISSAO")};
}

void TransferirClientes(CopyHost& host) {
    copyTable(host, clientesPlan(host));
}
void TransferirCobranca(CopyHost& host) {
    copyTable(host, cobrancaPlan(host));
}
void TransferirHistoricos(CopyHost& host) {
    copyTable(host, historicPlan(host));
}
void TransferirParametros(CopyHost& host) {
    copyTable(host, parametrosPlan(host));
}
void TransferirUsuarios(CopyHost& host) {
    copyTable(host, usuariosPlan(host));
}
void TransferirValores(CopyHost& host) {
    copyTable(host, valoresPlan(host));
}

CopyPlan copyPlan(std::size_t position, CopyHost& host) {
    switch (position) {
    case 0:
        return clientesPlan(host);
    case 1:
        return cobrancaPlan(host);
    case 2:
        return historicPlan(host);
    case 3:
        return parametrosPlan(host);
    case 4:
        return usuariosPlan(host);
    case 5:
        return valoresPlan(host);
    }
    throw Failure(QStringLiteral("No table at position %1 of the table list").arg(position));
}

const std::array<ListedTable, 6>& listedTables() {
    static const std::array<ListedTable, 6> list{{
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
    return list;
}
