#pragma once

// The one CSV writer of the reports (refused.csv, left-out.csv, verify's differences.csv): one cell per
// field, ';' between cells, a cell quoted when needed, every line ended by CR LF, UTF-8 after a byte-order
// mark (a spreadsheet on Windows then reads UTF-8).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace report {

// One row's cells as one line (without its end): line breaks inside a value become blanks.
QString csvLine(const QStringList& cells);
// The start of every CSV file of a report: the byte-order mark and the heading line.
QByteArray csvHead(const QStringList& headings);
// One row, ended by CR LF.
QByteArray csvRecord(const QStringList& cells);

// One CSV file of a report, written row by row. It holds the client's data: it is created for its owner
// only and never over a file that exists (see createOwnerFile).
class CsvFile {
public:
    // Creates the file and writes the heading line; false when either fails.
    bool create(const QString& path, const QStringList& headings);
    // One row; false when it could not be written. flush() makes it reach the disk at once.
    bool write(const QStringList& cells);
    bool flush();
    // Flushes and closes; false when something written did not reach the file.
    bool close();
    QString fileName() const { return file_.fileName(); }

private:
    bool put(const QByteArray& bytes);
    QFile file_;
};

} // namespace report
