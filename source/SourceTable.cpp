/*
 * Binds declared fields to a Paradox table file and walks its rows. SourceTable forwards each call
 * to SourceTablePrivate. At open, the private side resolves the file through an alias folder and
 * checks every data field against the file's columns. It then chooses the row order from a
 * matching key or secondary index, and splits the rows into visible and hidden by the filter.
 * SourceFieldImpl reads the current row in one of three ways: from the cached record, through the
 * calculation hook run lazily, or by finding this row's key among another table's visible rows.
 * generation_ changes whenever the row set changes, so those key maps rebuild.
 */
#include "SourceTablePrivate.h"

#include "CodePageTables.h"

#include "Failure.h"
#include "FieldValue.h"
#include "Settings.h"
#include "ShortDate.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace {

// Settings alias whose folder holds the table files; it is also named in the failures when it is
// missing.
const QString kAlias = QStringLiteral("AliasPexa");

// Name of a declared kind, used only in the message for an incompatible column type.
QString kindName(SourceFieldKind k) {
    switch (k) {
    case SourceFieldKind::Text:
        return QStringLiteral("String");
    case SourceFieldKind::Float:
        return QStringLiteral("Float");
    case SourceFieldKind::Date:
        return QStringLiteral("Date");
    case SourceFieldKind::Blob:
        return QStringLiteral("Blob");
    }
    return {};
}

// Name of a Paradox field type letter for the same message; any letter not listed gives "?".
QString typeName(char t) {
    switch (t) {
    case 'A':
        return QStringLiteral("String");
    case 'N':
        return QStringLiteral("Float");
    case '$':
        return QStringLiteral("Currency");
    case 'D':
        return QStringLiteral("Date");
    case 'S':
        return QStringLiteral("SmallInt");
    case 'I':
        return QStringLiteral("Integer");
    case '+':
        return QStringLiteral("AutoInc");
    case '#':
        return QStringLiteral("BCD");
    case 'L':
        return QStringLiteral("Boolean");
    case 'T':
        return QStringLiteral("Time");
    case '@':
        return QStringLiteral("DateTime");
    case 'Y':
        return QStringLiteral("Bytes");
    case 'M':
        return QStringLiteral("Memo");
    case 'F':
        return QStringLiteral("FmtMemo");
    case 'G':
        return QStringLiteral("Graphic");
    case 'O':
        return QStringLiteral("ParadoxOle");
    case 'B':
        return QStringLiteral("Blob");
    }
    return QStringLiteral("?");
}

// Which file types a declared field can read: the same base types the old dataset layer accepted
// (a float field also reads money, a blob field any blob).
bool serves(SourceFieldKind k, char t) {
    switch (k) {
    case SourceFieldKind::Text:
        return t == 'A';
    case SourceFieldKind::Float:
        return t == 'N' || t == '$';
    case SourceFieldKind::Date:
        return t == 'D';
    case SourceFieldKind::Blob:
        return t == 'B' || t == 'M' || t == 'F' || t == 'G' || t == 'O';
    }
    return false;
}

// The date-time of a date (Paradox dates have no time).
QDateTime dateTimeOf(QDate d) {
    // A blank date maps to zeroDateTime rather than to an invalid QDateTime.
    return d.isValid() ? makeDateTime(d) : zeroDateTime();
}

} // namespace

// ---- fields -----------------------------------------------------------------------------------------------

class SourceFieldImpl final : public SourceField {
public:
    // Data reads column_ of this table, Calculated reads calc_ as set by the hook, and Lookup
    // reads resultField_ of another table's row found through keyField_.
    enum class Role { Data, Calculated, Lookup };

    // t_ is the owning table's inside; the field itself is owned by that table's fields_.
    SourceFieldImpl(SourceTablePrivate* t, QString name, SourceFieldKind kind, Role role)
        : t_(t), name_(std::move(name)), kind_(kind), role_(role) {}

    QString fieldName() const override { return name_; }

    // Blank gives an empty string. Floats use 15 significant digits, so a stored
    // 0.30000000000000004 reads "0.3". Blobs are decoded with the code page of the table that
    // holds the record, which for a lookup is the other table.
    QString asString() const override {
        const Value v = value();
        if (v.blank)
            return {};
        switch (kind_) {
        case SourceFieldKind::Text:
            return v.record->text(v.column);
        case SourceFieldKind::Float:
            return QString::number(number(v), 'g', 15);
        case SourceFieldKind::Date:
            return ShortDateFormat::system().format(v.record->date(v.column));
        case SourceFieldKind::Blob:
            return v.table->decode(v.record->blob(v.column));
        }
        return {};
    }

