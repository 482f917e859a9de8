#pragma once

// The folders and files of the reports (the run's and verify's).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace report {

// Report files hold the client's data: on Unix a report's folder is made 0700 and its files 0600,
// whatever the umask (elsewhere the system's defaults stay). makeOwnerFolder makes base/name (false when
// it is not made, e.g. because it exists); createOwnerFile creates the file, never opening one that
// exists, and opens it for writing.
bool makeOwnerFolder(const QDir& base, const QString& name);
bool createOwnerFile(QFile& file);

// Makes the folder of one run under base (created if needed): <stamp><suffix>, or <stamp><suffix>-2,
// <stamp><suffix>-3 ... when another run started in the same second has the name. Returns the folder made;
// empty when none could be made.
QString makeRunFolder(const QString& base, const QString& stamp, const QString& suffix = {});

// The start of a report's text file and each of its lines (the text's own line breaks included) as the
// system's editor expects them: on Windows a byte-order mark and CR LF, elsewhere nothing and LF.
QByteArray textFileHead();
QByteArray textFileLine(const QString& text);

} // namespace report
