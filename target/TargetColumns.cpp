/*
 * Holds one constant array of declared columns for each target table and returns the array
 * matching a table name. Callers use the position in the returned span as the column number for
 * checking, filling and reading columns, so the order within each array is the order every such
 * number refers to.
 */
#include "TargetColumns.h"

#include <cstring>

namespace target {

namespace {
// Short aliases that keep each column array compact, one entry per cell.
constexpr auto T = ColumnKind::Text;
constexpr auto F = ColumnKind::Float;
constexpr auto D = ColumnKind::Date;

// Each entry gives the name, the kind, the size in characters for text (0 for other kinds), and
// whether a row must hold a value. In CLIENTES only CODIGO is required.
constexpr DeclaredColumn kClientes[] = {
    {"CODIGO", T, 3, true},     {"RAZAOSOC", T, 29, false}, {"ENDERECO", T, 30, false},
    {"NUMEND", T, 5, false},    {"CIDADE", T, 15, false},   {"ESTADO", T, 2, false},
    {"TELEFONE", T, 14, false}, {"INSCEST", T, 13, false},  {"CGC", T, 14, false},
    {"CEI", T, 12, false},      {"ALUGUEL", T, 4, false},   {"TIPO_COBRANCA", T, 20, false},
};
constexpr DeclaredColumn kValores[] = {{"CODIGO_HO", T, 4, true}, {"VR_HONORA", F, 0, false}};
constexpr DeclaredColumn kHistoric[] = {{"CODIGO_HIS", T, 2, true}, {"HISTORICO", T, 23, false}};
// COD_CLI, MES and ANO are this table's three required columns, and the positions here are the
// column numbers that setValue and readRows take.
constexpr DeclaredColumn kCobranca[] = {
    {"COD_CLI", T, 3, true},     {"MES", T, 9, true},         {"ANO", T, 4, true},
    {"NMES", T, 2, false},       {"EMISSAO", D, 0, false},    {"PAGINA", T, 6, false},
    {"VR_HONO", F, 0, false},    {"XEROX_CO", T, 2, false},   {"VR_XEROXCO", F, 0, false},
    {"XEROX_AU", T, 2, false},   {"VR_XEROXAU", F, 0, false}, {"RECONHE1", T, 2, false},
    {"VR_FIRMA", F, 0, false},   {"HISTORICO1", T, 2, false}, {"HISTORICO5", T, 23, false},
    {"VR_HISTO1", F, 0, false},  {"HISTORICO2", T, 2, false}, {"HISTORICO6", T, 23, false},
    {"VR_HISTO2", F, 0, false},  {"HISTORICO3", T, 2, false}, {"HISTORICO7", T, 23, false},
    {"VR_HISTO3", F, 0, false},  {"HISTORICO4", T, 2, false}, {"HISTORICO8", T, 23, false},
    {"VR_HISTO4", F, 0, false},  {"OBS1", T, 26, false},      {"OBS2", T, 38, false},
    {"DT_LIQUIDA", D, 0, false}, {"VR_PAGO", F, 0, false},
};
// PARA_SIS declares no required column, so post accepts a row whose values are all null.
constexpr DeclaredColumn kParaSis[] = {
    {"K_PROPRIET", T, 40, false},
    {"K_ENDERECO", T, 40, false},
    {"K_CIDADE", T, 30, false},
    {"K_ESTADO", T, 2, false},
    {"K_CEP", T, 10, false},
    {"K_TEL", T, 35, false},
    {"K_CGC_CPF", T, 18, false},
    {"K_MOEDA", T, 3, false},
    {"K_MOED_SIN", T, 9, false},
    {"K_MOED_PLU", T, 10, false},
    {"K_LOGOTIPO", ColumnKind::Blob, 0, false},
    {"K_DATALOCK", D, 0, false},
    {"K_DIR_BACKUP", T, 200, false},
};
constexpr DeclaredColumn kPswpexa[] = {
    {"SENHAUSUARIO", T, 6, true},
    {"NOMEUSUARIO", T, 20, false},
    {"NIVELUSUARIO", T, 9, false},
    {"FORM_MAX", T, 1, false},
    {"FORM_CHILD_MAX", T, 1, false},
    {"FORM_CHILD_AJUST", T, 1, false},
    {"FORM_ALTURA", ColumnKind::SmallInt, 0, false},
    {"FORM_LARGURA", ColumnKind::SmallInt, 0, false},
};
} // namespace

// The comparison is exact and case-sensitive. "clientes", or any name not listed here, gets an
// empty span.
std::span<const DeclaredColumn> declaredColumns(const char* tableName) {
    if (!std::strcmp(tableName, "CLIENTES"))
        return kClientes;
    if (!std::strcmp(tableName, "VALORES"))
        return kValores;
    if (!std::strcmp(tableName, "HISTORIC"))
        return kHistoric;
    if (!std::strcmp(tableName, "COBRANCA"))
        return kCobranca;
    if (!std::strcmp(tableName, "PARA_SIS"))
        return kParaSis;
    if (!std::strcmp(tableName, "PSWPEXA"))
        return kPswpexa;
    return {};
}

} // namespace target