    // Blank reads as 0. A date gives its day count from 1899-12-30, so 1900-01-01 reads 2. Text is
    // trimmed and parsed, and throws when it is not a number. A blob always throws.
    double asFloat() const override {
        const Value v = value();
        if (v.blank)
            return 0;
        switch (kind_) {
        case SourceFieldKind::Float:
            return number(v);
        case SourceFieldKind::Date:
            return double(QDate(1899, 12, 30).daysTo(v.record->date(v.column)));
        case SourceFieldKind::Text: {
            const QString s = v.record->text(v.column);
            bool ok = false;
            const double d = s.trimmed().toDouble(&ok);
            if (!ok)
                throw Failure(QStringLiteral("'%1' não é um valor numérico válido").arg(s));
            return d;
        }
        case SourceFieldKind::Blob:
            break;
        }
        throw Failure(QStringLiteral("O campo '%1' não pode ser lido como número").arg(name_));
    }

    // A float counts days after zeroDateTime, in milliseconds: 1.5 gives 129600000 ms, one day and
    // twelve hours later. Text must parse in the system short date format or the call throws.
    QDateTime asDateTime() const override {
        const Value v = value();
        if (v.blank)
            return zeroDateTime();
        switch (kind_) {
        case SourceFieldKind::Date:
            return dateTimeOf(v.record->date(v.column));
        case SourceFieldKind::Float:
            return zeroDateTime().addMSecs(qint64(number(v) * 86400000.0));
        case SourceFieldKind::Text: {
            const QString s = v.record->text(v.column);
            const auto d = ShortDateFormat::system().parse(s);
            if (!d)
                throw Failure(QStringLiteral("'%1' não é uma data válida").arg(s));
            return makeDateTime(*d);
        }
        case SourceFieldKind::Blob:
            break;
        }
        throw Failure(QStringLiteral("O campo '%1' não pode ser lido como data").arg(name_));
    }

    bool isNull() const override { return value().blank; }

    // Blobs and text give their stored bytes undecoded. Other kinds give the column's raw bytes,
    // except calculated fields, which have no record and throw.
    QByteArray asBytes() const override {
        const Value v = value();
        if (v.blank)
            return {};
        switch (kind_) {
        case SourceFieldKind::Blob:
            return v.record->blob(v.column);
        case SourceFieldKind::Text:
            return v.record->rawText(v.column);
        default:
            break;
        }
        if (role_ == Role::Calculated)
            throw Failure(QStringLiteral("O campo '%1' não pode ser lido como bytes").arg(name_));
        return v.record->bytes(v.column);
    }

    // Only data text fields of a table whose code page is single-byte get the table built at open;
    // all others get nullptr.
    const std::array<QChar, 256>* byteCharacters() const override {
        if (role_ != Role::Data || kind_ != SourceFieldKind::Text || !t_->byteCharacters_)
            return nullptr;
        return &*t_->byteCharacters_;
    }

    // A value: a record of some table and a column in it, or a calculated number.
    struct Value {
        // blank starts true, so every early return in value() reads as a null field.
        bool blank = true;
        const paradox::Table* table = nullptr;
        const paradox::Record* record = nullptr;
        // Column in record's own table: column_ for data fields, the result column for lookups.
        int column = -1;
        bool calculated = false;
        double calc = 0;
    };

