/*
 * Declares the fields of the six source tables held by the global F_Tabelas and computes
 * TbCobranca's calculated totals. AbrirTabelasParadox creates F_Tabelas on first use and opens
 * every table. On failure it records the cause, shows a fixed message and requests termination.
 * TabelasEmUso reports lock files and the network control files they name, as signs that another
 * program is using a folder.
 */
#include "fTabelas.h"

#include "Causes.h"
#include "Failure.h"
#include "Settings.h"
#include "SourceTablePrivate.h"
#include "Termination.h"
#include "fFunc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QtGlobal>

#include <array>
#include <exception>

// Created by AbrirTabelasParadox and kept for the rest of the run.
TF_Tabelas* F_Tabelas = nullptr;

// Pointers into TbCobranca's own fields, filled by the constructor and read by the calculation
// hook; the table owns the fields.
struct TF_Tabelas::CalcFields {
    std::array<SourceField*, 8> parcelas{};
    SourceField* pago = nullptr;
    SourceField* total = nullptr;
    SourceField* pagar = nullptr;
};

namespace {

// Declaration helpers; kinds are checked against the file only at open.
void texto(SourceTable& t, std::initializer_list<const char*> nomes) {
    for (const char* n : nomes)
        t.d()->declare(QLatin1String(n), SourceFieldKind::Text);
}
void numero(SourceTable& t, const char* nome) {
    t.d()->declare(QLatin1String(nome), SourceFieldKind::Float);
}
void data(SourceTable& t, const char* nome) {
    t.d()->declare(QLatin1String(nome), SourceFieldKind::Date);
}

} // namespace

// TbParametros has no index fields, so it keeps file order, and it starts unfiltered.
TF_Tabelas::TF_Tabelas()
    : TbClientes(QStringLiteral("TbClientes"), QStringLiteral("Clientes.DB"), QStringLiteral("CODIGO"), true),
      TbCobranca(QStringLiteral("TbCobranca"), QStringLiteral("Cobranca.DB"),
                 QStringLiteral("COD_CLI;MES;ANO"), true),
      TbHistoric(QStringLiteral("TbHistoric"), QStringLiteral("Historic.DB"), QStringLiteral("CODIGO_HIS"),
                 true),
      TbUsuarios(QStringLiteral("TbUsuarios"), QStringLiteral("Pswpexa.DB"), QStringLiteral("SenhaUsuario"),
                 true),
      TbValores(QStringLiteral("TbValores"), QStringLiteral("Valores.DB"), QStringLiteral("CODIGO_HO"), true),
      TbParametros(QStringLiteral("TbParametros"), QStringLiteral("Para_sis.DB"), QString(), false),
      calc_(std::make_unique<CalcFields>()) {
    texto(TbClientes, {"CODIGO", "RAZAOSOC", "ENDERECO", "NUMEND", "CIDADE", "ESTADO", "TELEFONE", "INSCEST",
                       "CGC", "CEI", "ALUGUEL"});
    // ALUGUEL must already be declared, because declareLookup resolves the key field by name.
    TbClientes.d()->declareLookup(QStringLiteral("VR_HONORA"), SourceFieldKind::Float,
                                  QStringLiteral("ALUGUEL"), &TbValores, QStringLiteral("CODIGO_HO"),
                                  QStringLiteral("VR_HONORA"));

    SourceTable& c = TbCobranca;
    texto(c, {"COD_CLI", "MES", "ANO", "NMES"});
    data(c, "EMISSAO");
    texto(c, {"PAGINA"});
    numero(c, "VR_HONO");
    texto(c, {"XEROX_CO"});
    numero(c, "VR_XEROXCO");
    texto(c, {"XEROX_AU"});
    numero(c, "VR_XEROXAU");
    texto(c, {"RECONHE1"});
    numero(c, "VR_FIRMA");
    texto(c, {"HISTORICO1", "HISTORICO5"});
    numero(c, "VR_HISTO1");
    texto(c, {"HISTORICO2", "HISTORICO6"});
    numero(c, "VR_HISTO2");
    texto(c, {"HISTORICO3", "HISTORICO7"});
    numero(c, "VR_HISTO3");
    texto(c, {"HISTORICO4", "HISTORICO8"});
    numero(c, "VR_HISTO4");
    texto(c, {"OBS1", "OBS2"});
    data(c, "DT_LIQUIDA");
    numero(c, "VR_PAGO");
    calc_->total = &c.d()->declareCalculated(QStringLiteral("VR_TOTAL"));
    calc_->pagar = &c.d()->declareCalculated(QStringLiteral("VR_PAGAR"));
    c.d()->declareLookup(QStringLiteral("RAZAOSOC"), SourceFieldKind::Text, QStringLiteral("COD_CLI"),
                         &TbClientes, QStringLiteral("CODIGO"), QStringLiteral("RAZAOSOC"));
    // Eight names for the eight slots of parcelas; fieldByName throws if one was not declared
    // above.
    const char* parcelas[] = {"VR_HONO",   "VR_XEROXCO", "VR_XEROXAU", "VR_FIRMA",
                              "VR_HISTO1", "VR_HISTO2",  "VR_HISTO3",  "VR_HISTO4"};
    for (size_t i = 0; i < calc_->parcelas.size(); ++i)
        calc_->parcelas[i] = &c.fieldByName(QLatin1String(parcelas[i]));
    calc_->pago = &c.fieldByName(QStringLiteral("VR_PAGO"));
    // The hook runs only when a calculated field of the current row is first read.
    c.d()->setCalcFields([this](SourceTable& t) { TbCobrancaCalcFields(t); });

    texto(TbHistoric, {"CODIGO_HIS", "HISTORICO"});
    texto(TbUsuarios, {"SenhaUsuario", "NomeUsuario", "NivelUsuario"});
    texto(TbValores, {"CODIGO_HO"});
    numero(TbValores, "VR_HONORA");

    texto(TbParametros, {"K_PROPRIET", "K_ENDERECO", "K_CIDADE", "K_ESTADO", "K_CEP", "K_TEL", "K_CGC_CPF",
                         "K_MOEDA", "K_MOED_SIN", "K_MOED_PLU"});
    TbParametros.d()->declare(QStringLiteral("K_LOGOTIPO"), SourceFieldKind::Blob);
    data(TbParametros, "K_DATALOCK");
}

