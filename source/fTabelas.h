#pragma once

// The six source tables of the old billing system, read through our own Paradox reader.
// This header is the contract the copiers and the Start command use; the implementation may add members.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class SourceTablePrivate;

// One field of a source table, read from the table's current row. Pointers to fields stay valid while
// the data module lives.
class SourceField {
public:
    virtual ~SourceField() = default;
    virtual QString fieldName() const = 0;
    // Text up to the first zero byte, decoded from the table's code page; neither trimmed nor padded.
    // A blank field gives the empty text.
    virtual QString asString() const = 0;
    // A blank field gives 0.
    virtual double asFloat() const = 0;
    // A date gives that date at 00:00; a blank field gives the zero date-time (1899-12-30 00:00).
    virtual QDateTime asDateTime() const = 0;
    virtual bool isNull() const = 0;
    // A blob's whole content, undecoded; a blank blob gives an empty array. A text field gives the bytes
    // asString decodes.
    virtual QByteArray asBytes() const = 0;
    // A text field of the open table whose code page has one character per byte: the character of each
    // byte, so that asBytes() can be recoded without building the text; nullptr otherwise.
    virtual const std::array<QChar, 256>* byteCharacters() const { return nullptr; }
};

// A source table object (the old TTable): alias, table file, index fields, declared fields, filter.
class SourceTable {
public:
    SourceTable(QString objectName, QString tableFile, QString indexFieldNames, bool filtered);
    ~SourceTable();
    SourceTable(const SourceTable&) = delete;
    SourceTable& operator=(const SourceTable&) = delete;

    const QString& objectName() const;      // "TbClientes"
    const QString& tableFile() const;       // "Clientes.DB"
    const QString& indexFieldNames() const; // "CODIGO", "COD_CLI;MES;ANO", or empty

    // Opens the table file under the alias; opening an open table does nothing. Throws std::exception
    // (a Failure) naming the problem.
    void open();
    void close(); // closing a closed table does nothing
    bool isOpen() const;

    // Visible rows (the filter in force, if any); -1 when no count can be taken.
    int recordCount();
    void first();
    bool eof() const;
    void next();

    // A declared field by name (case-insensitive); throws a Failure for an unknown name.
    SourceField& fieldByName(const QString& name);

    // Sets the filter expression and switches filtering on (when the table allows it); moves to the first
    // visible row. A malformed expression or a constant that does not convert throws a Failure.
    void setFilter(const QString& expression);
    // The same for a date field between two dates, both included, compared as days: what setFilter does
    // with " FIELD >= 'from' AND FIELD <= 'to' ", without passing the dates through a text.
    void setDateWindow(const QString& field, QDate from, QDate to);

    // Filtering switch of the table object, independent of the expression.
    bool filtered() const;

    // The open table's file, the code page its text is decoded with and whether its header named that
    // code page (else it came from the settings); empty, 0 and false when closed.
    QString filePath() const;
    int codePage() const;
    bool codePageFromHeader() const;
    // Every row of the file, whatever the filter; -1 when closed.
    int totalCount() const;
    // The rows the filter in force hides (0 without a filter), kept by the scan that applies the filter.
    int hiddenCount() const;
    // Makes each hidden row the current one in turn (index order) and calls visit; the current row is the
    // same afterwards. The fields read the hidden row while visit runs.
    void forEachHidden(const std::function<void()>& visit);
    // The current row's place among the visible rows (0 for the first); -1 at the end or when closed.
    int position() const;
    // Makes the visible row at a place (see position) the current one while visit runs; the current row
    // is the same afterwards.
    void visitRow(int position, const std::function<void()>& visit);

    SourceTablePrivate* d() const { return d_.get(); }

private:
    std::unique_ptr<SourceTablePrivate> d_;
};

class TF_Tabelas {
public:
    TF_Tabelas();
    ~TF_Tabelas();

    SourceTable TbClientes;
    SourceTable TbCobranca;
    SourceTable TbHistoric;
    SourceTable TbUsuarios;
    SourceTable TbValores;
    SourceTable TbParametros;

    // The billing table's OnCalcFields: VR_TOTAL and VR_PAGAR of the row just read.
    void TbCobrancaCalcFields(SourceTable& DataSet);

private:
    struct CalcFields;
    std::unique_ptr<CalcFields> calc_;
};

// Created by the first AbrirTabelasParadox; lives until the program ends.
extern TF_Tabelas* F_Tabelas;

// Opens the six tables in order; a failure shows the open-failure message (kind 1), requests termination
// and returns (the tables opened before stay open).
void AbrirTabelasParadox();
// Closes the six tables in order; failures propagate to the caller.
void FecharTabelasParadox();
// Sets a table's filter expression and switches filtering on.
void FiltrarTabela(SourceTable& table, const QString& expression);
// The table restricted to the rows whose date field lies between the two dates, both included.
void FiltrarPeriodo(SourceTable& table, const QString& field, QDate from, QDate to);

// The folder of the source tables (the alias); nullopt when it is not configured.
std::optional<QString> PastaTabelasParadox();
// Signs that the old system has the tables in use: its lock files (*.LCK, e.g. PDOXUSRS.LCK) in the
// folder and the network control file they name, if it exists. One text per sign; empty when none.
QStringList TabelasEmUso(const QString& folder);
