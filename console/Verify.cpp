#include "Verify.h"

#include "Blanks.h"
#include "Causes.h"
#include "Console.h"
#include "ConsoleHost.h"
#include "ConsoleMessages.h"
#include "Copiers.h"
#include "Csv.h"
#include "Failure.h"
#include "ReportFiles.h"
#include "RowText.h"
#include "RunReport.h"
#include "Settings.h"
#include "Termination.h"
#include "Win1252.h"
#include "fDM.h"
#include "fFunc.h"
#include "fTabelas.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

namespace console {

namespace {

constexpr int kShownPerTable = 20;

// One compared column: where the copy takes it from, how it converts it, what the target column is.
struct Column {
    SourceField* source;
    Conversion conversion;
    QString target;
    int place = -1;      // among the target table's declared columns
    bool secret = false; // an old system's password: compared, never shown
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

QString numberText(double d) {
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString dateTimeText(QDate d, int msecs) {
    QString t = d.toString(QStringLiteral("dd/MM/yyyy"));
    if (msecs != 0)
        t += QLatin1Char(' ') +
             QTime::fromMSecsSinceStartOfDay(msecs).toString(QStringLiteral("HH:mm:ss.zzz"));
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

// A target value's text (a key's, or a text column's); the empty text for any other value.
QString textOf(const FieldValue& v) {
    return v.kind() == FieldValue::Kind::Text ? v.asText() : QString();
}

// A value as the differences show it: a blob the copy took whole by its size and hash, other bytes as the
// text they hold.
Shown shown(const FieldValue& v, Conversion conversion) {
    switch (v.kind()) {
    case FieldValue::Kind::Null:
        return plain(QStringLiteral("Null"));
    case FieldValue::Kind::Text:
        return quoted(v.asText());
    case FieldValue::Kind::Bytes:
        return conversion == Conversion::Bytes ? plain(bytesText(v.asBytes()))
                                               : quoted(win1252::decode(v.asBytes()));
    case FieldValue::Kind::Double:
        return plain(numberText(v.asDouble()));
    case FieldValue::Kind::DateTime:
        return plain(dateTimeText(v.asDateTime().date(), v.asDateTime().time().msecsSinceStartOfDay()));
    }
    return {};
}

// Whether a column holds the value the copy writes: the same kind and value; numbers the same bits or the
// same number (NaN equals NaN), date-times to the millisecond.
bool sameValue(const FieldValue& written, const FieldValue& held) {
    if (written.kind() != held.kind())
        return false;
    switch (written.kind()) {
    case FieldValue::Kind::Null:
        return true;
    case FieldValue::Kind::Text:
        return written.asText() == held.asText();
    case FieldValue::Kind::Bytes:
        return written.asBytes() == held.asBytes();
    case FieldValue::Kind::Double: {
        const double s = written.asDouble();
        const double d = held.asDouble();
        return std::memcmp(&s, &d, sizeof s) == 0 || s == d || (std::isnan(s) && std::isnan(d));
    }
    case FieldValue::Kind::DateTime:
        return written.asDateTime().date() == held.asDateTime().date() &&
               written.asDateTime().time().msecsSinceStartOfDay() ==
                   held.asDateTime().time().msecsSinceStartOfDay();
    }
    return false;
}

// Compares the value the copy writes from the current source row, as the column stores it, with the target's;
// empty when equal, else the two values as the report shows them.
std::optional<std::pair<Shown, Shown>> compareValue(const TargetTable& table, const Column& c,
                                                    const FieldValue& t) {
    const FieldValue s = table.storedValue(c.place, convertedValue(*c.source, c.conversion));
    if (sameValue(s, t))
        return std::nullopt;
    return std::pair{shown(s, c.conversion), shown(t, c.conversion)};
}

// The same, with a secret column's values hidden.
std::optional<std::pair<Shown, Shown>> compare(const TargetTable& table, const Column& c,
                                               const FieldValue& t) {
    auto d = compareValue(table, c, t);
    if (d && c.secret)
        d = std::pair{plain(report::hiddenValue()), plain(report::hiddenValue())};
    return d;
}

// A key's place in the order both sides are read in: each key column's text as the target's bytes
// (Windows-1252 or UTF-8), compared as the database compares text (blanks added to the shorter), then the
// text itself. Both sides' keys go through the same text and the same encoding, so two keys are equal exactly
// when their texts are.
struct SortKey {
    QStringList text;
    std::vector<QByteArray> bytes;
};

int compareBytes(const QByteArray& a, const QByteArray& b) {
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

int compareKeys(const SortKey& a, const SortKey& b) {
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
        if (const int c = compareBytes(a.bytes[i], b.bytes[i]))
            return c;
    for (qsizetype i = 0; i < a.text.size(); ++i)
        if (const int c = a.text[i].compare(b.text[i]))
            return c < 0 ? -1 : 1;
    return 0;
}

// The merge found a side out of that order (the source's index or the database's collation sorts
// otherwise): the table is compared the other way.
struct OutOfOrder {};

class TableComparison {
public:
    TableComparison(const ListedTable& entry, const CopyPlan& plan, TargetReader& reader, Progress& progress)
        : plan_(plan), reader_(reader), progress_(progress), source_(plan.source), target_(plan.target) {
        name_ = entry.text;
        if (plan_.beforeCounting)
            plan_.beforeCounting(); // the billing period, as the copy applies it
        rows_ = source_.recordCount();
        if (rows_ < 0)
            throw Failure(QStringLiteral("%1: as linhas não puderam ser contadas").arg(source_.tableFile()));

        for (const PlanColumn& c : plan_.columns) {
            Column col{&source_.fieldByName(c.source), c.conversion, c.target};
            col.secret = report::isSecretField(c.source);
            col.place = target_.fieldIndex(c.target);
            if (col.place < 0)
                throw Failure(QStringLiteral("%1: Field '%2' not found").arg(target_.objectName(), c.target));
            col.target = target_.fieldName(col.place);
            columns_.push_back(col);
            places_.push_back(col.place);
        }
        // The key: the target table's key columns among the compared ones; none: rows are paired in order.
        for (const QString& k : target_.indexFieldNames().split(QLatin1Char(';'), Qt::SkipEmptyParts))
            for (std::size_t i = 0; i < columns_.size(); ++i)
                if (columns_[i].target.compare(k, Qt::CaseInsensitive) == 0)
                    keyColumns_.push_back(int(i));

        // Rows are paired by their key; they are shown by it too, unless it holds a secret: then by the
        // fields the copy's report names such a row by.
        shownColumns_ = keyColumns_;
        if (std::any_of(keyColumns_.begin(), keyColumns_.end(),
                        [&](int k) { return columns_[std::size_t(k)].secret; })) {
            shownColumns_.clear();
            for (const QString& f : plan_.key)
                for (std::size_t i = 0; i < columns_.size(); ++i)
                    if (columns_[i].source->fieldName().compare(f, Qt::CaseInsensitive) == 0 &&
                        !columns_[i].secret)
                        shownColumns_.push_back(int(i));
        }
    }

    // Both sides in key order, compared as a merge: nothing is kept but the differences. A table without a
    // key, or whose sides turn out not to be in one order, is compared by holding the target's rows.
    TableResult run() {
        if (!keyColumns_.empty()) {
            try {
                return merge();
            } catch (const OutOfOrder&) {
            }
        }
        return byHash();
    }

private:
    // The key text rows are paired by (secret values included: it is never shown).
    template <typename ValueText> QString keyOf(ValueText&& valueText, int ordinal) const {
        if (keyColumns_.empty())
            return QStringLiteral("linha %1").arg(ordinal);
        QStringList parts;
        for (int k : keyColumns_)
            parts << columns_[std::size_t(k)].target + QLatin1Char('=') + valueText(k);
        return parts.join(QStringLiteral(", "));
    }
    // The row as shown: "COLUMN=value, ..." (the reports' row text), its control characters escaped; by its
    // place when no column can name it.
    template <typename ValueText> QString shownKeyOf(ValueText&& valueText, int ordinal) const {
        if (shownColumns_.empty())
            return QStringLiteral("linha %1").arg(ordinal);
        QStringList parts;
        for (int k : shownColumns_) {
            const Column& c = columns_[std::size_t(k)];
            parts << report::fieldText(c.target, escaped(valueText(k)), c.secret);
        }
        return parts.join(QStringLiteral(", "));
    }
    template <typename ValueText> SortKey sortKeyOf(ValueText&& valueText) const {
        SortKey key;
        for (int k : keyColumns_) {
            const QString t = valueText(k);
            key.bytes.push_back(target_.collationBytes(columns_[std::size_t(k)].place, t));
            key.text << t;
        }
        return key;
    }

    // The text of a key column of the current source row, as the target holds it, and of a target row;
    // without trailing blanks, which the database does not count when it compares.
    QString sourceText(int k) const {
        const Column& c = columns_[std::size_t(k)];
        return withoutTrailingBlanks(
            textOf(target_.storedValue(c.place, FieldValue::text(c.source->asString()))));
    }
    static QString targetKeyText(const std::vector<FieldValue>& row, int k) {
        return withoutTrailingBlanks(textOf(row[std::size_t(k)]));
    }

    TableResult newResult() const {
        TableResult r;
        r.name = name_;
        r.targetTable = plan_.target.tableName();
        return r;
    }

    void compareRow(TableResult& r, const QString& shown, const std::vector<FieldValue>& row) const {
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (const auto d = compare(target_, columns_[i], row[i])) {
                ++r.differentValues;
                r.differences.push_back(
                    {shown, QStringLiteral("diferente"), columns_[i].target, d->first, d->second});
            }
    }

    TableResult merge() {
        TableResult r = newResult();
        progress_.setTotal(rows_);
        // Differences come out as a comparison by key lists them: repeated target keys first, then the source
        // rows' in the source's order, then the target's rows without a source row, by key text.
        std::vector<Difference> repeatedInTarget;
        std::vector<std::pair<QString, QString>> extras; // key text, key as shown

        // The source side: the current row's key and whether a row of that key has met its target row.
        const auto sourceValue = [&](int k) { return sourceText(k); };
        std::optional<SortKey> sourceKey;
        int sourceOrdinal = 0;
        bool sourcePaired = false;
        const auto loadSource = [&] {
            if (source_.eof()) {
                sourceKey.reset();
                return;
            }
            ++sourceOrdinal;
            SortKey key = sortKeyOf(sourceValue);
            if (sourceKey) {
                const int c = compareKeys(*sourceKey, key);
                if (c > 0)
                    throw OutOfOrder{};
                if (c < 0)
                    sourcePaired = false;
            }
            sourceKey = std::move(key);
        };
        const auto nextSource = [&] {
            source_.next();
            if (source_.eof())
                sourceKey.reset();
            else
                loadSource();
        };
        // A source row no target row pairs with: missing, or repeated when a row of its key was paired.
        const auto sourceAlone = [&] {
            progress_.step();
            ++r.sourceRows;
            const QString shown = shownKeyOf(sourceValue, sourceOrdinal);
            if (sourcePaired) {
                ++r.duplicates;
                r.differences.push_back({shown, QStringLiteral("repetida na origem"), {}, {}, {}});
            } else {
                ++r.missing;
                r.differences.push_back({shown, QStringLiteral("faltando"), {}, {}, {}});
            }
            nextSource();
        };
        source_.first();
        loadSource();

        std::optional<SortKey> targetKey;
        std::vector<int> orderBy;
        for (int k : keyColumns_)
            orderBy.push_back(columns_[std::size_t(k)].place);
        reader_.readRows(target_, places_, orderBy, [&](const std::vector<FieldValue>& row) {
            ++r.targetRows;
            const auto targetValue = [&](int k) { return targetKeyText(row, k); };
            SortKey key = sortKeyOf(targetValue);
            if (targetKey) {
                const int c = compareKeys(*targetKey, key);
                if (c > 0)
                    throw OutOfOrder{};
                if (c == 0) {
                    // The same key again: the first row of a key is the one compared.
                    ++r.extra;
                    repeatedInTarget.push_back(
                        {shownKeyOf(targetValue, r.targetRows), QStringLiteral("sobrando"), {}, {}, {}});
                    return;
                }
            }
            while (sourceKey && compareKeys(*sourceKey, key) < 0)
                sourceAlone();
            if (sourceKey && compareKeys(*sourceKey, key) == 0) {
                progress_.step();
                ++r.sourceRows;
                for (std::size_t i = 0; i < columns_.size(); ++i)
                    if (const auto d = compare(target_, columns_[i], row[i])) {
                        ++r.differentValues;
                        r.differences.push_back({shownKeyOf(sourceValue, sourceOrdinal),
                                                 QStringLiteral("diferente"), columns_[i].target, d->first,
                                                 d->second});
                    }
                sourcePaired = true;
                nextSource();
            } else {
                extras.emplace_back(keyOf(targetValue, r.targetRows), shownKeyOf(targetValue, r.targetRows));
            }
            targetKey = std::move(key);
        });
        while (sourceKey)
            sourceAlone();

        std::sort(extras.begin(), extras.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Difference> all = std::move(repeatedInTarget);
        all.reserve(all.size() + r.differences.size() + extras.size());
        all.insert(all.end(), std::make_move_iterator(r.differences.begin()),
                   std::make_move_iterator(r.differences.end()));
        for (auto& [key, shown] : extras) {
            ++r.extra;
            all.push_back({std::move(shown), QStringLiteral("sobrando"), {}, {}, {}});
        }
        r.differences = std::move(all);
        return r;
    }

    // The target's rows held by key, then the source's looked up in them.
    TableResult byHash() {
        TableResult r = newResult();
        progress_.setTotal(rows_);
        QHash<QString, std::vector<FieldValue>> targetRows;
        QHash<QString, QString> targetShown; // the key as shown, by the key
        int ordinal = 0;
        reader_.readRows(target_, places_, {}, [&](const std::vector<FieldValue>& row) {
            ++r.targetRows;
            const auto text = [&](int k) { return targetKeyText(row, k); };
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
        source_.first();
        while (!source_.eof()) {
            progress_.step();
            ++r.sourceRows;
            const auto text = [&](int k) { return sourceText(k); };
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
                compareRow(r, shown, it.value());
                targetRows.erase(it);
                seen.insert(key);
            }
            source_.next();
        }
        QStringList extras = targetRows.keys();
        extras.sort();
        for (const QString& key : extras) {
            ++r.extra;
            r.differences.push_back({targetShown.value(key), QStringLiteral("sobrando"), {}, {}, {}});
        }
        return r;
    }

    CopyPlan plan_;
    TargetReader& reader_;
    Progress& progress_;
    SourceTable& source_;
    const TargetTable& target_;
    QString name_;
    int rows_ = 0;
    std::vector<Column> columns_;
    std::vector<int> places_; // the compared columns' places in the target table
    std::vector<int> keyColumns_;
    std::vector<int> shownColumns_;
};

TableResult compareTable(const ListedTable& entry, CopyPlan plan, TargetReader& reader, Progress& progress) {
    return TableComparison(entry, plan, reader, progress).run();
}

QString differenceLine(const TableResult& t, const Difference& d) {
    QString line = QStringLiteral("  %1 [%2] %3").arg(t.targetTable, d.key, d.what);
    if (!d.column.isEmpty())
        line += QStringLiteral(" %1: origem %2, destino %3")
                    .arg(d.column, d.source.withQuotes(), d.target.withQuotes());
    return line;
}

QString summaryLine(const TableResult& t) {
    return QStringLiteral(
               "%1 (%2): %3 na origem, %4 no destino, %5 faltando, %6 sobrando, %7 valores diferentes%8 - %9")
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
    const auto writeDifferences = [&results](const QString& path) {
        report::CsvFile csv;
        if (!csv.create(path,
                        {QStringLiteral("Tabela"), QStringLiteral("Chave"), QStringLiteral("Situação"),
                         QStringLiteral("Coluna"), QStringLiteral("Origem"), QStringLiteral("Destino")}))
            return false;
        for (const TableResult& t : results)
            for (const Difference& d : t.differences)
                if (!csv.write({t.targetTable, d.key, d.what, d.column, d.source.text, d.target.text}))
                    return false;
        return csv.close();
    };
    if (!write(QDir(made).filePath(QStringLiteral("summary.txt")), summary) ||
        !writeDifferences(QDir(made).filePath(QStringLiteral("differences.csv")))) {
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
    const ConsoleMessages messages([&](const QString& text) {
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
        causes::setLinePrinter({});
        return Failed;
    }

    ConsoleHost host(o, progress);
    std::vector<TableResult> results;
    try {
        TargetReader reader;
        const auto& tables = listedTables();
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (!o.tables[i])
                continue;
            progress.beginTable(tables[i].text);
            try {
                results.push_back(compareTable(tables[i], tables[i].plan(host), reader, progress));
                progress.endTable();
            } catch (...) {
                progress.endTable(QStringLiteral("falhou"));
                throw;
            }
        }
        reader.finish();
    } catch (const std::exception& e) {
        Mensagem(QStringLiteral("Não foi possível comparar as tabelas! Erro: ") + failureText(e) +
                     QStringLiteral("."),
                 2);
        failed = true;
    }
    closeDatabases();
    causes::setLinePrinter({});

    QStringList header{QStringLiteral("mudabase verify"),
                       QStringLiteral("Origem: %1")
                           .arg(settings::aliasPath(QStringLiteral("AliasPexa")).value_or(QString())),
                       QStringLiteral("Destino: %1").arg(o.target)};
    if (o.copiesBilling())
        header << QStringLiteral("Período da cobrança: %1 a %2")
                      .arg(o.from->toString(QStringLiteral("dd/MM/yyyy")),
                           o.to->toString(QStringLiteral("dd/MM/yyyy")));
    bool differs = false;
    QString out;
    for (const TableResult& t : results) {
        out += summaryLine(t) + QLatin1Char('\n');
        int shown = 0;
        for (const Difference& d : t.differences) {
            if (shown++ == kShownPerTable) {
                out += QStringLiteral("  ... e mais %1 (todas no relatório)\n")
                           .arg(t.differences.size() - kShownPerTable);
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
