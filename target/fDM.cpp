/*
 * Keeps one global data module that holds six target tables and a private state. That state owns
 * the loaded client, the attachment, and an optional batch transaction that all the tables share.
 * A row is built with append and then setValue or setText, and post moves it into that table's
 * change log. applyUpdates or applyRow send each logged row as an insert, either in its own
 * transaction or in the shared batch, which is committed every commitEvery rows and never
 * committed in a dry run. AbrirBaseFirebird creates the module, attaches, and opens every table
 * against the database's columns, and TargetReader reads rows back in a read-only transaction.
 */
#include "fDM.h"

#include "Blanks.h"
#include "Causes.h"
#include "ConnectParams.h"
#include "Failure.h"
#include "OpenFailure.h"
#include "Settings.h"
#include "Termination.h"
#include "fDMPrivate.h"
#include "fFunc.h"

#include <algorithm>

// The single module. The first AbrirBaseFirebird creates it and nothing here deletes it. While it
// is null, FecharBaseFirebird returns and the other procedures throw.
TDM* DM = nullptr;

namespace {
const char* const kOpenFailure =
    "O banco de dados não pode ser aberto no momento! Caso ele não exista ou não esteja configurado, utilize "
    "o "
    "programa Orvalis.EXE para criá-lo ou configurar o diretório e o nome do banco de dados no arquivo de "
    "inicialização no diretório do sistema.. Base Firebird.";

// Chooses the process name of the next attachment. Only a Copy run attaches under kCopyName, the
// name that otherCopyAttached searches for.
RunKind runKind = RunKind::Copy;

const char* const kCopyName = "mudabase copy";

// The only tables ExcluirTabelaDestino may empty.
const QStringList& targetTableNames() {
    // This list also sets the order in which targetTablesWithTriggers reports tables, and it is
    // the allow-list for countTargetRows.
    static const QStringList names = {QStringLiteral("CLIENTES"), QStringLiteral("VALORES"),
                                      QStringLiteral("HISTORIC"), QStringLiteral("COBRANCA"),
                                      QStringLiteral("PARA_SIS"), QStringLiteral("PSWPEXA")};
    return names;
}

// Whether a database column can hold the values of a declared column as they are: text in CHAR or VARCHAR,
// a float only in DOUBLE PRECISION, a date in DATE or TIMESTAMP, a small integer in SMALLINT or INTEGER
// (no scale), a binary blob only in BLOB SUB_TYPE 0. Any other type would round, cut or reject the values.
bool holds(target::ColumnKind kind, const fb::ColumnInfo& c) {
    namespace type = fb::fieldType;
    switch (kind) {
    case target::ColumnKind::Text:
        return c.isText();
    case target::ColumnKind::Float:
        return c.fieldType == type::Double;
    case target::ColumnKind::Date:
        return c.fieldType == type::Date || c.fieldType == type::Timestamp;
    case target::ColumnKind::SmallInt:
        // An integer column passes only with subtype 0 and scale 0. Any other subtype or scale
        // makes the same storage type mean something else.
        return (c.fieldType == type::SmallInt || c.fieldType == type::Integer) && c.subType == 0 &&
               c.scale == 0;
    case target::ColumnKind::Blob:
        return c.isBlob() && c.subType == 0;
    }
    // Reached only for a kind value outside the enumeration.
    return false;
}

// Supplies the wording of open's type-mismatch error, one entry for each kind that holds accepts.
const char* expectedType(target::ColumnKind kind) {
    switch (kind) {
    case target::ColumnKind::Text:
        return "a text column (CHAR or VARCHAR)";
    case target::ColumnKind::Float:
        return "a float column (DOUBLE PRECISION)";
    case target::ColumnKind::Date:
        return "a date column (DATE or TIMESTAMP)";
    case target::ColumnKind::SmallInt:
        return "a small integer column (SMALLINT or INTEGER)";
    case target::ColumnKind::Blob:
        return "a binary blob column (BLOB SUB_TYPE 0)";
    }
    return "";
}

// A text as a text column holds it: cut to the declared size; in a fixed-length (CHAR) column without its
// trailing blanks, which the database pads again.
QString textAsStored(const target::DeclaredColumn& declared, const fb::ColumnInfo& column,
                     const QString& text) {
    // Example: size 5 and "AB   CD" give "AB   ". That becomes "AB" for a CHAR column and stays
    // "AB   " for a VARCHAR. A text shorter than the size is kept whole by left().
    QString stored = text.left(declared.size);
    return column.isFixedText() ? withoutTrailingBlanks(std::move(stored)) : stored;
}
} // namespace

// ---- TDMPrivate ------------------------------------------------------------------------------------

