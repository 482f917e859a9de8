/*
 * Finds the schema file named at build time, cuts a DDL file into single statements, and passes
 * those statements, with the loaded client library, to database creation.
 */
#include "TargetSchema.h"

#include "Failure.h"
#include "FbDatabase.h"

#include <QFile>
#include <QRegularExpression>

QString targetSchemaPath() {
    return QStringLiteral(MUDABASE_TARGET_SCHEMA);
}

QStringList readSqlStatements(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    QString text = QString::fromUtf8(f.readAll());
    // No string literal in our DDL holds "--" or ';', so a plain split is enough.
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    QStringList out;
    // Splitting at every ';' drops the separators. Pieces that are empty once trimmed, such as the
    // one after the last statement, are skipped.
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString s = part.trimmed();
        if (!s.isEmpty())
            out << s;
    }
    return out;
}

void createTargetDatabase(const QString& clientLibrary, const QString& path, const fb::ConnectParams& params,
                          const QStringList& statements) {
    fb::createDatabase(fb::loadClient(clientLibrary), path, params, statements);
}
