#include "RowCopy.h"

#include "Causes.h"
#include "CopyHost.h"
#include "Failure.h"
#include "RowText.h"
#include "RunReport.h"
#include "StopRequest.h"
#include "fDM.h"
#include "fFunc.h"
#include "fTabelas.h"

#include <array>
#include <optional>

namespace {

struct ResolvedColumn {
    SourceField* source;
    const QString* target;
    Conversion conversion;
    int index = -1; // the target column's place; -1: not declared (setting it by name says so)
    // Text of a single-byte code page into a text column: each source byte's target byte.
    std::optional<std::array<char, 256>> bytes;
};

FieldValue convert(const SourceField& field, Conversion conversion) {
    switch (conversion) {
    case Conversion::Text:
        return FieldValue::text(field.asString());
    case Conversion::Number:
        return FieldValue::number(field.asFloat());
    case Conversion::Bytes:
        return FieldValue::bytes(field.asBytes());
    case Conversion::DateOrNull:
        return IIfVariant(field.isNull(), FieldValue::null(), FieldValue::dateTime(field.asDateTime()));
    }
    return {};
}

// Passwords of the old system's users stay out of the report's files.
bool isSecret(const SourceField& field) {
    return report::isSecretField(field.fieldName());
}

// A source value as the report shows it: as the old system's user would type it again.
QString valueText(const SourceField& field, Conversion conversion) {
    if (field.isNull())
        return {};
    if (isSecret(field))
        return report::hiddenValue();
    return report::valueText(convert(field, conversion));
}

// The current source row for the report: its key fields and, unless only the key is asked for, every
// copied value, "FIELD=value".
report::RowText rowText(SourceTable& source, const std::vector<ResolvedColumn>& columns,
                        const QStringList& key, bool keyOnly = false) {
    report::RowText r;
    for (const QString& k : key) {
        const SourceField& f = source.fieldByName(k);
        r.key << report::fieldText(f.fieldName(), f.asString(), isSecret(f));
    }
    if (!keyOnly)
        for (const ResolvedColumn& c : columns)
            r.values << report::fieldText(c.source->fieldName(), valueText(*c.source, c.conversion), false);
    return r;
}

// The database's message with the secret columns' values hidden where it quotes them
// (report::withoutSecrets).
QString withoutSecrets(const QString& message, const std::vector<ResolvedColumn>& columns) {
    std::vector<report::SecretValue> secrets;
    for (const ResolvedColumn& c : columns)
        if (isSecret(*c.source))
            secrets.push_back({*c.target, c.source->asString()});
    return report::withoutSecrets(message, secrets);
}

// Rows applied in the open transaction (more rows per transaction than one): written once it commits,
// lost with it otherwise. Only their places in the source are kept: the report names each lost row by its
// key, read again from the source when the transaction is lost.
class PendingRows {
public:
    explicit PendingRows(report::RunReport* report) : report_(report) {}
    // The current source row, just applied; the data module says whether it is committed yet.
    void applied(TargetTable& target, const SourceTable& source) {
        if (target.uncommittedRows() > 0) {
            rows_.push_back(source.position());
            return;
        }
        written(); // this row's commit took the earlier ones with it
        report_->rowWritten();
    }
    void written() {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            report_->rowWritten();
        rows_.clear();
    }
    void lost(const QString& reason, SourceTable& source, const std::function<report::RowText()>& key) {
        const QString text =
            QStringLiteral("não gravada: a transação aberta não chegou ao commit (%1)").arg(reason);
        for (int row : rows_) {
            report::RowText r;
            try {
                source.visitRow(row, [&] { r = key(); });
            } catch (const std::exception& e) {
                r.key << QStringLiteral("linha %1 da origem (a chave não pôde ser lida: %2)")
                             .arg(row + 1)
                             .arg(failureText(e));
            }
            report_->rowNotWritten(r, text);
        }
        rows_.clear();
    }
    int count() const { return int(rows_.size()); }

private:
    report::RunReport* report_;
    std::vector<int> rows_;
};

} // namespace

