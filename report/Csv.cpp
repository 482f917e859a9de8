/*
 * Turns rows of text cells into ';'-separated UTF-8 records and writes them to a report file.
 * csvLine builds the text, csvRecord adds CR LF, and csvHead puts the byte-order mark before the
 * heading record. CsvFile creates its file through createOwnerFile and then appends records.
 */
#include "Csv.h"

#include "ReportFiles.h"

namespace report {

QString csvLine(const QStringList& cells) {
    QStringList out;
    out.reserve(cells.size());
    for (QString c : cells) {
        // One line per row: line breaks inside a value become blanks.
        c.replace(QLatin1String("\r\n"), QLatin1String(" "));
        c.replace(QLatin1Char('\n'), QLatin1Char(' '));
        c.replace(QLatin1Char('\r'), QLatin1Char(' '));
        // Quoted when a cell holds the separator or a quote, or has a blank at either end, inner
        // quotes doubled: {x;y, say "hi", a} gives "x;y";"say ""hi""";a.
        if (c.contains(QLatin1Char(';')) || c.contains(QLatin1Char('"')) || c.startsWith(QLatin1Char(' ')) ||
            c.endsWith(QLatin1Char(' '))) {
            c.replace(QLatin1Char('"'), QLatin1String("\"\""));
            c = QLatin1Char('"') + c + QLatin1Char('"');
        }
        out << c;
    }
    return out.join(QLatin1Char(';'));
}

QByteArray csvHead(const QStringList& headings) {
    return "\xEF\xBB\xBF" + csvRecord(headings);
}

QByteArray csvRecord(const QStringList& cells) {
    return csvLine(cells).toUtf8() + "\r\n";
}

bool CsvFile::create(const QString& path, const QStringList& headings) {
    file_.setFileName(path);
    return createOwnerFile(file_) && put(csvHead(headings));
}

bool CsvFile::write(const QStringList& cells) {
    return put(csvRecord(cells));
}

// False when the file is not open, so writes after a failed create or a close fail, and a short
// write counts as a failure.
bool CsvFile::put(const QByteArray& bytes) {
    return file_.isOpen() && file_.write(bytes) == bytes.size();
}

bool CsvFile::flush() {
    return file_.isOpen() && file_.flush();
}

bool CsvFile::close() {
    if (!file_.isOpen())
        return false;
    const bool flushed = file_.flush();
    file_.close();
    return flushed && file_.error() == QFileDevice::NoError;
}

} // namespace report
