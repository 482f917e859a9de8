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
    return report::valueText(convertedValue(field, conversion));
}

// The current source row for the report: its key fields and, unless only the key is asked for, every
// copied value, "FIELD=value".
report::RowText sourceRowText(SourceTable& source, const std::vector<ResolvedColumn>& columns,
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
    // The current source row, applied in the open transaction.
    void add(const SourceTable& source) { rows_.push_back(source.position()); }
    // The open transaction committed: every row in it is written.
    void written() {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            report_->rowWritten();
        rows_.clear();
    }
    // The open transaction ended without its commit: each row in it is named as not written.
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

private:
    report::RunReport* report_;
    std::vector<int> rows_;
};

// How a table's rows ended short of their end: the failure's text, whether a row was on its way to the target
// (it reached nothing), and whether the open transaction ended with the failure.
struct TableFailure {
    QString text;
    bool rowInFlight = false;
    bool openTransactionLost = false;
};

// One table's copy by its plan: the preparation (emptying, the plan's own step, progress, columns), the rows
// the period filter left out, the row loop, the recovery from a failure that ends it, and the target's count.
class TableCopy {
public:
    TableCopy(CopyHost& host, const CopyPlan& plan)
        : host_(host), plan_(plan), source_(plan.source), target_(plan.target), report_(host.report()),
          pending_(report_) {}

    void run() {
        std::optional<TableFailure> failure;
        try {
            prepare();
            reportLeftOutRows();
            failure = copyRows();
            if (!failure)
                failure = commitLastRows();
        } catch (const std::exception& e) {
            failure = TableFailure{failureText(e), rowInFlight_, false};
        }
        if (failure)
            recover(*failure);
        reportTargetCount();
    }

private:
    void prepare() {
        if (host_.emptyFirst()) {
            ExcluirTabelaDestino(target_.tableName());
            if (report_)
                report_->tableEmptied();
        }
        if (plan_.beforeCounting)
            plan_.beforeCounting();
        host_.startProgress(source_.recordCount());

        // Fields and target columns are looked up once per table, not once per row.
        columns_.reserve(plan_.columns.size());
        for (const PlanColumn& c : plan_.columns) {
            ResolvedColumn r{&source_.fieldByName(c.source), &c.target, c.conversion, -1, std::nullopt};
            r.index = target_.fieldIndex(c.target);
            if (c.conversion == Conversion::Text && target_.isTextField(r.index))
                if (const std::array<QChar, 256>* characters = r.source->byteCharacters())
                    r.bytes = win1252Bytes(*characters);
            columns_.push_back(std::move(r));
        }
        suffixField_ = plan_.suffixField.isEmpty() ? nullptr : &source_.fieldByName(plan_.suffixField);
    }

    // The rows the period filter hid when it was applied: each one is left out, and said so.
    void reportLeftOutRows() {
        if (!report_)
            return;
        report_->rowsRead(source_.totalCount());
        if (plan_.periodField.isEmpty())
            return;
        report_->rowsInPeriod(source_.recordCount());
        const SourceField& date = source_.fieldByName(plan_.periodField);
        const QString period = QStringLiteral("%1 a %2").arg(host_.periodStartText(), host_.periodEndText());
        source_.forEachHidden([&] {
            if (date.isNull())
                report_->rowLeftOut(rowText(), report::LeftOut::BlankEmissao,
                                    plan_.periodField + QStringLiteral(" em branco: em nenhum período"));
            else
                report_->rowLeftOut(rowText(), report::LeftOut::OutsidePeriod,
                                    QStringLiteral("%1 %2 fora do período %3")
                                        .arg(plan_.periodField,
                                             date.asDateTime().date().toString(QStringLiteral("dd/MM/yyyy")),
                                             period));
        });
    }

    // Each source row (as filtered) set into the target, sent, and its outcome recorded. Ends after the last
    // row, after an ending signal, or at the row the target lost (returned).
    std::optional<TableFailure> copyRows() {
        source_.first();
        int row = 0;
        while (!source_.eof()) {
            ++row;
            host_.AvancarProgresso(suffixField_ ? plan_.suffix + suffixField_->asString() : plan_.suffix);
            rowInFlight_ = true;
            setRow();
            const RowOutcome outcome = target_.applyRow();
            if (outcome.kind == RowOutcome::Kind::Lost)
                return TableFailure{outcome.reason, true, outcome.openTransactionLost};
            record(outcome);
            rowInFlight_ = false;
            source_.next();
            host_.processEvents();
            // An ending signal stops the run here, after this row's commit: the target holds exactly the rows
            // read so far.
            if (stop::requested()) {
                stopped(row);
                break;
            }
        }
        return std::nullopt;
    }