void copyTable(CopyHost& host, const CopyPlan& plan) {
    SourceTable& source = plan.source;
    TargetTable& target = plan.target;
    report::RunReport* report = host.report();
    if (stop::requested()) {
        // Whatever loop called us: after an ending signal no table is emptied or written any more.
        causes::record(QStringLiteral("%1: não copiada, a execução foi interrompida pelo sinal %2")
                           .arg(target.tableName(), stop::signalName()));
        if (report)
            report->tableFailed(
                QStringLiteral("Não copiada: execução interrompida pelo sinal %1").arg(stop::signalName()));
        return;
    }
    std::vector<ResolvedColumn> columns;
    const auto keyOnly = [&] { return rowText(source, columns, plan.key, true); };
    bool inRow = false; // between a row's append and the end of its apply
    PendingRows pending(report);
    try {
        if (host.emptyFirst()) {
            ExcluirTabelaDestino(target.tableName());
            if (report)
                report->tableEmptied();
        }
        if (plan.beforeCounting)
            plan.beforeCounting();
        host.startProgress(source.recordCount());

        // Fields and target columns are looked up once per table, not once per row.
        columns.reserve(plan.columns.size());
        for (const PlanColumn& c : plan.columns) {
            ResolvedColumn r{&source.fieldByName(c.source), &c.target, c.conversion, -1, std::nullopt};
            r.index = target.fieldIndex(c.target);
            if (c.conversion == Conversion::Text && target.isTextField(r.index))
                if (const std::array<QChar, 256>* characters = r.source->byteCharacters())
                    r.bytes = win1252Bytes(*characters);
            columns.push_back(std::move(r));
        }
        const SourceField* suffixField =
            plan.suffixField.isEmpty() ? nullptr : &source.fieldByName(plan.suffixField);

        if (report) {
            report->rowsRead(source.totalCount());
            if (!plan.periodField.isEmpty()) {
                // The rows the period filter hid when it was applied: each one is left out, and said so.
                report->rowsInPeriod(source.recordCount());
                const SourceField& date = source.fieldByName(plan.periodField);
                const QString period =
                    QStringLiteral("%1 a %2").arg(host.periodStartText(), host.periodEndText());
                source.forEachHidden([&] {
                    if (date.isNull())
                        report->rowLeftOut(rowText(source, columns, plan.key), report::LeftOut::BlankEmissao,
                                           plan.periodField +
                                               QStringLiteral(" em branco: em nenhum período"));
                    else
                        report->rowLeftOut(
                            rowText(source, columns, plan.key), report::LeftOut::OutsidePeriod,
                            QStringLiteral("%1 %2 fora do período %3")
                                .arg(plan.periodField,
                                     date.asDateTime().date().toString(QStringLiteral("dd/MM/yyyy")),
                                     period));
                });
            }
        }

        source.first();
        int row = 0;
        while (!source.eof()) {
            ++row;
            host.AvancarProgresso(suffixField ? plan.suffix + suffixField->asString() : plan.suffix);
            inRow = true;
            target.append();
            target.edit();
            for (const ResolvedColumn& c : columns) {
                if (c.index < 0)
                    target.setValue(*c.target, convert(*c.source, c.conversion)); // says which is unknown
                else if (c.bytes)
                    target.setText(c.index, c.source->asBytes(), *c.bytes);
                else
                    target.setValue(c.index, convert(*c.source, c.conversion));
            }
            target.post();
            const int before = target.changeCount();
            // Refused rows are rolled back and stay marked in the log until it is emptied.
            target.applyUpdates(0);
            if (report) {
                // The log keeps only the changes not applied; each one of them marked is a refused row.
                const int after = target.changeCount();
                for (int i = 0; i < before - after; ++i)
                    pending.applied(target, source);
                for (int i = 0; i < after; ++i)
                    if (!target.changeError(i).isEmpty())
                        report->rowRefused(rowText(source, columns, plan.key),
                                           withoutSecrets(target.changeError(i), columns),
                                           target.changeSqlState(i));
            }
            target.commitUpdates();
            inRow = false;
            source.next();
            host.processEvents();
            // An ending signal stops the run here, after this row's commit: the target holds exactly the
            // rows read so far.
            if (stop::requested()) {
                causes::record(
                    QStringLiteral("%1: execução interrompida pelo sinal %2 depois da linha %3 de %4 "
                                   "da origem, já confirmada; nenhuma linha seguinte foi enviada ao destino")
                        .arg(target.tableName(), stop::signalName())
                        .arg(row)
                        .arg(source.recordCount()));
                if (report)
                    report->tableFailed(QStringLiteral("Interrompida pelo sinal %1 depois da linha %2 de %3")
                                            .arg(stop::signalName())
                                            .arg(row)
                                            .arg(source.recordCount()));
                break;
            }
        }
        // With more rows per transaction, the table's last rows are committed here.
        target.commitRows();
        if (report)
            pending.written();
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("Não foi possível transferir os dados para a tabela! Erro: ") +
                                failureText(e) + QStringLiteral(".");
        if (report) {
            if (inRow) {
                // The row the failure stopped on reached nothing: it is found in the refused rows.
                try {
                    report->rowRefused(rowText(source, columns, plan.key),
                                       withoutSecrets(failureText(e), columns), {});
                } catch (const std::exception& e2) {
                    causes::record(QStringLiteral("%1: a linha não pôde ser lida para o relatório: %2")
                                       .arg(source.tableFile(), failureText(e2)));
                }
            }
            report->tableFailed(message);
        }
        Mensagem(message, 2);
        if (target.isInserting())
            target.cancel();
        // The rows applied before the failure stay, as with a commit per row, if their transaction is still
        // open and the connection still takes them.
        if (report && pending.count() > target.uncommittedRows()) {
            // Their transaction ended with the failure (its commit failed).
            pending.lost(failureText(e), source, keyOnly);
        } else {
            try {
                target.commitRows();
                if (report)
                    pending.written();
            } catch (const std::exception& lost) {
                causes::record(
                    QStringLiteral("%1: as linhas aplicadas desde o último commit não foram gravadas: %2")
                        .arg(target.tableName(), failureText(lost)));
                if (report)
                    pending.lost(failureText(lost), source, keyOnly);
            }
        }
    }
    if (report) {
        try {
            report->rowsInTarget(countTargetRows(target.tableName()));
        } catch (const std::exception& e) {
            report->rowsInTarget(-1);
            causes::record(QStringLiteral("%1: as linhas da tabela não puderam ser contadas: %2")
                               .arg(target.tableName(), failureText(e)));
        }
    }
}