void TDMPrivate::connect(const QString& database) {
    // Any batch of the previous attachment is rolled back first, because its transaction belongs
    // to the attachment that is about to be detached.
    dropBatch();
    if (attachment) {
        // A failed detach is only recorded, so the reconnection still goes ahead.
        try {
            attachment->detach();
        } catch (const std::exception& e) {
            causes::record(QStringLiteral("Firebird: detaching the previous connection failed: ") +
                           failureText(e));
        }
        attachment.reset();
    }
    const QString library = settings::clientLibrary();
    // The client is reloaded only when the settings name a different library. The old reference is
    // dropped before the new library is loaded.
    if (!client || client->libraryName() != library) {
        client.reset();
        client = fb::loadClient(library);
    }
    // The old attachment was reset above, so if this constructor throws, attachment stays empty
    // and att() reports the connection as closed.
    attachment = std::make_unique<fb::Attachment>(
        client, database,
        target::connectParams(runKind == RunKind::Copy ? QString::fromLatin1(kCopyName)
                                                       : QStringLiteral("mudabase verify")));
}

// The attachment is moved out before detaching. A throwing detach therefore still leaves this
// module without an attachment, and the exception reaches the caller.
void TDMPrivate::disconnect() {
    dropBatch();
    if (!attachment)
        return;
    std::unique_ptr<fb::Attachment> a = std::move(attachment);
    a->detach();
}

// Every database operation passes through here. A missing attachment, or one no longer attached,
// becomes a Failure.
fb::Attachment& TDMPrivate::att() {
    if (!attachment || !attachment->attached())
        throw Failure(QStringLiteral("The connection to the Firebird database is not open"));
    return *attachment;
}

// Starts the shared batch on first use. Later calls, from any table, get the same transaction
// until takeBatch takes it.
fb::Transaction& TDMPrivate::batchTransaction() {
    if (!batch)
        batch.emplace(att().startTransaction());
    return *batch;
}

// Leaves batch empty and the uncommitted counter at 0, whatever they held. The returned
// transaction, if any, now belongs to the caller.
std::optional<fb::Transaction> TDMPrivate::takeBatch() {
    std::optional<fb::Transaction> t = std::move(batch);
    batch.reset();
    uncommitted = 0;
    return t;
}

// A dry run keeps its batch open, so its rows stay visible to countTargetRows without ever being
// committed. Otherwise the batch is forgotten before commit runs, so a throwing commit still
// leaves no batch behind. applyRow relies on this.
void TDMPrivate::commitBatch() {
    if (dryRun)
        return;
    if (std::optional<fb::Transaction> t = takeBatch())
        t->commit();
}

// The rollback is best effort: a failure is recorded, and the batch is gone either way.
void TDMPrivate::dropBatch() {
    std::optional<fb::Transaction> t = takeBatch();
    if (!t)
        return;
    try {
        t->rollback();
    } catch (const std::exception& e) {
        causes::record(QStringLiteral("Firebird: rolling back the open transaction failed: ") +
                       failureText(e));
    }
}

// ---- TargetTable -----------------------------------------------------------------------------------

TargetTablePrivate::TargetTablePrivate(TDM& d, QString obj, QString table, QString index)
    : dm(d), objectName(std::move(obj)), tableName(std::move(table)), indexFieldNames(std::move(index)) {
    // A name unknown to declaredColumns leaves declared empty, which gives a table with fieldCount
    // 0.
    declared = target::declaredColumns(tableName.toLatin1().constData());
    // names keeps each declared name in the same order, so that findStatement can pick the names
    // of the columns being sent.
    for (const auto& c : declared)
        names.emplace_back(c.name);
}

// Bounds-checked access shared by fieldName, storedValue and openColumn. A column number outside
// the declared list throws.
const target::DeclaredColumn& TargetTablePrivate::declaredColumn(int column) const {
    if (column < 0 || std::size_t(column) >= declared.size())
        throw Failure(QStringLiteral("%1: Field number %2 not found").arg(objectName).arg(column));
    return declared[std::size_t(column)];
}

// The index is checked first, so a bad number is reported as such rather than as a closed dataset.
// dbColumns is filled only by open, in declared order, so index i matches declared[i].
const fb::ColumnInfo& TargetTablePrivate::openColumn(int column) const {
    declaredColumn(column);
    if (!open)
        throw Failure(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName));
    return dbColumns[std::size_t(column)];
}