    // The current source row into a new target row, posted.
    void setRow() {
        target_.append();
        target_.edit();
        for (const ResolvedColumn& c : columns_) {
            if (c.index < 0)
                target_.setValue(*c.target, convertedValue(*c.source, c.conversion)); // says which is unknown
            else if (c.bytes)
                target_.setText(c.index, c.source->asBytes(), *c.bytes);
            else
                target_.setValue(c.index, convertedValue(*c.source, c.conversion));
        }
        target_.post();
    }

    void record(const RowOutcome& outcome) {
        if (!report_)
            return;
        switch (outcome.kind) {
        case RowOutcome::Kind::Written:
            pending_.written(); // this row's commit took the earlier ones with it
            report_->rowWritten();
            break;
        case RowOutcome::Kind::Pending:
            pending_.add(source_);
            break;
        case RowOutcome::Kind::Refused:
            report_->rowRefused(rowText(), withoutSecrets(outcome.reason, columns_), outcome.sqlState);
            break;
        case RowOutcome::Kind::Lost:
            break; // ends the table: see copyRows
        }
    }

    void stopped(int row) {
        causes::record(
            QStringLiteral("%1: execução interrompida pelo sinal %2 depois da linha %3 de %4 "
                           "da origem, já confirmada; nenhuma linha seguinte foi enviada ao destino")
                .arg(target_.tableName(), stop::signalName())
                .arg(row)
                .arg(source_.recordCount()));
        if (report_)
            report_->tableFailed(QStringLiteral("Interrompida pelo sinal %1 depois da linha %2 de %3")
                                     .arg(stop::signalName())
                                     .arg(row)
                                     .arg(source_.recordCount()));
    }

    // With more rows per transaction, the table's last rows are committed here; a failed commit ends the
    // open transaction.
    std::optional<TableFailure> commitLastRows() {
        try {
            target_.commitRows();
        } catch (const std::exception& e) {
            return TableFailure{failureText(e), false, true};
        }
        pending_.written();
        return std::nullopt;
    }

    // A failure ends the table: the message, the row it stopped on (it reached nothing: it is found in the
    // refused rows), and the rows applied before it, which stay, as with a commit per row, if their
    // transaction is still open and the connection still takes them.
    void recover(const TableFailure& failure) {
        const QString message =
            QStringLiteral("Não foi possível transferir os dados para a tabela! Erro: ") + failure.text + ".";
        if (report_) {
            if (failure.rowInFlight) {
                try {
                    report_->rowRefused(rowText(), withoutSecrets(failure.text, columns_), {});
                } catch (const std::exception& e) {
                    causes::record(QStringLiteral("%1: a linha não pôde ser lida para o relatório: %2")
                                       .arg(source_.tableFile(), failureText(e)));
                }
            }
            report_->tableFailed(message);
        }
        Mensagem(message, 2);
        if (target_.isInserting())
            target_.cancel();
        if (failure.openTransactionLost) {
            pending_.lost(failure.text, source_, [this] { return rowText(true); });
            return;
        }
        try {
            target_.commitRows();
            pending_.written();
        } catch (const std::exception& lost) {
            causes::record(
                QStringLiteral("%1: as linhas aplicadas desde o último commit não foram gravadas: %2")
                    .arg(target_.tableName(), failureText(lost)));
            pending_.lost(failureText(lost), source_, [this] { return rowText(true); });
        }
    }

    void reportTargetCount() {
        if (!report_)
            return;
        try {
            report_->rowsInTarget(countTargetRows(target_.tableName()));
        } catch (const std::exception& e) {
            report_->rowsInTarget(-1);
            causes::record(QStringLiteral("%1: as linhas da tabela não puderam ser contadas: %2")
                               .arg(target_.tableName(), failureText(e)));
        }
    }

    report::RowText rowText(bool keyOnly = false) const {
        return sourceRowText(source_, columns_, plan_.key, keyOnly);
    }

    CopyHost& host_;
    const CopyPlan& plan_;
    SourceTable& source_;
    TargetTable& target_;
    report::RunReport* report_;
    std::vector<ResolvedColumn> columns_;
    const SourceField* suffixField_ = nullptr;
    bool rowInFlight_ =
        false; // between a row's append and its outcome: when anything throws, that row reached nothing
    PendingRows pending_;
};

} // namespace

FieldValue convertedValue(const SourceField& field, Conversion conversion) {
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

void copyTable(CopyHost& host, const CopyPlan& plan) {
    if (stop::requested()) {
        // Whatever loop called us: after an ending signal no table is emptied or written any more.
        causes::record(QStringLiteral("%1: não copiada, a execução foi interrompida pelo sinal %2")
                           .arg(plan.target.tableName(), stop::signalName()));
        if (report::RunReport* report = host.report())
            report->tableFailed(
                QStringLiteral("Não copiada: execução interrompida pelo sinal %1").arg(stop::signalName()));
        return;
    }
    TableCopy(host, plan).run();
}
