#pragma once

// A settings file for a test, built key by key and written in one go (UTF-8), so that no test writes the
// INI text by hand. Sections and keys keep the order they were first set in; setting a key again replaces
// its value where it stands.
//
//   SettingsFile::embedded().set("Paradox", "CodePage",
//   "850").alias(pexa).install(dir.filePath("mudabase.ini"));

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <utility>

class SettingsFile {
public:
    // The target on the embedded engine, as the tests use it: the Linux client library, SYSDBA, WIN1252.
    static SettingsFile embedded() {
        SettingsFile s;
        s.set("Firebird", "ClientLibrary", QStringLiteral("libfbclient.so.2"))
            .set("Firebird", "User_Name", QStringLiteral("SYSDBA"))
            .set("Firebird", "Password", QStringLiteral("masterkey"))
            .set("Firebird", "CharacterSet", QStringLiteral("WIN1252"));
        return s;
    }

    // The embedded target and the tables in code page 850 ([Paradox] first, as the shipped file has it).
    static SettingsFile embeddedWithCodePage850() {
        SettingsFile s;
        s.set("Paradox", "CodePage", QStringLiteral("850"));
        for (const Section& section : embedded().sections_)
            for (const auto& [key, value] : section.keys)
                s.set(section.name, key, value);
        return s;
    }

    // A section, empty until a key is set in it.
    SettingsFile& section(const QString& name) {
        sectionNamed(name);
        return *this;
    }

    SettingsFile& set(const QString& section, const QString& key, const QString& value) {
        Section& s = sectionNamed(section);
        for (auto& [k, v] : s.keys)
            if (k == key) {
                v = value;
                return *this;
            }
        s.keys.push_back({key, value});
        return *this;
    }
    SettingsFile& set(const char* section, const char* key, const QString& value) {
        return set(QString::fromUtf8(section), QString::fromUtf8(key), value);
    }

    // [Aliases] AliasPexa: the folder of the source tables.
    SettingsFile& alias(const QString& folder) { return set("Aliases", "AliasPexa", folder); }
    // [Report] Folder and Open.
    SettingsFile& reports(const QString& folder, bool open = false) {
        return set("Report", "Folder", folder)
            .set("Report", "Open", open ? QStringLiteral("1") : QStringLiteral("0"));
    }

    QByteArray text() const {
        QByteArray t;
        for (const Section& s : sections_) {
            t += '[' + s.name.toUtf8() + "]\n";
            for (const auto& [key, value] : s.keys)
                t += key.toUtf8() + '=' + value.toUtf8() + '\n';
        }
        return t;
    }

    // Writes the file; a file that cannot be written fails the test.
    const SettingsFile& write(const QString& path) const {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        EXPECT_EQ(f.write(text()), text().size()) << path.toStdString();
        return *this;
    }
    // Writes the file and makes it the settings of this process and its children (MUDABASE_CONFIG).
    const SettingsFile& install(const QString& path) const {
        write(path);
        qputenv("MUDABASE_CONFIG", QFile::encodeName(path));
        return *this;
    }

private:
    struct Section {
        QString name;
        QList<std::pair<QString, QString>> keys;
    };

    Section& sectionNamed(const QString& name) {
        for (Section& s : sections_)
            if (s.name == name)
                return s;
        sections_.push_back({name, {}});
        return sections_.back();
    }

    QList<Section> sections_;
};
