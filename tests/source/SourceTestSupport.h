#pragma once
// A temporary folder of Paradox tables written by the fixture writer, with a settings file whose alias
// "AliasPexa" points at it (MUDABASE_CONFIG), and a scripted dialog host.

#include "PexaFixtures.h"
#include "ScriptedDialogs.h"
#include "SettingsFile.h"
#include "Termination.h"
#include "fTabelas.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class SourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tables = dir.filePath(QStringLiteral("pexa"));
        QDir().mkpath(tables);
        writeSettings(tables);
        termination::reset();
    }

    void TearDown() override {
        // A fresh data module per test: filters stay in force for the module's life.
        delete F_Tabelas;
        F_Tabelas = nullptr;
        termination::reset();
        qunsetenv("MUDABASE_CONFIG");
    }

    // aliasFolder empty: the settings file has no alias.
    void writeSettings(const QString& aliasFolder, int codePage = 850) {
        SettingsFile s;
        s.set("Paradox", "CodePage", QString::number(codePage));
        if (!aliasFolder.isEmpty())
            s.alias(aliasFolder);
        s.install(dir.filePath(QStringLiteral("mudabase.ini")));
    }

    void writeTables(const fixtures::Options& o = {}) { fixtures::writePexaTables(tables, o); }
    void writeTables(const std::vector<fixtures::Table>& list) {
        for (const auto& t : list)
            fixtures::writeTable(tables, t);
    }

    // The rows of a table as "COL1|COL2|..." of the given fields, from the first row on.
    static QStringList rows(SourceTable& t, const QStringList& names) {
        QStringList out;
        for (t.first(); !t.eof(); t.next()) {
            QStringList values;
            for (const QString& n : names)
                values << t.fieldByName(n).asString();
            out << values.join(QLatin1Char('|'));
        }
        return out;
    }

    // Moves to the row whose field has the value; fails the test when there is none.
    static bool locate(SourceTable& t, const QString& field, const QString& value) {
        for (t.first(); !t.eof(); t.next())
            if (t.fieldByName(field).asString() == value)
                return true;
        ADD_FAILURE() << "no row with " << field.toStdString() << " = " << value.toStdString();
        return false;
    }

    QTemporaryDir dir;
    QString tables;
    ScriptedDialogs dialogs;
};

inline const QString kOpenFailure = QStringLiteral(
    "O banco de dados não pode ser aberto no momento! Caso ele não exista ou não esteja configurado, utilize "
    "o "
    "programa Orvalis.EXE para criá-lo ou configurar o diretório e o nome do banco de dados no arquivo de "
    "inicialização no diretório do sistema.");