    // Builds the current value by role. Calculated fields first run the pending hook, which fills
    // calc_ through setCalculatedValue; a hook that sets nothing leaves the field null. Data
    // fields read the current row through the record cache. Lookups search the other table's
    // visible rows for this row's key. A closed table, an unknown column, a null key or no match
    // each give a blank value.
    Value value() const {
        Value v;
        if (role_ == Role::Calculated) {
            t_->calculate();
            v.blank = !calcSet_;
            v.calculated = true;
            v.calc = calc_;
            return v;
        }
        const paradox::Table* table = t_->table();
        // During visitRows this is the visited row, possibly a hidden one, not the table's
        // position.
        const int row = t_->currentRow();
        if (!table || row < 0)
            return v;
        if (role_ == Role::Data) {
            v.table = table;
            v.record = &t_->record(row);
            v.column = column_;
            v.blank = v.record->isBlank(column_);
            return v;
        }
        // Lookup: this row's key, found in the other table.
        if (!keyField_ || keyField_->isNull())
            return v;
        SourceTablePrivate* other = lookupTable_->d();
        const paradox::Table* ot = other->table();
        if (!ot)
            return v;
        // Lookup names are resolved on each read against the other file, so a wrong name reads as
        // blank instead of failing at open.
        const int keyColumn = ot->fieldIndex(lookupKeyField_);
        const int resultColumn = ot->fieldIndex(resultField_);
        if (keyColumn < 0 || resultColumn < 0)
            return v;
        // The key is matched as text against the map findRow builds for that column.
        const int found = other->findRow(keyColumn, keyField_->asString());
        if (found < 0)
            return v;
        v.table = ot;
        v.record = &other->record(found);
        v.column = resultColumn;
        v.blank = v.record->isBlank(resultColumn);
        return v;
    }

    double number(const Value& v) const { return v.calculated ? v.calc : v.record->number(v.column); }

    SourceTablePrivate* t_;
    QString name_;
    SourceFieldKind kind_;
    Role role_;
    int column_ = -1; // Data: column in the open table

    // calc_ belongs to the current row only: moveTo and close clear calcSet_, so a value left from
    // another row reads as null until the hook sets it again.
    double calc_ = 0;
    bool calcSet_ = false;

    // keyField_ is a field of this same table, found when the lookup is declared. It stays valid
    // as more fields are added because fields_ holds them by unique_ptr.
    SourceFieldImpl* keyField_ = nullptr;
    SourceTable* lookupTable_ = nullptr;
    QString lookupKeyField_, resultField_;
};

// ---- the table's inside -----------------------------------------------------------------------------------

SourceTablePrivate::SourceTablePrivate(SourceTable* q, QString objectName, QString tableFile,
                                       QString indexFieldNames, bool filtered)
    : q_(q), objectName_(std::move(objectName)), tableFile_(std::move(tableFile)),
      indexFieldNames_(std::move(indexFieldNames)), filtered_(filtered) {}

// Defined here, where SourceFieldImpl is complete, because fields_ destroys unique_ptrs to it.
SourceTablePrivate::~SourceTablePrivate() = default;

// The returned reference stays valid as fields_ grows; the column is bound and type-checked only
// at open.
SourceField& SourceTablePrivate::declare(const QString& name, SourceFieldKind kind) {
    fields_.push_back(std::make_unique<SourceFieldImpl>(this, name, kind, SourceFieldImpl::Role::Data));
    return *fields_.back();
}

// Calculated fields are always Float and never bound to a column.
SourceField& SourceTablePrivate::declareCalculated(const QString& name) {
    fields_.push_back(std::make_unique<SourceFieldImpl>(this, name, SourceFieldKind::Float,
                                                        SourceFieldImpl::Role::Calculated));
    return *fields_.back();
}

SourceField& SourceTablePrivate::declareLookup(const QString& name, SourceFieldKind kind,
                                               const QString& keyField, SourceTable* lookupTable,
                                               const QString& lookupKeyField, const QString& resultField) {
    auto f = std::make_unique<SourceFieldImpl>(this, name, kind, SourceFieldImpl::Role::Lookup);
    // fieldByName throws unless the key field was declared before this lookup.
    f->keyField_ = static_cast<SourceFieldImpl*>(&q_->fieldByName(keyField));
    f->lookupTable_ = lookupTable;
    f->lookupKeyField_ = lookupKeyField;
    f->resultField_ = resultField;
    fields_.push_back(std::move(f));
    return *fields_.back();
}

// The cast holds because every field handed out by this class is a SourceFieldImpl.
void SourceTablePrivate::setCalculatedValue(SourceField& field, double value) {
    auto& f = static_cast<SourceFieldImpl&>(field);
    f.calc_ = value;
    f.calcSet_ = true;
}

// Unchanged state does nothing. On an open table the rows are refiltered and the position returns
// to the first row. On a closed one only the flag is kept, for the next open.
void SourceTablePrivate::setFiltered(bool on) {
    if (on == filtered_)
        return;
    filtered_ = on;
    if (table_) {
        applyFilter();
        moveTo(0);
    }
}

