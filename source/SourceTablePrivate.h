#pragma once
// The inside of a SourceTable: its declared fields, the open Paradox table, the row order chosen by the
// index, the filter and the current row. Tests use declare() to build tables of their own.

#include "ParadoxTable.h"
#include "SourceFilter.h"
#include "fTabelas.h"

#include <QHash>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

enum class SourceFieldKind { Text, Float, Date, Blob };

class SourceFieldImpl;

class SourceTablePrivate {
public:
    SourceTablePrivate(SourceTable* q, QString objectName, QString tableFile, QString indexFieldNames,
                       bool filtered);
    ~SourceTablePrivate();

    // A field read from the table file.
    SourceField& declare(const QString& name, SourceFieldKind kind);
    // A calculated float field, set by the calculation hook for each row read.
    SourceField& declareCalculated(const QString& name);
    // A lookup field: resultField of the lookupTable row whose lookupKeyField equals this row's keyField.
    SourceField& declareLookup(const QString& name, SourceFieldKind kind, const QString& keyField,
                               SourceTable* lookupTable, const QString& lookupKeyField,
                               const QString& resultField);
    // Runs for every row when it is read (the table's OnCalcFields).
    void setCalcFields(std::function<void(SourceTable&)> hook) { calcFields_ = std::move(hook); }
    static void setCalculatedValue(SourceField& field, double value);

    // Filtering switch and the expression, as separate properties.
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }
    void setFilterText(const QString& expression);
    const QString& filterText() const { return filterText_; }
    // A date window instead of an expression (SourceFilter::dateWindow); setting a text drops it.
    struct DateWindow {
        QString field;
        QDate from, to;
    };

    // The Paradox table of an open source table (nullptr when closed) and the current row (-1 at the end).
    const paradox::Table* table() const { return table_ ? &*table_ : nullptr; }
    int currentRow() const {
        if (hiddenRow_ >= 0)
            return hiddenRow_;
        return pos_ < rowCount() ? rows()[size_t(pos_)] : -1;
    }
    // The record of a row of the open table. The last one read is kept, so that the fields of one row
    // (read one after another, several times each) find its block once.
    const paradox::Record& record(int row) const {
        if (row != recordRow_ || !record_) {
            record_.emplace(table_->record(row));
            recordRow_ = row;
        }
        return *record_;
    }
    // Shows each of rows to visit in turn as the current row, then the table's own current row again,
    // however visit ends.
    void visitRows(std::span<const int> rows, const std::function<void()>& visit);
    // The index chosen at open: its fields as the table file names them; empty for the default order.
    const QStringList& activeIndexFields() const { return activeIndex_; }

    // Row of the lookup key among the visible rows; -1 when none matches.
    int findRow(int column, const QString& key);

    const QString& objectName() const { return objectName_; }
    const QString& tableFile() const { return tableFile_; }
    const QString& indexFieldNames() const { return indexFieldNames_; }

private:
    friend class SourceTable;
    friend class SourceFieldImpl;

    void open();
    void close();
    void chooseIndex();
    void applyFilter(); // rebuilds the visible rows from the current filter state
    void moveTo(int pos);
    const std::vector<int>& rows() const { return filterActive_ ? visible_ : order_; }
    int rowCount() const { return int(rows().size()); }
    QString resolveFile() const;

    SourceTable* q_;
    QString objectName_, tableFile_, indexFieldNames_;
    bool filtered_;
    QString filterText_;
    std::optional<DateWindow> dateWindow_;

    std::vector<std::unique_ptr<SourceFieldImpl>> fields_;
    std::function<void(SourceTable&)> calcFields_;
    bool calcPending_ = false; // the calculated fields of the current row are computed when first read
    void calculate();          // runs the hook if it is pending
    std::optional<std::array<QChar, 256>> byteCharacters_; // of the open table's code page, when single-byte

    std::optional<paradox::Table> table_;
    mutable std::optional<paradox::Record> record_; // the last record read (record()), of row recordRow_
    mutable int recordRow_ = -1;
    QStringList activeIndex_;
    std::vector<int> order_;   // all rows in index order
    std::vector<int> visible_; // rows that pass the filter, in index order
    std::vector<int> hidden_;  // rows the filter hides, in index order (kept by the same scan)
    int hiddenRow_ = -1;       // a hidden row being visited (forEachHidden), else -1
    bool filterActive_ = false;
    int pos_ = 0;
    quint64 generation_ = 0; // changes whenever the rows seen change (lookup caches check it)

    // Lookup caches of other tables into this one: column -> (key text -> row).
    struct KeyMap {
        quint64 generation = ~quint64(0);
        QHash<QString, int> rows;
    };
    QHash<int, KeyMap> keyMaps_;
};
