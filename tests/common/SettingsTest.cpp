// The settings file: every value read exactly as written, which file is used, and the accessors' defaults.
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    // Creates the parent folders first, so nested paths such as env/mudabase.ini or
    // appdata/Mudabase/mudabase.ini can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Truncate lets a shorter case fully replace the previous case's contents in the same file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
public:
    // Whether the variable was set and its old value are read before set() overwrites them.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        set(value);
    }
    // Uses had_ to put back an unset variable as unset, not as an empty value.
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    void set(const QByteArray& value) {
        // A null QByteArray unsets the variable, while an empty but non-null one sets it to the
        // empty text; QByteArray() therefore removes it.
        if (value.isNull())
            qunsetenv(name_);
        else
            qputenv(name_, value);
    }

private:
    const char* name_;
    // Needed because qgetenv returns an empty array both for an unset variable and for one set to
    // empty.
    bool had_;
    QByteArray old_;
};

// Keeps absent and empty apart in failure messages: std::nullopt gives (absent), an empty string
// gives "".
std::string show(const std::optional<QString>& v) {
    return v ? "\"" + v->toStdString() + "\"" : std::string("(absent)");
}

struct ValueCase {
    const char* what;
    QByteArray file;
    const char* section;
    const char* key;
    // std::nullopt means the key must be reported absent; an empty QString means present but
    // empty.
    std::optional<QString> expected;
};

TEST(Settings, ValuesAreReadExactlyAsWritten) {
    const std::vector<ValueCase> cases = {
        {"comma in a folder", "[Aliases]\nAliasPexa=/dados/Pexa, copia\n", "Aliases", "AliasPexa",
         QStringLiteral("/dados/Pexa, copia")},
        {"comma in a password", "[Firebird]\nPassword=quill,brow\n", "Firebird", "Password",
         QStringLiteral("quill,brow")},
        {"semicolon inside a value", "[Firebird]\nPassword=quill;brow\n", "Firebird", "Password",
         QStringLiteral("quill;brow")},
        {"hash inside and at the start of a value", "[Firebird]\nPassword=#quill#brow\n", "Firebird",
         "Password", QStringLiteral("#quill#brow")},
        {"quotes inside a value", "[Firebird]\nPassword=qu\"ill'brow\"\n", "Firebird", "Password",
         QStringLiteral("qu\"ill'brow\"")},
        {"a wholly quoted value keeps its blanks, commas and semicolons",
         "[Firebird]\nPassword=\"  quill, brow; \"\n", "Firebird", "Password",
         QStringLiteral("  quill, brow; ")},
        {"one quote alone is a value", "[Firebird]\nPassword=\"\n", "Firebird", "Password",
         QStringLiteral("\"")},
        {"backslashes in a Windows folder", "[Aliases]\nAliasPexa=C:\\Pexa\\Dados\n", "Aliases", "AliasPexa",
         QStringLiteral("C:\\Pexa\\Dados")},
        {"backslashes in a quoted network folder", "[Aliases]\nAliasPexa=\"\\\\servidor\\pexa\\\"\n",
         "Aliases", "AliasPexa", QStringLiteral("\\\\servidor\\pexa\\")},
        {"backslash sequences that look like escapes",
         "[Firebird]\nClientLibrary=C:\\novo\\tabelas\\x41.dll\n", "Firebird", "ClientLibrary",
         QStringLiteral("C:\\novo\\tabelas\\x41.dll")},
        {"non-ASCII (UTF-8)", "[Aliases]\nAliasPexa=/dados/Faturação Çé\n", "Aliases", "AliasPexa",
         QStringLiteral("/dados/Faturação Çé")},
        {"non-ASCII in a file not saved as UTF-8", "[Aliases]\nAliasPexa=/dados/Fatura\xe7\xe3o\n", "Aliases",
         "AliasPexa", QStringLiteral("/dados/Faturação")},
        // What an old Notepad saves as ANSI: Windows-1252, whose 0x80..0x9F are dashes, quotes, the euro
        // sign.
        {"Windows-1252 dashes and quotes in a file not saved as UTF-8",
         "[Aliases]\nAliasPexa=C:\\Pexa \x96 Cobran\xe7"
         "a \x93"
         "2010\x94 \x80\n",
         "Aliases", "AliasPexa", QString::fromUtf8("C:\\Pexa – Cobrança “2010” €")},
        {"byte-order mark before the first section", "\xEF\xBB\xBF[Firebird]\nUser_Name=sysdba\n", "Firebird",
         "User_Name", QStringLiteral("sysdba")},
        {"Windows line ends and blanks around key and value", "[Firebird]\r\n  User_Name =  sysdba  \r\n",
         "Firebird", "User_Name", QStringLiteral("sysdba")},
        {"an '=' inside the value", "[Firebird]\nPassword=a=b=\n", "Firebird", "Password",
         QStringLiteral("a=b=")},
        {"empty value is present and empty", "[Firebird]\nPassword=\n", "Firebird", "Password", QString("")},
        {"absent key", "[Firebird]\nUser_Name=sysdba\n", "Firebird", "Password", std::nullopt},
        {"same key in another section", "[Aliases]\nPassword=x\n[Firebird]\n", "Firebird", "Password",
         std::nullopt},
        {"commented-out lines", "[Firebird]\n; Password=a\n  # Password=b\n", "Firebird", "Password",
         std::nullopt},
        {"section and key names ignore case", "[firebird]\nPASSWORD=x\n", "Firebird", "Password",
         QStringLiteral("x")},
        {"the last of a repeated key", "[Firebird]\nPassword=a\nPassword=b\n", "Firebird", "Password",
         QStringLiteral("b")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("mudabase.ini"));
    // Points the settings lookup at the temporary file, so no real settings file is read or
    // changed.
    ScopedEnv config("MUDABASE_CONFIG", QFile::encodeName(ini));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case rewrites the same file, so the expectations only hold if each lookup sees the
        // file's current contents.
        writeFile(ini, c.file);
        const auto got = settings::value(QLatin1String(c.section), QLatin1String(c.key));
        EXPECT_EQ(show(got), show(c.expected));
    }

    // The same through the accessors the program uses.
    writeFile(ini, "[Aliases]\nAliasPexa=/dados/Pexa, copia\n[Firebird]\nPassword=quill,brow\n"
                   "ClientLibrary=C:\\Program Files\\Firebird\\fbclient.dll\n");
    // The accessors return the same raw text, commas included, as the generic lookup.
    EXPECT_EQ(show(settings::aliasPath(QStringLiteral("AliasPexa"))), "\"/dados/Pexa, copia\"");
    EXPECT_EQ(show(settings::password()), "\"quill,brow\"");
    // clientLibrary returns a plain QString rather than an optional.
    EXPECT_EQ(settings::clientLibrary().toStdString(), "C:\\Program Files\\Firebird\\fbclient.dll");
}

