#pragma once

// A temporary folder with a settings file and target databases made from the shipped schema, for the
// target tests. Databases are embedded (a plain path); the test main gives the process its own lock folder.

#include "Causes.h"
#include "ConnectParams.h"
#include "FbDatabase.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "SettingsFile.h"
#include "TargetSchema.h"
#include "Termination.h"
#include "fDM.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline const QString kOpenFailureText = QString::fromUtf8(
    "O banco de dados não pode ser aberto no momento! Caso ele não exista ou não esteja configurado, utilize "
    "o "
    "programa Orvalis.EXE para criá-lo ou configurar o diretório e o nome do banco de dados no arquivo de "
    "inicialização no diretório do sistema.. Base Firebird.");

inline const QString kSampleText = QString::fromUtf8("Cobrança Históricos Usuários ÇÃÕ");

class TargetDir {
public:
    TargetDir() {
        EXPECT_TRUE(dir.isValid());
        writeSettings();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes the settings file and points MUDABASE_CONFIG at it.
    void writeSettings(const QString& library = QStringLiteral("libfbclient.so.2"),
                       const QString& user = QStringLiteral("SYSDBA"),
                       const QString& password = QStringLiteral("masterkey")) {
        writeSettings(SettingsFile::embedded()
                          .set("Firebird", "ClientLibrary", library)
                          .set("Firebird", "User_Name", user)
                          .set("Firebird", "Password", password));
    }
    void writeSettings(const SettingsFile& file) {
        settings_ = file;
        file.install(dir.filePath(QStringLiteral("mudabase.ini")));
    }
    // The settings last written, to change and write again.
    SettingsFile settings() const { return settings_; }

    static fb::ConnectParams params() { return target::connectParams(); }

    // The shipped schema with each (from, to) replacement applied to its text, then the extra statements.
    static QStringList schema(const QList<std::pair<QString, QString>>& replacements = {},
                              const QStringList& extra = {}) {
        QStringList s = readSqlStatements(targetSchemaPath());
        for (QString& stmt : s)
            for (const auto& [from, to] : replacements)
                stmt.replace(from, to);
        return s + extra;
    }

    // Creates a database at name (in this folder) and returns its path.
    QString createDatabase(const QString& name, const QStringList& statements = schema()) const {
        const QString p = path(name);
        QFile::remove(p);
        createTargetDatabase(settings::clientLibrary(), p, params(), statements);
        return p;
    }

    QTemporaryDir dir;

private:
    SettingsFile settings_;
};

// A test's fresh start on a target database: the settings written again, the target opened, its six tables
// emptied.
inline void openEmptiedTarget(TargetDir& dir, const QString& database) {
    termination::reset();
    dir.writeSettings();
    AbrirBaseFirebird(database);
    ASSERT_TRUE(DM && DM->connected());
    for (const char* t : {"COBRANCA", "CLIENTES", "VALORES", "HISTORIC", "PARA_SIS", "PSWPEXA"})
        ExcluirTabelaDestino(QString::fromLatin1(t));
}

// An open of the target that fails: the program's open-failure box alone, termination requested, no
// connection. What the box showed and the causes recorded meanwhile are returned.
struct FailedOpen {
    QStringList texts;   // of the boxes shown
    QStringList details; // behind each box's details button
    QStringList causes;
};
inline FailedOpen openExpectingFailure(const QString& database) {
    FailedOpen failed;
    causes::setSink([&](const QString& text) { failed.causes << text; });
    ScriptedDialogs dialogs;
    AbrirBaseFirebird(database);
    causes::setSink({});
    EXPECT_EQ(dialogs.texts(), QStringList{kOpenFailureText});
    EXPECT_TRUE(termination::requested());
    EXPECT_FALSE(DM->connected());
    failed.texts = dialogs.texts();
    for (const auto& box : dialogs.shown)
        failed.details << box.details;
    return failed;
}

// A separate attachment for checking what reached the database.
class Checker {
public:
    explicit Checker(const QString& database)
        : att(fb::loadClient(settings::clientLibrary()), database, TargetDir::params()) {}
    fb::Rows rows(const QString& sql, const std::vector<fb::Param>& params = {}) {
        return att.query(sql, params);
    }
    QByteArray value(const QString& sql, const std::vector<fb::Param>& params = {}) {
        const fb::Rows r = rows(sql, params);
        if (r.empty() || r.front().empty() || !r.front().front())
            return QByteArrayLiteral("<null>");
        return *r.front().front();
    }
    int count(const QString& table) { return value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }
    fb::Attachment att;
};
