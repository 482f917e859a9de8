#include "Verify.h"

#include "Blanks.h"
#include "Causes.h"
#include "Console.h"
#include "ConsoleHost.h"
#include "Copiers.h"
#include "Failure.h"
#include "RunReport.h"
#include "Secrets.h"
#include "Settings.h"
#include "TargetColumns.h"
#include "Termination.h"
#include "fDM.h"
#include "fDMPrivate.h"
#include "fFunc.h"
#include "fTabelas.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <cstring>

namespace console {

namespace {

constexpr int kShownPerTable = 20;

// One compared column: where the copy takes it from, how it converts it, what the target column is.
struct Column {
    SourceField* source;
    Conversao conversion;
    QString target;
    int size = 0;         // declared characters of a text column
    bool fixed = false;   // CHAR: the target pads with blanks
    bool utf8 = false;    // the target column's text is UTF-8 (else Windows-1252 or NONE)
    bool secret = false;  // an old system's password: compared, never shown
};

// A value as verify shows it: text values in quotes on the terminal and in summary.txt, bare in the CSV.
struct Shown {
    QString text;
    bool quoted = false;
    QString withQuotes() const { return quoted ? QLatin1Char('"') + text + QLatin1Char('"') : text; }
};

struct Difference {
    QString key;    // the row as shown: never by a secret value
    QString what;   // "faltando", "sobrando", "diferente", "repetida na origem"
    QString column; // for "diferente"
    Shown source;
    Shown target;
};

struct TableResult {
    QString name;
    QString targetTable;
    int sourceRows = 0;
    int targetRows = 0;
    int missing = 0;
    int extra = 0;
    int differentValues = 0;
    int duplicates = 0;
    std::vector<Difference> differences;
    bool ok() const { return differences.empty(); }
};

QString bytesText(const QByteArray& b) {
    return QStringLiteral("%1 bytes, sha1 %2")
        .arg(b.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex()));
}

QString numberText(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

QString dateTimeText(QDate d, int msecs) {
    QString t = d.toString(QStringLiteral("dd/MM/yyyy"));
    if (msecs != 0)
        t += QLatin1Char(' ') + QTime::fromMSecsSinceStartOfDay(msecs).toString(QStringLiteral("HH:mm:ss.zzz"));
    return t;
}

// Control characters of a value (a terminal's escape sequences, line breaks) as \xHH, so that what is shown
// is what the value holds and the terminal is left alone.
QString escaped(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            out += QStringLiteral("\\x") +
                   QString::number(unsigned(u), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

Shown quoted(const QString& s) {
    return {escaped(s), true};
}
Shown plain(const QString& s) {
    return {s, false};
}

// The target's text of a value, for keys and comparison.
QString targetText(const fb::Value& v, const Column& c) {
    QString t = c.utf8 ? QString::fromUtf8(v.bytes) : fb::fromWin1252(v.bytes);
    return c.fixed ? withoutTrailingBlanks(t) : t;
}

// Compares the value the copy writes from the current source row with the target's; empty when equal,
// else the two values as the report shows them.
std::optional<std::pair<Shown, Shown>> compareValue(const Column& c, const fb::Value& t) {
    const auto shownTarget = [&]() -> Shown {
        switch (t.type) {
        case fb::Value::Type::Null:
            return plain(QStringLiteral("Null"));
        case fb::Value::Type::Bytes:
            return c.conversion == Conversao::Bytes ? plain(bytesText(t.bytes)) : quoted(targetText(t, c));
        case fb::Value::Type::Double:
            return plain(numberText(t.number));
        case fb::Value::Type::Timestamp:
            return plain(dateTimeText(t.date, t.msecsOfDay));
        }
        return {};
    };
    switch (c.conversion) {
    case Conversao::Texto: {
        QString s = c.source->asString().left(c.size);
        if (c.fixed)
            s = withoutTrailingBlanks(s);
        if (t.type == fb::Value::Type::Bytes && targetText(t, c) == s)
            return std::nullopt;
        return std::pair{quoted(s), shownTarget()};
    }
    case Conversao::Numero: {
        const double s = c.source->asFloat();
        if (t.type == fb::Value::Type::Double &&
            (std::memcmp(&s, &t.number, sizeof s) == 0 || (s == t.number) || (std::isnan(s) && std::isnan(t.number))))
            return std::nullopt;
        return std::pair{plain(numberText(s)), shownTarget()};
    }
    case Conversao::Bytes: {
        const QByteArray s = c.source->asBytes();
        if (t.type == fb::Value::Type::Bytes && t.bytes == s)
            return std::nullopt;
        return std::pair{plain(bytesText(s)), shownTarget()};
    }
    case Conversao::DataOuNulo: {
        if (c.source->isNull()) {
            if (t.type == fb::Value::Type::Null)
                return std::nullopt;
            return std::pair{plain(QStringLiteral("Null")), shownTarget()};
        }
        const QDateTime s = c.source->asDateTime();
        if (t.type == fb::Value::Type::Timestamp && t.date == s.date() &&
            t.msecsOfDay == s.time().msecsSinceStartOfDay())
            return std::nullopt;
        return std::pair{plain(dateTimeText(s.date(), s.time().msecsSinceStartOfDay())), shownTarget()};
    }
    }
    return std::nullopt;
}

// The same, with a secret column's values hidden.
std::optional<std::pair<Shown, Shown>> compare(const Column& c, const fb::Value& t) {
    auto d = compareValue(c, t);
    if (d && c.secret)
        d = std::pair{plain(report::hiddenValue()), plain(report::hiddenValue())};
    return d;
}

TableResult compareTable(const TabelaTransferencia& entry, PlanoCopia plan, fb::Transaction& tra, Progress& progress) {
    TableResult r;
    r.name = entry.texto;
    r.targetTable = plan.destino.tableName();
    SourceTable& source = plan.origem;
    TargetTablePrivate& target = *plan.destino.d();

    if (plan.antesDeContar)
        plan.antesDeContar(); // the billing period, as the copy applies it
    const int rows = source.recordCount();
    if (rows < 0)
        throw Failure(QStringLiteral("%1: as linhas não puderam ser contadas").arg(source.tableFile()));
    progress.setTotal(rows);

    std::vector<Column> columns;
    for (const Coluna& c : plan.colunas) {
        Column col{&source.fieldByName(c.origem), c.conversao, c.destino};
        col.secret = report::isSecretField(c.origem);
        for (std::size_t i = 0; i < target.declared.size(); ++i)
            if (c.destino.compare(QLatin1String(target.declared[i].name), Qt::CaseInsensitive) == 0) {
                col.size = target.declared[i].size;
                col.fixed = target.dbColumns[i].isFixedText();
                col.utf8 = target.dbColumns[i].charsetId == 4 || target.dbColumns[i].charsetId == 3;
                col.target = QLatin1String(target.declared[i].name);
            }
        columns.push_back(col);
    }
    // The key: the target table's key columns among the compared ones; none: rows are paired in order.
    std::vector<int> keyColumns;
    for (const QString& k : target.indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].target.compare(k, Qt::CaseInsensitive) == 0)
                keyColumns.push_back(int(i));

    // Rows are paired by their key; they are shown by it too, unless it holds a secret: then by the fields
    // the copy's report names such a row by.
    std::vector<int> shownColumns = keyColumns;
    if (std::any_of(keyColumns.begin(), keyColumns.end(),
                    [&](int k) { return columns[std::size_t(k)].secret; })) {
        shownColumns.clear();
        for (const QString& f : plan.chave)
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (columns[i].source->fieldName().compare(f, Qt::CaseInsensitive) == 0 && !columns[i].secret)
                    shownColumns.push_back(int(i));
    }
    const auto keyOf = [&](auto&& valueText, int ordinal) {
        if (keyColumns.empty())
            return QStringLiteral("linha %1").arg(ordinal);
        QStringList parts;
        for (int k : keyColumns)
            parts << columns[std::size_t(k)].target + QLatin1Char('=') + valueText(k);
        return parts.join(QStringLiteral(", "));
    };
    const auto shownKeyOf = [&](auto&& valueText, int ordinal) {
        if (shownColumns.empty())
            return QStringLiteral("linha %1").arg(ordinal);
        QStringList parts;
        for (int k : shownColumns)
            parts << columns[std::size_t(k)].target + QLatin1Char('=') + escaped(valueText(k));
        return parts.join(QStringLiteral(", "));
    };

    QStringList names;
    for (const Column& c : columns)
        names << c.target;
    QHash<QString, std::vector<fb::Value>> targetRows;
    QHash<QString, QString> targetShown; // the key as shown, by the key
    int ordinal = 0;
    DM->d()->att().select(tra, QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), r.targetTable),
                          [&](const std::vector<fb::Value>& row) {
                              ++r.targetRows;
                              const auto text = [&](int k) {
                                  return withoutTrailingBlanks(
                                      targetText(row[std::size_t(k)], columns[std::size_t(k)]));
                              };
                              const QString key = keyOf(text, ++ordinal);
                              const QString shown = shownKeyOf(text, ordinal);
                              if (targetRows.contains(key)) {
                                  ++r.extra;
                                  r.differences.push_back({shown, QStringLiteral("sobrando"), {}, {}, {}});
                                  return;
                              }
                              targetRows.insert(key, row);
                              targetShown.insert(key, shown);
                          });

    QSet<QString> seen;
    ordinal = 0;
    source.first();
    while (!source.eof()) {
        progress.step();
        ++r.sourceRows;
        const auto text = [&](int k) {
            const Column& c = columns[std::size_t(k)];
            QString s = c.source->asString().left(c.size);
            return withoutTrailingBlanks(s);
        };
        const QString key = keyOf(text, ++ordinal);
        const QString shown = shownKeyOf(text, ordinal);
        const auto it = targetRows.find(key);
        if (it == targetRows.end()) {
            if (seen.contains(key)) {
                ++r.duplicates;
                r.differences.push_back({shown, QStringLiteral("repetida na origem"), {}, {}, {}});
            } else {
                ++r.missing;
                r.differences.push_back({shown, QStringLiteral("faltando"), {}, {}, {}});
            }
        } else {
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (const auto d = compare(columns[i], it.value()[i])) {
                    ++r.differentValues;
                    r.differences.push_back(
                        {shown, QStringLiteral("diferente"), columns[i].target, d->first, d->second});
                }
            targetRows.erase(it);
            seen.insert(key);
        }
        source.next();
    }
    QStringList extras = targetRows.keys();
    extras.sort();
    for (const QString& key : extras) {
        ++r.extra;
        r.differences.push_back({targetShown.value(key), QStringLiteral("sobrando"), {}, {}, {}});
    }
    return r;
}

QString differenceLine(const TableResult& t, const Difference& d) {
    QString line = QStringLiteral("  %1 [%2] %3").arg(t.targetTable, d.key, d.what);
    if (!d.column.isEmpty())
        line += QStringLiteral(" %1: origem %2, destino %3")
                    .arg(d.column, d.source.withQuotes(), d.target.withQuotes());
    return line;
}

QString summaryLine(const TableResult& t) {
    return QStringLiteral("%1 (%2): %3 na origem, %4 no destino, %5 faltando, %6 sobrando, %7 valores diferentes%8 - %9")
        .arg(t.name, t.targetTable)
        .arg(t.sourceRows)
        .arg(t.targetRows)
        .arg(t.missing)
        .arg(t.extra)
        .arg(t.differentValues)
        .arg(t.duplicates ? QStringLiteral(", %1 repetidas na origem").arg(t.duplicates) : QString())
        .arg(t.ok() ? QStringLiteral("confere") : QStringLiteral("DIFERE"));
}

// Every difference into <folder>/<start time>-verify/ (-verify-2, -verify-3 ... when a verify of the same
// second has the name): summary.txt and differences.csv. Sets folder to the folder written (empty when the
// report is turned off); false when the report could not be written whole.
bool writeReport(const QString& base, const QDateTime& startedAt, const QStringList& header,
                 const std::vector<TableResult>& results, QString& folder) {
    folder.clear();
    if (base.isEmpty())
        return true;
    const QString stamp = startedAt.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss"));
    const QString made = report::makeRunFolder(base, stamp, QStringLiteral("-verify"));
    if (made.isEmpty()) {
        printTo(stderr, QStringLiteral(
                            "mudabase: o relatório não pôde ser gravado: a pasta não pôde ser criada em %1\n")
                            .arg(QDir::toNativeSeparators(base)));
        return false;
    }
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // Owner-only like the run report's files: they hold client data.
        if (!report::createOwnerFile(f) || f.write(bytes) != bytes.size() || !f.flush())
            return false;
        f.close();
        return f.error() == QFileDevice::NoError;
    };
    QByteArray summary = header.join(QLatin1Char('\n')).toUtf8() + '\n';
    for (const TableResult& t : results)
        summary += summaryLine(t).toUtf8() + '\n';
    QByteArray csv =
        report::csvHead({QStringLiteral("Tabela"), QStringLiteral("Chave"), QStringLiteral("Situação"),
                         QStringLiteral("Coluna"), QStringLiteral("Origem"), QStringLiteral("Destino")});
    for (const TableResult& t : results)
        for (const Difference& d : t.differences)
            csv += report::csvRecord({t.targetTable, d.key, d.what, d.column, d.source.text, d.target.text});
    if (!write(QDir(made).filePath(QStringLiteral("summary.txt")), summary) ||
        !write(QDir(made).filePath(QStringLiteral("differences.csv")), csv)) {
        printTo(stderr, QStringLiteral("mudabase: o relatório não pôde ser gravado em %1 (disco cheio ou sem "
                                       "permissão?)\n")
                            .arg(QDir::toNativeSeparators(made)));
        return false;
    }
    folder = made;
    return true;
}

} // namespace