TEST(Settings, AccessorsDefaultsAndLimits) {
#ifdef _WIN32
    const QString defaultLibrary = QStringLiteral("fbclient.dll");
#else
    // With no ClientLibrary setting, the expected name is the platform's Firebird client library.
    const QString defaultLibrary = QStringLiteral("libfbclient.so.2");
#endif
    struct Case {
        const char* what;
        QByteArray file;
        int codePage, commitEvery, connectTimeout;
        bool reportOpen;
        std::optional<QString> reportFolder, alias, password;
        QString clientLibrary, characterSet;
    };
    // Traced from the table: empty CodePage, CommitEvery and ConnectTimeout fall back to 437, 1
    // and 15, while Folder and Password come back present and empty and an empty alias counts as
    // absent. ConnectTimeout=0 is kept, but CommitEvery=0 or -5 gives 1; CodePage=-3 and
    // ConnectTimeout=soon fall back too. Open accepts no, FALSE and 0 as false, and yes as true.
    const std::vector<Case> cases = {
        {"no file at all",
         {},
         437,
         1,
         15,
         true,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         defaultLibrary,
         QStringLiteral("WIN1252")},
        {"empty values",
         "[Aliases]\nAliasPexa=\n[Paradox]\nCodePage=\n[Firebird]\nClientLibrary=\nPassword=\n"
         "CharacterSet=\nCommitEvery=\nConnectTimeout=\n[Report]\nFolder=\nOpen=\n",
         437, 1, 15, true, QString(""), std::nullopt, QString(""), defaultLibrary, QStringLiteral("WIN1252")},
        {"values given",
         "[Aliases]\nAliasPexa=/d\n[Paradox]\nCodePage=850\n[Firebird]\nClientLibrary=lib.so\n"
         "Password=p\nCharacterSet=UTF8\nCommitEvery=500\nConnectTimeout=0\n[Report]\n"
         "Folder=C:\\Relatórios\nOpen=no\n",
         850, 500, 0, false, QStringLiteral("C:\\Relatórios"), QStringLiteral("/d"), QStringLiteral("p"),
         QStringLiteral("lib.so"), QStringLiteral("UTF8")},
        {"out of range and unreadable numbers",
         "[Paradox]\nCodePage=-3\n[Firebird]\nCommitEvery=0\n"
         "ConnectTimeout=soon\n[Report]\nOpen=FALSE\n",
         437, 1, 15, false, std::nullopt, std::nullopt, std::nullopt, defaultLibrary,
         QStringLiteral("WIN1252")},
        {"negative commit count, report open spelled out", "[Firebird]\nCommitEvery=-5\n[Report]\nOpen=yes\n",
         437, 1, 15, true, std::nullopt, std::nullopt, std::nullopt, defaultLibrary,
         QStringLiteral("WIN1252")},
        {"report off with 0", "[Report]\nOpen=0\n", 437, 1, 15, false, std::nullopt, std::nullopt,
         std::nullopt, defaultLibrary, QStringLiteral("WIN1252")},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("mudabase.ini"));
    ScopedEnv config("MUDABASE_CONFIG", QFile::encodeName(ini));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file first makes the no-file case truly have no file and keeps no earlier
        // case's contents around.
        QFile::remove(ini);
        // The no-file case has a null file, so nothing is written; a non-null empty array would
        // write an empty file instead.
        if (!c.file.isNull())
            writeFile(ini, c.file);
        EXPECT_EQ(settings::paradoxCodePage(), c.codePage);
        EXPECT_EQ(settings::commitEvery(), c.commitEvery);
        EXPECT_EQ(settings::connectTimeout(), c.connectTimeout);
        EXPECT_EQ(settings::reportOpen(), c.reportOpen);
        EXPECT_EQ(show(settings::reportFolder()), show(c.reportFolder));
        EXPECT_EQ(show(settings::aliasPath(QStringLiteral("AliasPexa"))), show(c.alias));
        EXPECT_EQ(show(settings::password()), show(c.password));
        EXPECT_EQ(settings::clientLibrary(), c.clientLibrary);
        EXPECT_EQ(settings::characterSet(), c.characterSet);
    }
}

