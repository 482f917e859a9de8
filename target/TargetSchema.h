#pragma once

#include "FbAttachment.h"

#include <QString>
#include <QStringList>

// The shipped DDL of the target database (config/target-schema.sql) and a way to create a database from it,
// for tests, the demo and the benchmarks. The program itself never creates or alters tables.

// The schema file in the source tree.
QString targetSchemaPath();

// The statements of a DDL file: "--" comments removed, split at ';', blanks trimmed, empty ones dropped.
// Throws Failure when the file cannot be read.
QStringList readSqlStatements(const QString& path);

// Creates a database at path with the schema of targetSchemaPath() (or the statements given); throws.
void createTargetDatabase(const QString& clientLibrary, const QString& path, const fb::ConnectParams& params,
                          const QStringList& statements = readSqlStatements(targetSchemaPath()));