// The expression is compiled only when it would take effect (open, filtering on, text not blank),
// and compile throws before any state changes. Setting a text drops any date window.
void SourceTablePrivate::setFilterText(const QString& expression) {
    if (table_ && filtered_ && !expression.trimmed().isEmpty())
        SourceFilter::compile(expression, *table_); // a bad expression leaves the filter in force unchanged
    filterText_ = expression;
    dateWindow_.reset();
    if (table_) {
        applyFilter();
        moveTo(0);
    }
}

// Finds the table file in the alias folder. The exact name is tried first, then a case-insensitive
// match, so "Clientes.DB" finds CLIENTES.DB. A missing alias, folder or file throws a Failure.
QString SourceTablePrivate::resolveFile() const {
    const std::optional<QString> folder = settings::aliasPath(kAlias);
    if (!folder)
        throw Failure(QStringLiteral("O alias '%1' não está configurado (seção [Aliases] de %2)")
                          .arg(kAlias, settings::filePath()));
    const QDir dir(*folder);
    if (!dir.exists())
        throw Failure(QStringLiteral("A pasta '%1' do alias '%2' não existe").arg(*folder, kAlias));
    if (QFileInfo(dir.filePath(tableFile_)).isFile())
        return dir.filePath(tableFile_);
    // The old system ran on a file system that ignores case; its tables often arrive as CLIENTES.DB.
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden))
        if (entry.compare(tableFile_, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    throw Failure(QStringLiteral("A tabela '%1' não existe na pasta '%2'").arg(tableFile_, dir.path()));
}

void SourceTablePrivate::open() {
    paradox::OpenOptions options;
    options.defaultCodePage = settings::paradoxCodePage();
    paradox::Table t = paradox::Table::open(resolveFile(), options);
    for (auto& f : fields_) {
        if (f->role_ != SourceFieldImpl::Role::Data)
            continue;
        const int column = t.fieldIndex(f->name_);
        if (column < 0)
            throw Failure(QStringLiteral("%1: Campo '%2' não encontrado").arg(objectName_, f->name_));
        const char type = t.field(column).type;
        if (!serves(f->kind_, type))
            throw Failure(QStringLiteral("%1: Tipo incompatível para o campo '%2', esperado: %3, atual: %4")
                              .arg(objectName_, f->name_, kindName(f->kind_), typeName(type)));
        // Blob values live in the .MB: without it they could only fail later, in the middle of a copy.
        if (t.field(column).isBlob() && !t.hasBlobFile())
            throw Failure(QStringLiteral("%1: o arquivo de blobs '%2.MB' do campo '%3' não existe")
                              .arg(objectName_, QFileInfo(t.fileName()).completeBaseName(), f->name_));
        f->column_ = column;
    }
    table_.emplace(std::move(t));
    record_.reset();
    recordRow_ = -1;
    byteCharacters_.reset();
    // The byte table is built only when the table's code page is in the single-byte list. Each
    // byte is decoded alone, and a byte that does not give exactly one character maps to a null
    // QChar.
    for (int i = 0; i < paradox::detail::singleBytePageCount; ++i)
        if (paradox::detail::singleBytePages[i].codePage == table_->codePage()) {
            std::array<QChar, 256> chars;
            for (int b = 0; b < 256; ++b) {
                const char byte = char(b);
                const QString c = table_->decode(QByteArrayView(&byte, 1));
                chars[size_t(b)] = c.size() == 1 ? c.front() : QChar();
            }
            byteCharacters_ = chars;
        }
    // An index or filter failure closes the table again, so a failed open rethrows with nothing
    // left open.
    try {
        chooseIndex();
        applyFilter();
    } catch (...) {
        close();
        throw;
    }
    moveTo(0);
}

// Clears every row state. The generation bump makes other tables' lookup maps into this one
// rebuild, and clearing calcSet_ stops stale calculated values being read after a reopen.
void SourceTablePrivate::close() {
    record_.reset();
    recordRow_ = -1;
    table_.reset();
    order_.clear();
    visible_.clear();
    hidden_.clear();
    activeIndex_.clear();
    filterActive_ = false;
    pos_ = 0;
    ++generation_;
    for (auto& f : fields_)
        f->calcSet_ = false;
    calcPending_ = false;
    byteCharacters_.reset();
}

// order_ starts as file order 0..n-1. indexFieldNames_ is split on ';' and each part trimmed, so
// "COD_CLI;MES;ANO" asks for three fields. The candidates are the primary key (the first
// keyFieldCount fields) and every usable secondary index, with names compared case-insensitively.
void SourceTablePrivate::chooseIndex() {
    const paradox::Table& t = *table_;
    order_.resize(size_t(t.recordCount()));
    std::iota(order_.begin(), order_.end(), 0);
    activeIndex_.clear();
    QStringList wanted;
    for (const QString& f : indexFieldNames_.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!f.trimmed().isEmpty())
            wanted << f.trimmed();
    if (wanted.isEmpty())
        return; // the default order: the block chain

    struct Candidate {
        QStringList fields;
        bool primary;
    };
    std::vector<Candidate> candidates;
    // The primary key goes first, so it wins over a secondary index with the same fields.
    if (t.isKeyed()) {
        QStringList key;
        for (int i = 0; i < t.keyFieldCount(); ++i)
            key << t.field(i).name;
        candidates.push_back({key, true});
    }
    // Secondary indexes reporting a problem, or listing no fields, are not offered.
    for (const paradox::SecondaryIndex& s : t.secondaryIndexes())
        if (s.problem.isEmpty() && !s.fields.isEmpty())
            candidates.push_back({s.fields, false});

    auto startsWith = [&](const QStringList& fields) {
        if (fields.size() < wanted.size())
            return false;
        for (qsizetype i = 0; i < wanted.size(); ++i)
            if (fields[i].compare(wanted[i], Qt::CaseInsensitive) != 0)
                return false;
        return true;
    };
    const Candidate* chosen = nullptr;
    // An index with exactly the wanted fields is preferred: wanting CODIGO among [CODIGO, NOME]
    // and [CODIGO] picks the second. Only then does any index whose leading fields match qualify.
    for (const Candidate& c : candidates)
        if (!chosen && c.fields.size() == wanted.size() && startsWith(c.fields))
            chosen = &c;
    for (const Candidate& c : candidates)
        if (!chosen && startsWith(c.fields))
            chosen = &c;
    if (!chosen)
        throw Failure(
            QStringLiteral("'%1' não tem índice para os campos '%2'").arg(tableFile_, indexFieldNames_));
    activeIndex_ = chosen->fields;
    // For the primary key, order_ is left as the file's own order.
    if (chosen->primary)
        return; // keyed tables keep their chain in key order

    // A secondary index: sort by its fields, blanks first, ties in key order.
    struct Column {
        int index;
        bool text;
        std::vector<QString> s;
        std::vector<double> n;
        std::vector<char> blank;
    };
    std::vector<Column> cols;
    const size_t rows = order_.size();
    for (const QString& name : chosen->fields) {
        Column c;
        c.index = t.fieldIndex(name);
        if (c.index < 0)
            throw Failure(
                QStringLiteral("'%1' não tem índice para os campos '%2'").arg(tableFile_, indexFieldNames_));
        const paradox::Field& f = t.field(c.index);
        // Fields that are not numeric, date, time, timestamp or logical compare as text; non-'A'
        // ones use their raw bytes as Latin-1.
        c.text = !(f.isNumeric() || f.type == 'D' || f.type == 'T' || f.type == '@' || f.type == 'L');
        c.blank.resize(rows);
        (c.text ? c.s.resize(rows) : c.n.resize(rows));
        for (size_t r = 0; r < rows; ++r) {
            const paradox::Record rec = t.record(int(r));
            c.blank[r] = rec.isBlank(c.index);
            if (c.blank[r])
                continue;
            if (c.text)
                c.s[r] = f.type == 'A' ? rec.text(c.index) : QString::fromLatin1(rec.bytes(c.index));
            else if (f.type == 'D')
                c.n[r] = double(rec.dayNumber(c.index));
            else if (f.type == 'T')
                c.n[r] = rec.timeMs(c.index);
            else if (f.type == '@')
                c.n[r] = rec.timestampMs(c.index);
            else if (f.type == 'L')
                c.n[r] = rec.logical(c.index) ? 1 : 0;
            else
                c.n[r] = rec.number(c.index);
        }
        cols.push_back(std::move(c));
    }
    // stable_sort keeps file order among equal keys. Within each field a blank sorts before any
    // value, and later fields only break ties. Text compares with QString::compare, which is
    // case-sensitive.
    std::stable_sort(order_.begin(), order_.end(), [&cols](int a, int b) {
        for (const Column& c : cols) {
            const bool ba = c.blank[size_t(a)], bb = c.blank[size_t(b)];
            if (ba != bb)
                return ba;
            if (ba)
                continue;
            if (c.text) {
                const int cmp = c.s[size_t(a)].compare(c.s[size_t(b)]);
                if (cmp != 0)
                    return cmp < 0;
            } else if (c.n[size_t(a)] != c.n[size_t(b)]) {
                return c.n[size_t(a)] < c.n[size_t(b)];
            }
        }
        return false;
    });
}

// The generation bump happens even when no filter results. With the table closed, filtering off,
// or neither a date window nor text, rows() falls back to order_. A date window wins over text.
// Each row lands in exactly one of visible_ and hidden_, both in index order.
void SourceTablePrivate::applyFilter() {
    ++generation_;
    visible_.clear();
    hidden_.clear();
    filterActive_ = false;
    if (!table_ || !filtered_ || (!dateWindow_ && filterText_.trimmed().isEmpty()))
        return;
    const SourceFilter filter = dateWindow_ ? SourceFilter::dateWindow(*table_, dateWindow_->field,
                                                                       dateWindow_->from, dateWindow_->to)
                                            : SourceFilter::compile(filterText_, *table_);
    visible_.reserve(order_.size());
    for (int row : order_)
        (filter.matches(table_->record(row)) ? visible_ : hidden_).push_back(row);
    filterActive_ = true;
}

// pos equal to rowCount is the end position. Calculated values are cleared, and the hook is armed
// only when one is set and a row is current.
void SourceTablePrivate::moveTo(int pos) {
    pos_ = std::clamp(pos, 0, rowCount());
    for (auto& f : fields_)
        if (f->role_ == SourceFieldImpl::Role::Calculated)
            f->calcSet_ = false;
    // Most readers never look at the calculated fields: they are computed when one is read.
    calcPending_ = calcFields_ && currentRow() >= 0;
}

// pending is cleared before the hook runs, so a calculated field read inside the hook returns
// without running it again.
void SourceTablePrivate::calculate() {
    if (!calcPending_)
        return;
    calcPending_ = false;
    calcFields_(*q_);
}

// One map per column, rebuilt from rows() (the visible rows when filtered) whenever the generation
// has moved since it was built. Blank keys are left out.
int SourceTablePrivate::findRow(int column, const QString& key) {
    // A new entry starts with generation ~0, which differs from generation_, so the first call
    // builds it.
    KeyMap& m = keyMaps_[column];
    if (m.generation != generation_) {
        m.rows.clear();
        const paradox::Field& f = table_->field(column);
        for (int row : rows()) {
            const paradox::Record r = table_->record(row);
            if (r.isBlank(column))
                continue;
            // Numbers become keys with 17 significant digits, so 12 becomes "12".
            const QString k = f.type == 'A' ? r.text(column) : QString::number(r.number(column), 'g', 17);
            m.rows.insert(k, row); // the first in index order wins, as a locate finds it
        }
        m.generation = generation_;
    }
    return m.rows.value(key, -1);
}

// ---- SourceTable ------------------------------------------------------------------------------------------

SourceTable::SourceTable(QString objectName, QString tableFile, QString indexFieldNames, bool filtered)
    : d_(std::make_unique<SourceTablePrivate>(this, std::move(objectName), std::move(tableFile),
                                              std::move(indexFieldNames), filtered)) {}

SourceTable::~SourceTable() = default;

const QString& SourceTable::objectName() const {
    return d_->objectName_;
}
const QString& SourceTable::tableFile() const {
    return d_->tableFile_;
}
const QString& SourceTable::indexFieldNames() const {
    return d_->indexFieldNames_;
}

// Opening an open table does nothing; closing a closed one likewise.
void SourceTable::open() {
    if (!d_->table_)
        d_->open();
}

void SourceTable::close() {
    if (d_->table_)
        d_->close();
}

bool SourceTable::isOpen() const {
    return d_->table_.has_value();
}

bool SourceTable::filtered() const {
    return d_->filtered_;
}

QString SourceTable::filePath() const {
    return d_->table_ ? d_->table_->path() : QString();
}

int SourceTable::codePage() const {
    return d_->table_ ? d_->table_->codePage() : 0;
}

// True only when the file header carries its own code page, rather than the settings default being
// used.
bool SourceTable::codePageFromHeader() const {
    return d_->table_ && d_->table_->headerCodePage() != 0;
}

// All rows, whatever the filter; -1 when closed.
int SourceTable::totalCount() const {
    return d_->table_ ? int(d_->order_.size()) : -1;
}

// 0 whenever no filter is in force, including on a closed table.
int SourceTable::hiddenCount() const {
    return d_->filterActive_ ? int(d_->hidden_.size()) : 0;
}

// Restore's destructor runs whether visit returns or throws. It clears hiddenRow_ and re-runs
// moveTo on the saved position, which clears the visited rows' calculated values and re-arms the
// hook for the table's own row.
void SourceTablePrivate::visitRows(std::span<const int> rows, const std::function<void()>& visit) {
    struct Restore {
        SourceTablePrivate* d;
        ~Restore() {
            d->hiddenRow_ = -1;
            d->moveTo(d->pos_);
        }
    } restore{this};
    for (int row : rows) {
        hiddenRow_ = row;
        // Each visited row gets its own hook run on its first calculated read.
        calcPending_ = bool(calcFields_);
        visit();
    }
}

// Does nothing on a closed table or when no filter is in force.
void SourceTable::forEachHidden(const std::function<void()>& visit) {
    if (!d_->table_ || !d_->filterActive_)
        return;
    d_->visitRows(d_->hidden_, visit);
}

// -1 at the end and on a closed table.
int SourceTable::position() const {
    return d_->table_ && d_->pos_ < d_->rowCount() ? d_->pos_ : -1;
}

// position indexes rows(), the visible rows when filtered, and is translated to a file row. The
// table's own position does not move.
void SourceTable::visitRow(int position, const std::function<void()>& visit) {
    if (!d_->table_ || position < 0 || position >= d_->rowCount())
        throw Failure(QStringLiteral("%1: não há linha na posição %2").arg(d_->objectName_).arg(position));
    const int row = d_->rows()[size_t(position)];
    d_->visitRows({&row, 1}, visit);
}

// Counts the visible rows when a filter is in force; -1 when closed.
int SourceTable::recordCount() {
    return d_->table_ ? d_->rowCount() : -1;
}

namespace {
[[noreturn]] void closedTable(const SourceTable& t) {
    throw Failure(QStringLiteral("%1: Não é possível executar esta operação em uma tabela fechada")
                      .arg(t.objectName()));
}
} // namespace

void SourceTable::first() {
    if (!d_->table_)
        closedTable(*this);
    d_->moveTo(0);
}

bool SourceTable::eof() const {
    return !d_->table_ || d_->pos_ >= d_->rowCount();
}

// At the end, next stays there instead of throwing.
void SourceTable::next() {
    if (!d_->table_)
        closedTable(*this);
    if (d_->pos_ < d_->rowCount())
        d_->moveTo(d_->pos_ + 1);
}

// Names match case-insensitively and the first declared match wins. It works on closed tables,
// since fields exist from declaration.
SourceField& SourceTable::fieldByName(const QString& name) {
    for (auto& f : d_->fields_)
        if (f->name_.compare(name, Qt::CaseInsensitive) == 0)
            return *f;
    throw Failure(QStringLiteral("%1: Campo '%2' não encontrado").arg(d_->objectName_, name));
}

// Unlike setFilterText, this checks the expression whenever the table is open and always turns
// filtering on; the date window is dropped.
void SourceTable::setFilter(const QString& expression) {
    if (d_->table_ && !expression.trimmed().isEmpty())
        SourceFilter::compile(expression, *d_->table_); // fails before anything changes
    d_->filterText_ = expression;
    d_->dateWindow_.reset();
    d_->filtered_ = true;
    if (d_->table_) {
        d_->applyFilter();
        d_->moveTo(0);
    }
}

// The window is checked against the open table first; the filter text is cleared so the window
// alone applies.
void SourceTable::setDateWindow(const QString& field, QDate from, QDate to) {
    if (d_->table_)
        SourceFilter::dateWindow(*d_->table_, field, from, to); // fails before anything changes
    d_->filterText_.clear();
    d_->dateWindow_ = SourceTablePrivate::DateWindow{field, from, to};
    d_->filtered_ = true;
    if (d_->table_) {
        d_->applyFilter();
        d_->moveTo(0);
    }
}