int TargetTablePrivate::columnIndex(const QString& column) const {
    // The copiers set the columns in their declared order, once per row: looking from the column after the
    // last one found makes that one comparison instead of half the list.
    const std::size_t n = declared.size();
    for (std::size_t k = 0; k < n; ++k) {
        // nextColumn_ may equal n after the last column, and the modulo wraps it to 0. Example
        // with 4 columns and nextColumn_ 3: the probes are 3, 0, 1, 2, and a match at 0 sets
        // nextColumn_ to 1.
        const std::size_t i = (nextColumn_ + k) % n;
        // This lookup ignores case, while open matches database column names exactly.
        if (column.compare(QLatin1String(declared[i].name), Qt::CaseInsensitive) == 0) {
            nextColumn_ = i + 1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

TargetTable::TargetTable(TDM& dm, QString objectName, QString tableName, QString indexFieldNames)
    : d_(std::make_unique<TargetTablePrivate>(dm, std::move(objectName), std::move(tableName),
                                              std::move(indexFieldNames))) {}
TargetTable::~TargetTable() = default;

const QString& TargetTable::objectName() const {
    return d_->objectName;
}
const QString& TargetTable::tableName() const {
    return d_->tableName;
}
bool TargetTable::isOpen() const {
    return d_->open;
}
bool TargetTable::isInserting() const {
    return d_->inserting;
}

// A reopen always starts from the closed state, which drops any unposted row and every logged
// change.
void TargetTable::open() {
    close();
    // The columns are read through the live attachment, so open throws when there is no
    // connection.
    const std::vector<fb::ColumnInfo> cols = d_->dm.d()->att().columns(d_->tableName);
    // An empty column list is taken to mean that the table does not exist.
    if (cols.empty())
        throw Failure(QStringLiteral("%1: table unknown: %2").arg(d_->objectName, d_->tableName));
    std::vector<fb::ColumnInfo> matched;
    // Each declared column must exist under exactly its declared name, with a type that holds its
    // kind. Database columns that are not declared are ignored, and inserts leave them to their
    // defaults.
    for (const auto& decl : d_->declared) {
        auto it = std::find_if(cols.begin(), cols.end(),
                               [&](const fb::ColumnInfo& c) { return c.name == QLatin1String(decl.name); });
        if (it == cols.end())
            throw Failure(QStringLiteral("%1: column unknown: %2.%3")
                              .arg(d_->objectName, d_->tableName, QLatin1String(decl.name)));
        if (!holds(decl.kind, *it))
            throw Failure(QStringLiteral("%1: %2.%3 is %4; %5 is expected")
                              .arg(d_->objectName, d_->tableName, QLatin1String(decl.name), it->sqlType(),
                                   QLatin1String(expectedType(decl.kind))));
        matched.push_back(*it);
    }
    // dbColumns is replaced only after every column has matched. A failed open therefore leaves
    // the table closed, since close() already cleared open.
    d_->dbColumns = std::move(matched);
    d_->open = true;
}

// Discards the unposted row and every logged change, including refused rows that applyUpdates
// kept.
void TargetTable::close() {
    d_->open = false;
    d_->inserting = false;
    d_->row.clear();
    d_->log.clear();
}

// An unposted row is posted first. If it lacks a required value, post throws here and the new row
// is not started.
void TargetTable::append() {
    if (!d_->open)
        throw Failure(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(d_->objectName));
    if (d_->inserting)
        post();
    // Every slot starts null, and a slot still null when the row is sent is left out of the
    // insert.
    d_->row.assign(d_->declared.size(), std::nullopt);
    d_->inserting = true;
}

void TargetTable::edit() {
    // Rows are only ever inserted here; an edit request while inserting changes nothing.
}

int TargetTable::fieldIndex(const QString& column) const {
    return d_->columnIndex(column);
}

// A negative or too-large index simply counts as not a text field; nothing is thrown.
bool TargetTable::isTextField(int column) const {
    return column >= 0 && std::size_t(column) < d_->declared.size() &&
           d_->declared[std::size_t(column)].kind == target::ColumnKind::Text;
}

// The name lookup goes through columnIndex, so setting columns in declared order costs one
// comparison each.
void TargetTable::setValue(const QString& column, const FieldValue& value) {
    const int i = d_->columnIndex(column);
    if (i < 0)
        throw Failure(QStringLiteral("%1: Field '%2' not found").arg(d_->objectName, column));
    setValue(i, value);
}

// Needs a started row. Each kind accepts one value kind (a blob accepts two), and a null value
// clears the slot whatever the kind.
void TargetTable::setValue(int column, FieldValue value) {
    if (column < 0 || std::size_t(column) >= d_->declared.size())
        throw Failure(QStringLiteral("%1: Field number %2 not found").arg(d_->objectName).arg(column));
    if (!d_->inserting)
        throw Failure(QStringLiteral("%1: Dataset not in edit or insert mode").arg(d_->objectName));
    const auto i = static_cast<std::size_t>(column);
    const target::DeclaredColumn& decl = d_->declared[i];
    const fb::ColumnInfo& db = d_->dbColumns[i];
    auto& slot = d_->row[i];
    auto mismatch = [&] {
        return Failure(QStringLiteral("%1: cannot store %2 in field '%3'")
                           .arg(d_->objectName, value.debugString(), QLatin1String(decl.name)));
    };

    if (value.isNull()) {
        slot.reset();
        return;
    }
    switch (decl.kind) {
    case target::ColumnKind::Text: {
        if (value.kind() != FieldValue::Kind::Text)
            throw mismatch();
        const QString text = textAsStored(decl, db, value.asText());
        // The length check applies only when the database column is shorter than the declared
        // size. Example: declared 30, database 20, and a value still 25 characters after cutting
        // throws. The same value passes when the database column holds 30 or more.
        if (db.isText() && db.charLength < decl.size && text.size() > db.charLength)
            throw Failure(QStringLiteral("%1: value too long for field '%2' (the database column holds %3 "
                                         "characters, %4 given)")
                              .arg(d_->objectName, QLatin1String(decl.name))
                              .arg(db.charLength)
                              .arg(text.size()));
        // The text goes in the single-byte encoding, and the declared size is passed along with
        // it.
        slot = fb::Param::text(fb::toWin1252(text), static_cast<unsigned>(decl.size));
        return;
    }
    case target::ColumnKind::Float:
    // SmallInt shares the Float path: both accept only a double and send it as a double.
    case target::ColumnKind::SmallInt:
        if (value.kind() != FieldValue::Kind::Double)
            throw mismatch();
        slot = fb::Param::dbl(value.asDouble());
        return;
    case target::ColumnKind::Date:
        if (value.kind() != FieldValue::Kind::DateTime)
            throw mismatch();
        // The date and the milliseconds since midnight go as one timestamp, also for a DATE
        // column.
        slot =
            fb::Param::timestamp(value.asDateTime().date(), value.asDateTime().time().msecsSinceStartOfDay());
        return;
    case target::ColumnKind::Blob:
        // A text given for a blob is stored as its single-byte encoding.
        if (value.kind() == FieldValue::Kind::Bytes)
            slot = fb::Param::blob(value.asBytes());
        else if (value.kind() == FieldValue::Kind::Text)
            slot = fb::Param::blob(fb::toWin1252(value.asText()));
        else
            throw mismatch();
        return;
    }
}

int TargetTable::fieldCount() const {
    return static_cast<int>(d_->declared.size());
}

QString TargetTable::fieldName(int column) const {
    return QLatin1String(d_->declaredColumn(column).name);
}

const QString& TargetTable::indexFieldNames() const {
    return d_->indexFieldNames;
}

// Returns the value as setValue would store it: text is cut and blank-trimmed for a text column
// and turned into bytes for a blob, and other values come back unchanged. A text column needs the
// table to be open, because the CHAR or VARCHAR choice comes from the database column.
FieldValue TargetTable::storedValue(int column, const FieldValue& value) const {
    const target::DeclaredColumn& decl = d_->declaredColumn(column);
    if (value.kind() != FieldValue::Kind::Text)
        return value;
    if (decl.kind == target::ColumnKind::Blob)
        return FieldValue::bytes(fb::toWin1252(value.asText()));
    if (decl.kind != target::ColumnKind::Text)
        return value;
    return FieldValue::text(textAsStored(decl, d_->openColumn(column), value.asText()));
}

// Encodes the text the way the column stores it: UTF-8 for a Unicode column, the single-byte
// encoding otherwise. Needs the table to be open.
QByteArray TargetTable::collationBytes(int column, const QString& text) const {
    return d_->openColumn(column).isUtf8Text() ? text.toUtf8() : fb::toWin1252(text);
}

// A byte-level path for text. Each input byte maps through the given table instead of a QString
// conversion, and then follows the same cut, trim and length rules as setValue.
void TargetTable::setText(int column, QByteArrayView bytes, const std::array<char, 256>& toWin1252) {
    if (column < 0 || std::size_t(column) >= d_->declared.size())
        throw Failure(QStringLiteral("%1: Field number %2 not found").arg(d_->objectName).arg(column));
    const auto i = static_cast<std::size_t>(column);
    const target::DeclaredColumn& decl = d_->declared[i];
    if (decl.kind != target::ColumnKind::Text)
        throw Failure(QStringLiteral("%1: field '%2' is not a text field")
                          .arg(d_->objectName, QLatin1String(decl.name)));
    if (!d_->inserting)
        throw Failure(QStringLiteral("%1: Dataset not in edit or insert mode").arg(d_->objectName));
    const fb::ColumnInfo& db = d_->dbColumns[i];
    // One character per byte: the declared size and the database's length count bytes here.
    qsizetype n = std::min<qsizetype>(bytes.size(), decl.size);
    QByteArray out(n, Qt::Uninitialized);
    char* o = out.data();
    for (qsizetype k = 0; k < n; ++k)
        o[k] = toWin1252[static_cast<unsigned char>(bytes[k])];
    if (db.isFixedText()) {
        // Only a blank is sent as a blank byte.
        while (n > 0 && o[n - 1] == ' ')
            --n;
        out.truncate(n);
    }
    // The same check as setValue's, made after the trailing blanks are gone, so a CHAR value
    // padded past the database length still passes.
    if (db.isText() && db.charLength < decl.size && n > db.charLength)
        throw Failure(QStringLiteral("%1: value too long for field '%2' (the database column holds %3 "
                                     "characters, %4 given)")
                          .arg(d_->objectName, QLatin1String(decl.name))
                          .arg(db.charLength)
                          .arg(n));
    d_->row[i] = fb::Param::text(std::move(out), static_cast<unsigned>(decl.size));
}

// Builds the table that setText expects. Entry b is the first byte of the single-byte encoding of
// characters[b], or '?' when the encoding gives nothing.
std::array<char, 256> win1252Bytes(const std::array<QChar, 256>& characters) {
    std::array<char, 256> bytes{};
    for (std::size_t b = 0; b < bytes.size(); ++b) {
        const QByteArray one = fb::toWin1252(QString(characters[b]));
        bytes[b] = one.isEmpty() ? '?' : one.front();
    }
    return bytes;
}

// Does nothing without a started row. A required slot left null throws and keeps the row, so the
// caller can still fill it or cancel.
void TargetTable::post() {
    if (!d_->inserting)
        return;
    for (std::size_t i = 0; i < d_->declared.size(); ++i)
        if (d_->declared[i].required && !d_->row[i])
            throw Failure(
                QStringLiteral("Campo '%1' deve ter um valor").arg(QLatin1String(d_->declared[i].name)));
    // The row moves into the log with an empty error and SQL state. It is sent only by
    // applyUpdates or applyRow.
    d_->log.push_back({std::move(d_->row), {}, {}});
    d_->row.clear();
    d_->inserting = false;
}

// Prepared insert ids are cached for each attachment and each shape. serial tells attachments
// apart, so a reconnection empties the cache before any lookup.
int TargetTablePrivate::findStatement(fb::Attachment& att, fb::Transaction& tra) {
    if (statementsOf != att.serial()) {
        statements.clear(); // numbers of another attachment
        statementsOf = att.serial();
    }
    for (const Statement& s : statements)
        if (s.shape == shape)
            return s.id;
    std::vector<QByteArray> columns;
    for (std::size_t i : sentFrom)
        columns.push_back(names[i]);
    // The statement names only the columns of the present shape, so two rows with different null
    // slots get different statements.
    const int id = att.insertStatement(tra, tableName, columns, sending);
    statements.push_back({shape, id});
    return id;
}

RowOutcome TargetTablePrivate::send(Change& change) {
    TDMPrivate& d = *dm.d();
    fb::Attachment& att = d.att();
    // Rows share the batch transaction when more than one row goes to each commit, and always in a
    // dry run. Otherwise each row gets a transaction of its own.
    const bool batched = d.commitEvery > 1 || d.dryRun;
    // Only the columns holding a value are named, so the others take the database's default. The values are
    // lent to the statement and given back unless the change is done.
    sending.clear();
    sentFrom.clear();
    shape.clear();
    for (std::size_t i = 0; i < change.values.size(); ++i)
        if (auto& v = change.values[i]) {
            // The shape packs column index, value type and length into one number. Column 2 with
            // type 1 and length 10 gives 2<<48 | 1<<32 | 10.
            shape.push_back(quint64(i) << 48 | quint64(v->type) << 32 | v->length);
            sending.push_back(std::move(*v));
            sentFrom.push_back(i);
        }
    // Puts each sent value back into its slot, so a refused or failed row keeps its data in the
    // change.
    const auto giveBack = [&] {
        for (std::size_t k = 0; k < sentFrom.size(); ++k)
            change.values[sentFrom[k]] = std::move(sending[k]);
    };
    std::optional<fb::Transaction> own;
    try {
        if (!batched)
            own.emplace(att.startTransaction());
        fb::Transaction& tra = batched ? d.batchTransaction() : *own;
        try {
            att.runInsert(tra, findStatement(att, tra), sending);
        } catch (const fb::Error& e) {
            if (!e.isRefusedRow())
                throw; // an own transaction rolls back quietly on the way out; an open one stays for the
                       // caller
            // A failed statement leaves nothing behind: the open transaction goes on without the row.
            if (own)
                own->rollback();
            giveBack();
            change.error = QString::fromUtf8(e.what());
            change.sqlState = e.sqlState();
            return RowOutcome::refused(change.error, change.sqlState);
        }
        if (own) {
            own->commit();
        } else if (!d.dryRun && ++d.uncommitted < d.commitEvery) {
            return RowOutcome::pending();
        } else {
            d.commitBatch(); // a dry run's rows count as written at once
        }
    } catch (...) {
        // Any other error puts the values back into the change before it propagates.
        giveBack();
        throw;
    }
    return RowOutcome::written();
}

// Sends the logged rows in order, erasing each one that is written or pending and keeping refused
// ones with their error. A negative maxErrors never stops the loop; otherwise it stops after
// maxErrors+1 refusals, so maxErrors 0 stops at the first refused row. The return value counts the
// refusals met.
int TargetTable::applyUpdates(int maxErrors) {
    int errors = 0;
    for (auto it = d_->log.begin(); it != d_->log.end();) {
        if (d_->send(*it).kind != RowOutcome::Kind::Refused) {
            it = d_->log.erase(it);
            continue;
        }
        ++errors;
        ++it;
        if (maxErrors >= 0 && errors > maxErrors)
            break;
    }
    return errors;
}

// Sends only the last posted row and takes it out of the log first, so a refused row is not kept
// for changeError.
RowOutcome TargetTable::applyRow() {
    if (d_->log.empty())
        throw Failure(QStringLiteral("%1: no row posted").arg(d_->objectName));
    TargetTablePrivate::Change change = std::move(d_->log.back());
    d_->log.pop_back();
    // Noted before sending. A batch that was open then and is gone after an exception means the
    // earlier pending rows were lost with it.
    const bool transactionOpen = d_->dm.d()->batch.has_value();
    try {
        return d_->send(change);
    } catch (const std::exception& e) {
        // A failed commit ends the open transaction (commitBatch forgets it): its rows went with it.
        return RowOutcome::lost(failureText(e), transactionOpen && !d_->dm.d()->batch);
    }
}

// The counter is shared, so it counts pending rows of every table, not only this one.
int TargetTable::uncommittedRows() const {
    return d_->dm.d()->uncommitted;
}

// Commits the shared batch of every table, and does nothing in a dry run.
void TargetTable::commitRows() {
    d_->dm.d()->commitBatch();
}

// Only forgets the logged rows, refused ones included; it commits nothing.
void TargetTable::commitUpdates() {
    d_->log.clear();
}

// Drops the unposted row but keeps the change log.
void TargetTable::cancel() {
    d_->inserting = false;
    d_->row.clear();
}

int TargetTable::changeCount() const {
    return static_cast<int>(d_->log.size());
}

// An index out of range throws std::out_of_range from at().
QString TargetTable::changeError(int index) const {
    return d_->log.at(static_cast<std::size_t>(index)).error;
}

QString TargetTable::changeSqlState(int index) const {
    return d_->log.at(static_cast<std::size_t>(index)).sqlState;
}

// ---- TDM -------------------------------------------------------------------------------------------

TDM::TDM()
    : TbClientes(*this, QStringLiteral("TbClientes"), QStringLiteral("CLIENTES"), QStringLiteral("CODIGO")),
      TbValores(*this, QStringLiteral("TbValores"), QStringLiteral("VALORES"), QStringLiteral("CODIGO_HO")),
      TbHistoric(*this, QStringLiteral("TbHistoric"), QStringLiteral("HISTORIC"),
                 QStringLiteral("CODIGO_HIS")),
      TbCobranca(*this, QStringLiteral("TbCobranca"), QStringLiteral("COBRANCA"),
                 QStringLiteral("COD_CLI;MES;ANO")),
      TbParametros(*this, QStringLiteral("TbParametros"), QStringLiteral("PARA_SIS"), QString()),
      TbUsuarios(*this, QStringLiteral("TbUsuarios"), QStringLiteral("PSWPEXA"),
                 QStringLiteral("SENHAUSUARIO")),
      d_(std::make_unique<TDMPrivate>()) {}

// Detaches only when an attachment exists. A failure is recorded instead of thrown, so the
// destructor never lets it escape.
TDM::~TDM() {
    if (d_->attachment) {
        try {
            d_->disconnect();
        } catch (const std::exception& e) {
            causes::record(QStringLiteral("Firebird: disconnect failed: ") + failureText(e));
        }
    }
}

bool TDM::connected() const {
    return d_->attachment && d_->attachment->attached();
}

// Values below 1 become 1, which outside a dry run means one transaction for each row.
void TDM::setCommitEvery(int rows) {
    d_->commitEvery = std::max(rows, 1);
}

int TDM::commitEvery() const {
    return d_->commitEvery;
}

// Leaving dry-run mode rolls back the dry run's batch. Entering the mode, or staying in it, leaves
// any batch open.
void TDM::setDryRun(bool on) {
    if (d_->dryRun && !on)
        d_->dropBatch(); // what the dry run did so far is undone, never committed
    d_->dryRun = on;
}

bool TDM::dryRun() const {
    return d_->dryRun;
}

void setRunKind(RunKind kind) {
    runKind = kind;
}

namespace {
// Another copy of this program attached to the database: its description, else empty. Only attachments of
// the same user are visible to a user without administrator rights; runs use the settings' user.
QString otherCopyAttached() {
    // Lists every other attachment named kCopyName, but only the first one is described.
    const fb::Rows rows = DM->d()->att().query(
        QStringLiteral(
            "SELECT MON$ATTACHMENT_ID, COALESCE(MON$REMOTE_ADDRESS, 'local'), COALESCE(MON$REMOTE_PID, 0), "
            "MON$TIMESTAMP FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
            "MON$REMOTE_PROCESS = '%1'")
            .arg(QLatin1String(kCopyName)));
    if (rows.empty())
        return {};
    const auto text = [](const std::optional<QByteArray>& v) {
        return v ? QString::fromUtf8(*v).trimmed() : QString();
    };
    const auto& r = rows.front();
    // The timestamp is cut at its first '.', which drops the fractional seconds.
    return QStringLiteral("conexão %1 de %2, processo %3, desde %4")
        .arg(text(r[0]), text(r[1]), text(r[2]), text(r[3]).section(QLatin1Char('.'), 0, 0));
}
} // namespace

// ---- the unit's procedures -------------------------------------------------------------------------

void AbrirBaseFirebird(const QString& database) {
    // Creates the module on the first call and reuses it later, reconnecting with the current
    // settings.
    if (!DM)
        DM = new TDM;
    try {
        DM->d()->connect(database);
        // A fresh connection starts in real mode with the configured commit interval.
        DM->setDryRun(false);
        DM->setCommitEvery(settings::commitEvery());
        // Every table is checked against the database before the check for another copy, so a
        // schema mismatch is reported as an open failure.
        for (TargetTable* t : {&DM->TbClientes, &DM->TbValores, &DM->TbHistoric, &DM->TbCobranca,
                               &DM->TbParametros, &DM->TbUsuarios})
            t->open();
        // Another attachment under the copy name closes this database and asks the run to end. The
        // function then returns normally.
        if (const QString other = otherCopyAttached(); !other.isEmpty()) {
            causes::record(QStringLiteral("AbrirBaseFirebird: outra cópia do Mudabase está conectada: ") +
                           other);
            FecharBaseFirebird();
            Mensagem(
                QStringLiteral("Outra execução do Mudabase está gravando nesta base de dados agora (%1). "
                               "Espere que ela termine e inicie de novo: duas transferências ao mesmo tempo "
                               "esvaziam e contam as linhas uma da outra.")
                    .arg(other),
                1);
            termination::request();
            return;
        }
    } catch (const std::exception& e) {
        // The box keeps the program's own text; what to check, in Portuguese, and the technical reason are
        // behind its details button, on standard error and in the run's report.
        const QString details = openFailureDetails(e);
        // Newlines become blanks, so the record stays on one line.
        causes::record(QStringLiteral("AbrirBaseFirebird: ") +
                       QString(details).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        Mensagem(QString::fromUtf8(kOpenFailure), 1, details);
        termination::request();
    }
}

// Closing a table only clears its own state, so the order here does not affect the database. The
// disconnect then rolls back any open batch, so rows still pending are not committed.
void FecharBaseFirebird() {
    if (!DM)
        return;
    try {
        for (TargetTable* t : {&DM->TbHistoric, &DM->TbCobranca, &DM->TbParametros, &DM->TbUsuarios,
                               &DM->TbValores, &DM->TbClientes})
            t->close();
        DM->d()->disconnect();
    } catch (const std::exception& e) {
        causes::record(QStringLiteral("FecharBaseFirebird: ") + failureText(e));
        Mensagem(QStringLiteral("Falha no fechamento da base de dados Firebird!"), 1);
    }
}

int countTargetRows(const QString& tableName) {
    // The statement is built only from the program's own table names.
    if (!targetTableNames().contains(tableName))
        throw Failure(QStringLiteral("Not a target table: %1").arg(tableName));
    if (!DM)
        throw Failure(QStringLiteral("The connection to the Firebird database is not open"));
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + tableName;
    TDMPrivate& dm = *DM->d();
    if (dm.dryRun) {
        // The rows the run's own transaction holds, as a real run would have left them.
        std::optional<double> n;
        // The count runs inside the batch transaction, starting one if none is open, so the dry
        // run's uncommitted rows and deletes are included.
        dm.att().select(dm.batchTransaction(), sql, [&n](const std::vector<fb::Value>& row) {
            // On this path the count is read only as a double. Any other type leaves n empty, and
            // the function throws below.
            if (!row.empty() && row.front().type == fb::Value::Type::Double)
                n = row.front().number;
        });
        if (!n)
            throw Failure(QStringLiteral("No row count for %1").arg(tableName));
        return static_cast<int>(*n);
    }
    // Outside a dry run the count comes from att().query, which is not given the batch
    // transaction.
    const fb::Rows r = dm.att().query(sql);
    if (r.empty() || r.front().empty() || !r.front().front())
        throw Failure(QStringLiteral("No row count for %1").arg(tableName));
    return r.front().front()->toInt();
}

void ExcluirTabelaDestino(const QString& tableName) {
    // The statement is built only from the program's own table names.
    if (!targetTableNames().contains(tableName))
        throw Failure(QStringLiteral("Not a target table: %1").arg(tableName));
    if (!DM)
        throw Failure(QStringLiteral("The connection to the Firebird database is not open"));
    TDMPrivate& dm = *DM->d();
    // In a dry run the delete joins the batch and is undone with it. Otherwise it runs at once,
    // not through the batch.
    if (dm.dryRun)
        dm.att().execute(dm.batchTransaction(), QStringLiteral("DELETE FROM ") + tableName);
    else
        dm.att().executeImmediate(QStringLiteral("DELETE FROM ") + tableName);
}

QStringList targetTablesWithTriggers() {
    if (!DM)
        throw Failure(QStringLiteral("The connection to the Firebird database is not open"));
    // System flag 0: written by the database's users (constraints' own triggers carry flags of their own).
    const fb::Rows r = DM->d()->att().query(QStringLiteral(
        "SELECT DISTINCT TRIM(RDB$RELATION_NAME) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
        "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0 AND RDB$RELATION_NAME IN "
        "('CLIENTES', 'VALORES', 'HISTORIC', 'COBRANCA', 'PARA_SIS', 'PSWPEXA')"));
    QStringList found;
    for (const auto& row : r)
        if (!row.empty() && row.front())
            found << QString::fromLatin1(*row.front()).trimmed();
    // The tables are reported in the order of targetTableNames, whatever order the query returned
    // them in.
    QStringList ordered;
    for (const QString& t : targetTableNames())
        if (found.contains(t))
            ordered << t;
    return ordered;
}

// ---- reading back ----------------------------------------------------------------------------------

namespace {
// A value read from a column as the column holds it (see TargetReader::readRows).
FieldValue readBack(const fb::ColumnInfo& column, const fb::Value& value) {
    // Bytes become blob bytes or text depending on the column. Fixed-length text loses its
    // trailing blanks, matching what setValue and storedValue store.
    switch (value.type) {
    case fb::Value::Type::Null:
        return FieldValue::null();
    case fb::Value::Type::Bytes: {
        if (column.isBlob())
            return FieldValue::bytes(value.bytes);
        // Text comes in the connection's character set, a Unicode column's too.
        QString text = fb::fromWin1252(value.bytes);
        return FieldValue::text(column.isFixedText() ? withoutTrailingBlanks(std::move(text)) : text);
    }
    case fb::Value::Type::Double:
        return FieldValue::number(value.number);
    case fb::Value::Type::Timestamp:
        return FieldValue::dateTime(value.date, value.msecsOfDay);
    }
    // Reached only for a type outside the enumeration, and gives a default FieldValue.
    return {};
}
} // namespace

struct TargetReader::Private {
    fb::Transaction transaction;
};

TargetReader::TargetReader() {
    if (!DM)
        throw Failure(QStringLiteral("The connection to the Firebird database is not open"));
    // Needs a connected module. The read-only transaction is separate from the write batch.
    d_ = std::make_unique<Private>(Private{DM->d()->att().startReadOnlyTransaction()});
}

// A transaction still open is rolled back as it goes: it wrote nothing.
TargetReader::~TargetReader() = default;

void TargetReader::readRows(const TargetTable& table, const std::vector<int>& columns,
                            const std::vector<int>& orderBy,
                            const std::function<void(const std::vector<FieldValue>&)>& onRow) {
    // After finish the transaction is no longer active, and any further read throws.
    if (!d_->transaction.active())
        throw Failure(QStringLiteral("The target's reading has ended"));
    const TargetTablePrivate& t = *table.d();
    std::vector<const fb::ColumnInfo*> read;
    QStringList names;
    for (int c : columns) {
        // openColumn checks each index and requires the table to be open.
        read.push_back(&t.openColumn(c));
        names << table.fieldName(c);
    }
    QStringList order;
    for (int c : orderBy)
        order << table.fieldName(c);
    // The statement is built only from the table's declared names.
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), t.tableName);
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QLatin1Char(','));
    // onRow gets the same vector refilled for each record, so it must copy whatever it keeps.
    std::vector<FieldValue> row(columns.size());
    DM->d()->att().select(d_->transaction, sql, [&](const std::vector<fb::Value>& values) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = readBack(*read[i], values[i]);
        onRow(row);
    });
}

// Committing ends the read-only transaction, after which readRows throws. Calling finish again
// does nothing.
void TargetReader::finish() {
    if (d_->transaction.active())
        d_->transaction.commit();
}
