/*
 * Builds a copy plan for each of six source tables: which source table feeds which target table,
 * the column pairs with their conversions, the suffix texts, the key fields and, for billing, a
 * filter applied before counting. Each Transferir function hands its plan to copyTable, and
 * listedTables puts each table's display text, file names, source member, copy function and plan
 * builder in one array that Verify walks too, calling plan(host). Plans read F_Tabelas and DM
 * through sourceTables and targetTables, so both sides must be open before any plan is built.
 */
#include "Copiers.h"

#include "CopyHost.h"
#include "Failure.h"
#include "RowCopy.h"
#include "fDM.h"
#include "fTabelas.h"

namespace {

// The opened source tables; with F_Tabelas null a Failure is thrown, so building a plan too early
// gives a message rather than a null dereference.
TF_Tabelas& sourceTables() {
    if (!F_Tabelas)
        throw Failure(QStringLiteral("As tabelas de origem não estão abertas"));
    return *F_Tabelas;
}

// The same rule for the target side: DM must be set before any plan is built.
TDM& targetTables() {
    if (!DM)
        throw Failure(QStringLiteral("A base de dados de destino não está aberta"));
    return *DM;
}

// Wraps a text for the filter language: single quotes around it, single quotes inside doubled.
QString quoted(const QString& text) {
    QString t = text;
    // Doubling is what keeps a quote inside the text from ending the literal: O'Brien becomes
    // 'O''Brien'.
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// A column of the same name on both sides, by default copied as text.
struct SameName {
    const char* name;
    Conversion conversion = Conversion::Text;
};

// Each entry becomes a PlanColumn whose source and target names are the same text, so {"VR_PAGO",
// number} copies VR_PAGO into VR_PAGO as a Number.
std::vector<PlanColumn> sameNames(std::initializer_list<SameName> names) {
    std::vector<PlanColumn> columns;
    for (const SameName& n : names)
        columns.push_back({QLatin1String(n.name), QLatin1String(n.name), n.conversion});
    return columns;
}

// Rows are keyed by CODIGO; the suffix and RAZAOSOC go with the plan unchanged and are used by
// whoever reads the plan.
CopyPlan clientesPlan(CopyHost&) {
    return {.source = sourceTables().TbClientes,
            .target = targetTables().TbClientes,
            .columns = sameNames({{"CODIGO"},
                                  {"RAZAOSOC"},
                                  {"ENDERECO"},
                                  {"NUMEND"},
                                  {"CIDADE"},
                                  {"ESTADO"},
                                  {"TELEFONE"},
                                  {"INSCEST"},
                                  {"CGC"},
                                  {"CEI"},
                                  {"ALUGUEL"}}),
            .suffix = QStringLiteral(" - Cliente "),
            .suffixField = QStringLiteral("RAZAOSOC"),
            .key = {QStringLiteral("CODIGO")}};
}

// The beforeCounting lambda holds references to host and to a member of *F_Tabelas, so both must
// outlive the plan. Verify calls it before recordCount, so the row count already reflects the
// filter. The key is COD_CLI, MES and ANO together.
CopyPlan cobrancaPlan(CopyHost& host) {
    SourceTable& bills = sourceTables().TbCobranca;
    // Short names for the conversions the list below repeats: money columns as numbers, EMISSAO
    // and DT_LIQUIDA as dates that may be null.
    constexpr Conversion number = Conversion::Number;
    constexpr Conversion date = Conversion::DateOrNull;
    return {.source = bills,
            .target = targetTables().TbCobranca,
            .columns = sameNames({{"COD_CLI"},
                                  {"MES"},
                                  {"ANO"},
                                  {"NMES"},
                                  {"EMISSAO", date},
                                  {"PAGINA"},
                                  {"VR_HONO", number},
                                  {"XEROX_CO"},
                                  {"VR_XEROXCO", number},
                                  {"XEROX_AU"},
                                  {"VR_XEROXAU", number},
                                  {"RECONHE1"},
                                  {"VR_FIRMA", number},
                                  {"HISTORICO1"},
                                  {"HISTORICO5"},
                                  {"VR_HISTO1", number},
                                  {"HISTORICO2"},
                                  {"HISTORICO6"},
                                  {"VR_HISTO2", number},
                                  {"HISTORICO3"},
                                  {"HISTORICO7"},
                                  {"VR_HISTO3", number},
                                  {"HISTORICO4"},
                                  {"HISTORICO8"},
                                  {"VR_HISTO4", number},
                                  {"OBS1"},
                                  {"OBS2"},
                                  {"DT_LIQUIDA", date},
                                  {"VR_PAGO", number}}),
            .suffix = QStringLiteral(" - Cobrança "),
            // The dates are read when the copy starts: a change made while an earlier table was copied
            // counts.
            .beforeCounting =
                [&host, &bills] {
                    // A parsed period filters EMISSAO by its dates; without one, the host's start
                    // and end texts go through billingPeriodFilter as a filter expression.
                    if (const auto p = host.period())
                        FiltrarPeriodo(bills, QStringLiteral("EMISSAO"), p->from, p->to);
                    else
                        FiltrarTabela(bills,
                                      billingPeriodFilter(host.periodStartText(), host.periodEndText()));
                },
            .key = {QStringLiteral("COD_CLI"), QStringLiteral("MES"), QStringLiteral("ANO")},
            .periodField = QStringLiteral("EMISSAO")};
}

// Historic rows are keyed and named by CODIGO_HIS.
CopyPlan historicPlan(CopyHost&) {
    return {.source = sourceTables().TbHistoric,
            .target = targetTables().TbHistoric,
            .columns = sameNames({{"CODIGO_HIS"}, {"HISTORICO"}}),
            .suffix = QStringLiteral(" - Históricos "),
            .suffixField = QStringLiteral("CODIGO_HIS"),
            .key = {QStringLiteral("CODIGO_HIS")}};
}

// No key and no suffix field here. K_LOGOTIPO is copied as raw bytes, which Verify shows by size
// and SHA-1 instead of as text.
CopyPlan parametrosPlan(CopyHost&) {
    return {.source = sourceTables().TbParametros,
            .target = targetTables().TbParametros,
            .columns = sameNames({{"K_PROPRIET"},
                                  {"K_ENDERECO"},
                                  {"K_CIDADE"},
                                  {"K_ESTADO"},
                                  {"K_CEP"},
                                  {"K_TEL"},
                                  {"K_CGC_CPF"},
                                  {"K_MOEDA"},
                                  {"K_MOED_SIN"},
                                  {"K_MOED_PLU"},
                                  {"K_LOGOTIPO", Conversion::Bytes}}),
            .suffix = QStringLiteral(" - Parametros ")};
}

// The only plan whose source names differ from the target's: mixed-case source fields go to
// upper-case target columns. When the target's key includes a column report::isSecretField marks
// as secret, Verify names rows by this plan's key, NomeUsuario, instead.
CopyPlan usuariosPlan(CopyHost&) {
    return {.source = sourceTables().TbUsuarios,
            .target = targetTables().TbUsuarios,
            .columns = {{QStringLiteral("SenhaUsuario"), QStringLiteral("SENHAUSUARIO"), Conversion::Text},
                        {QStringLiteral("NomeUsuario"), QStringLiteral("NOMEUSUARIO"), Conversion::Text},
                        {QStringLiteral("NivelUsuario"), QStringLiteral("NIVELUSUARIO"), Conversion::Text}},
            .suffix = QStringLiteral(" - Usuários "),
            .suffixField = QStringLiteral("NomeUsuario"),
            .key = {QStringLiteral("NomeUsuario")}};
}

// Only VR_HONORA is converted as a number; CODIGO_HO is both the copied key and the suffix field.
CopyPlan valoresPlan(CopyHost&) {
    return {.source = sourceTables().TbValores,
            .target = targetTables().TbValores,
            .columns = sameNames({{"CODIGO_HO"}, {"VR_HONORA", Conversion::Number}}),
            .suffix = QStringLiteral(" - Valores "),
            .suffixField = QStringLiteral("CODIGO_HO"),
            .key = {QStringLiteral("CODIGO_HO")}};
}

} // namespace

// The filter text starts with a space and quotes both bounds; for "a" and "b" it gives " EMISSAO
// >= 'a' AND EMISSAO <= 'b'". The bounds are compared as the filter language compares them, so
// their format must suit EMISSAO.
QString billingPeriodFilter(const QString& from, const QString& to) {
    return QStringLiteral(" EMISSAO >= ") + quoted(from) + QStringLiteral(" AND EMISSAO <= ") + quoted(to);
}

// Each call builds a fresh plan, so the source and target tables are looked up when the copy
// starts, not when the program starts.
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

// Built once, on the first call. Its order is the order Verify walks the tables in, and Verify's
// per-table choice o.tables[i] is indexed by this same position, so reordering entries changes
// which tables a selection means.
const std::array<ListedTable, 6>& listedTables() {
    static const std::array<ListedTable, 6> list{{
        {.text = QStringLiteral("Clientes"),
         .sourceFile = QStringLiteral("Clientes.DB"),
         .targetTable = QStringLiteral("CLIENTES"),
         .source = &TF_Tabelas::TbClientes,
         .copy = &TransferirClientes,
         .plan = &clientesPlan},
        {.text = QStringLiteral("Cobrança"),
         .sourceFile = QStringLiteral("Cobranca.DB"),
         .targetTable = QStringLiteral("COBRANCA"),
         .source = &TF_Tabelas::TbCobranca,
         .copy = &TransferirCobranca,
         .plan = &cobrancaPlan},
        {.text = QStringLiteral("Históricos"),
         .sourceFile = QStringLiteral("Historic.DB"),
         .targetTable = QStringLiteral("HISTORIC"),
         .source = &TF_Tabelas::TbHistoric,
         .copy = &TransferirHistoricos,
         .plan = &historicPlan},
        {.text = QStringLiteral("Parâmetros"),
         .sourceFile = QStringLiteral("Para_sis.DB"),
         .targetTable = QStringLiteral("PARA_SIS"),
         .source = &TF_Tabelas::TbParametros,
         .copy = &TransferirParametros,
         .plan = &parametrosPlan},
        {.text = QStringLiteral("Usuários"),
         .sourceFile = QStringLiteral("Pswpexa.DB"),
         .targetTable = QStringLiteral("PSWPEXA"),
         .source = &TF_Tabelas::TbUsuarios,
         .copy = &TransferirUsuarios,
         .plan = &usuariosPlan},
        {.text = QStringLiteral("Valores"),
         .sourceFile = QStringLiteral("Valores.DB"),
         .targetTable = QStringLiteral("VALORES"),
         .source = &TF_Tabelas::TbValores,
         .copy = &TransferirValores,
         .plan = &valoresPlan},
    }};
    return list;
}