int runVerify(const Options& o) {
    const QDateTime startedAt = QDateTime::currentDateTime();
    Progress progress(progressMode(o));
    bool failed = false;
    setMessageWriter([&](const QString& text, int) {
        progress.message(text);
        failed = true;
    });
    causes::setLinePrinter([&](const QString& text) { progress.message(text); });
    AbrirTabelasParadox();
    setRunKind(RunKind::Verify);
    if (!termination::requested())
        AbrirBaseFirebird(o.target);
    if (termination::requested()) {
        closeDatabases();
        setMessageWriter({});
        causes::setLinePrinter({});
        return Failed;
    }

    ConsoleHost host(o, progress);
    std::vector<TableResult> results;
    try {
        fb::Transaction tra = DM->d()->att().startReadOnlyTransaction();
        const auto& tables = tabelasTransferencia();
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (!o.tables[i])
                continue;
            progress.beginTable(tables[i].texto);
            try {
                results.push_back(compareTable(tables[i], planoCopia(i, host), tra, progress));
                progress.endTable();
            } catch (...) {
                progress.endTable(QStringLiteral("falhou"));
                throw;
            }
        }
        tra.commit();
    } catch (const std::exception& e) {
        Mensagem(QStringLiteral("Não foi possível comparar as tabelas! Erro: ") + failureText(e) + QStringLiteral("."), 2);
        failed = true;
    }
    closeDatabases();
    setMessageWriter({});
    causes::setLinePrinter({});

    QStringList header{QStringLiteral("mudabase verify"),
                       QStringLiteral("Origem: %1").arg(settings::aliasPath(QStringLiteral("AliasPexa")).value_or(QString())),
                       QStringLiteral("Destino: %1").arg(o.target)};
    if (o.copiesBilling())
        header << QStringLiteral("Período da cobrança: %1 a %2")
                      .arg(o.from->toString(QStringLiteral("dd/MM/yyyy")), o.to->toString(QStringLiteral("dd/MM/yyyy")));
    bool differs = false;
    QString out;
    for (const TableResult& t : results) {
        out += summaryLine(t) + QLatin1Char('\n');
        int shown = 0;
        for (const Difference& d : t.differences) {
            if (shown++ == kShownPerTable) {
                out += QStringLiteral("  ... e mais %1 (todas no relatório)\n").arg(t.differences.size() - kShownPerTable);
                break;
            }
            out += differenceLine(t, d) + QLatin1Char('\n');
        }
        differs = differs || !t.ok();
    }
    printTo(stdout, out);
    QString folder;
    const bool written = writeReport(o.report ? *o.report : report::RunReport::folderFromSettings(),
                                     startedAt, header, results, folder);
    if (!folder.isEmpty())
        printTo(stderr, QStringLiteral("Relatório: %1\n").arg(QDir::toNativeSeparators(folder)));
    if (failed || !written)
        return Failed;
    return differs ? Incomplete : Ok;
}

} // namespace console