TF_Tabelas::~TF_Tabelas() = default;

void TF_Tabelas::TbCobrancaCalcFields(SourceTable&) {
    // Summed at extended precision and rounded once, as the old program's Extended arithmetic did.
    long double total = 0;
    // Blank parcels read as 0: VR_HONO 150 and VR_XEROXCO 12.5 alone give VR_TOTAL 162.5, and
    // VR_PAGO 100 then gives VR_PAGAR 62.5.
    for (SourceField* f : calc_->parcelas)
        total += f->asFloat();
    const double vrTotal = static_cast<double>(total);
    SourceTablePrivate::setCalculatedValue(*calc_->total, vrTotal);
    // A blank VR_PAGO reads as 0, so VR_PAGAR then equals VR_TOTAL.
    SourceTablePrivate::setCalculatedValue(*calc_->pagar, vrTotal - calc_->pago->asFloat());
}

// Tables open in the listed order. The first failure stops the rest, and tables already opened
// stay open.
void AbrirTabelasParadox() {
    try {
        if (!F_Tabelas)
            F_Tabelas = new TF_Tabelas;
        for (SourceTable* t : {&F_Tabelas->TbClientes, &F_Tabelas->TbCobranca, &F_Tabelas->TbHistoric,
                               &F_Tabelas->TbUsuarios, &F_Tabelas->TbValores, &F_Tabelas->TbParametros})
            t->open();
    } catch (const std::exception& e) {
        // The user sees the fixed message; the technician finds the cause on standard error.
        causes::record(QStringLiteral("Tabelas de origem: ") + failureText(e));
        Mensagem(QStringLiteral(
                     "O banco de dados não pode ser aberto no momento! Caso ele não exista ou não esteja "
                     "configurado, utilize o programa Orvalis.EXE para criá-lo ou configurar o diretório "
                     "e o nome do banco de dados no arquivo de inicialização no diretório do sistema."),
                 1);
        // Termination is requested, not performed here, so the caller returns normally.
        termination::request();
    }
}

// Does nothing before the first AbrirTabelasParadox; F_Tabelas and its field declarations survive
// for a later reopen.
void FecharTabelasParadox() {
    if (!F_Tabelas)
        return;
    for (SourceTable* t : {&F_Tabelas->TbClientes, &F_Tabelas->TbCobranca, &F_Tabelas->TbHistoric,
                           &F_Tabelas->TbUsuarios, &F_Tabelas->TbValores, &F_Tabelas->TbParametros})
        t->close();
}

// Throws on a bad expression before the table's filter changes.
void FiltrarTabela(SourceTable& table, const QString& expression) {
    table.setFilter(expression);
}

void FiltrarPeriodo(SourceTable& table, const QString& field, QDate from, QDate to) {
    table.setDateWindow(field, from, to);
}

// Same alias that SourceTable.cpp resolves table files through.
std::optional<QString> PastaTabelasParadox() {
    return settings::aliasPath(QStringLiteral("AliasPexa"));
}

// Returns nothing for an empty or missing folder, or when no .LCK file is present. Each lock file
// adds one sign. Its first 64 KiB, read as Latin-1, are searched for control file names, which are
// collected once each regardless of case.
QStringList TabelasEmUso(const QString& folder) {
    QStringList signs;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return signs;
    QStringList netFiles;
    for (const QFileInfo& lock : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (lock.suffix().compare(QLatin1String("LCK"), Qt::CaseInsensitive) != 0)
            continue;
        signs << QStringLiteral("arquivo de bloqueio %1 (a tabela pode estar em uso pelo sistema antigo)")
                     .arg(QDir::toNativeSeparators(lock.filePath()));
        // The lock file names the network control file of the sessions using the folder.
        QFile f(lock.filePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The match takes the whole run of printable ASCII before the name, so a run such as
        // X:\DADOS\PDOXUSRS.NET yields that full path.
        static const QRegularExpression netName(QStringLiteral("[\\x20-\\x7e]*PDOXUSRS\\.NET"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QString text = QString::fromLatin1(f.read(64 * 1024));
        for (auto it = netName.globalMatch(text); it.hasNext();) {
            const QString named = it.next().captured(0).trimmed();
            if (!netFiles.contains(named, Qt::CaseInsensitive))
                netFiles << named;
        }
    }
    if (signs.isEmpty())
        return signs; // a network control file alone stays behind after the old system ends
    QStringList candidates = netFiles;
    // The folder's own control file is always checked as well.
    candidates << dir.filePath(QStringLiteral("PDOXUSRS.NET"));
    QStringList seen;
    for (const QString& named : candidates) {
        QString local = QDir::fromNativeSeparators(named);
        // A named path that does not exist here, such as one on an unmapped drive, falls back to
        // the same file name in the folder. Files found through several names are listed once, by
        // canonical path, and files that do not exist are skipped.
        if (!QFileInfo::exists(local))
            local = dir.filePath(QFileInfo(local).fileName());
        const QString canonical = QFileInfo(local).canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen << canonical;
        signs << QStringLiteral("arquivo de rede %1, indicado pelo bloqueio")
                     .arg(QDir::toNativeSeparators(local));
    }
    return signs;
}