// Which file is read: MUDABASE_CONFIG first of all, then the platform's places in order.
TEST(Settings, FileLookupOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fromEnvironment = dir.filePath(QStringLiteral("env/mudabase.ini"));
#ifdef _WIN32
    // Beside the executable, then %APPDATA%\Mudabase.
    const QString first =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("mudabase.ini"));
    const QString second = dir.filePath(QStringLiteral("appdata/Mudabase/mudabase.ini"));
    ScopedEnv place("APPDATA",
                    QDir::toNativeSeparators(dir.filePath(QStringLiteral("appdata"))).toLocal8Bit());
    // The folder beside the executable is real, not temporary; the test writes and later deletes a
    // file there, so an existing one would be overwritten and lost.
    ASSERT_FALSE(QFile::exists(first)) << "a settings file is already beside the test program";
#else
    // The user's config folder; the system's (/etc/xdg) is not written by a test.
    const QString first = dir.filePath(QStringLiteral("config/Mudabase/mudabase.ini"));
    // Left empty off Windows, so the steps for a second place are skipped.
    const QString second;
    ScopedEnv place("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
#endif
    // The variable is unset for the first lookups and restored when the test ends.
    ScopedEnv config("MUDABASE_CONFIG", QByteArray());
    const auto user = [] { return settings::userName().toStdString(); };

    writeFile(first, "[Firebird]\nUser_Name=first\n");
    if (!second.isEmpty())
        writeFile(second, "[Firebird]\nUser_Name=second\n");
    writeFile(fromEnvironment, "[Firebird]\nUser_Name=environment\n");

    // With MUDABASE_CONFIG unset and files in both places, the first place wins.
    EXPECT_EQ(user(), "first");
    // fromNativeSeparators lets a path returned with backslashes on Windows compare equal to the
    // expected one.
    EXPECT_EQ(QDir::fromNativeSeparators(settings::filePath()), first);

    // Once set, the variable wins even though the file in the first place still exists.
    config.set(QFile::encodeName(fromEnvironment));
    EXPECT_EQ(user(), "environment");
    config.set(QByteArray());

    // With the first file gone, the lookup falls through to the second place, which only Windows
    // has here.
    QFile::remove(first);
    if (!second.isEmpty()) {
        EXPECT_EQ(user(), "second");
        EXPECT_EQ(QDir::fromNativeSeparators(settings::filePath()), second);
    }
}

} // namespace
