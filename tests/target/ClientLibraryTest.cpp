// A Firebird client library that cannot be loaded: the program's open message, termination requested, what to
// check in Portuguese behind the box's details and among the run's causes, followed by the loader's own
// reason. Needs no Firebird, so it also runs in the Windows build.
#include "Causes.h"
#include "ScriptedDialogs.h"
#include "Settings.h"
#include "TargetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>

namespace {

struct UnloadableLibrary {
    const char* what;
    QString setting;                                 // the ClientLibrary line's value; null: no such line
    std::function<QString(const QDir&)> makeLibrary; // writes a file in the folder; returns the setting
    const char* cause;                               // the Portuguese sentence's telling part
};

// A file with the headers of a 32-bit Windows DLL and nothing else.
QString write32BitDll(const QDir& dir) {
    QByteArray pe(512, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = char(0x80); // e_lfanew
    pe.replace(0x80, 4, QByteArray("PE\0\0", 4));
    pe[0x84] = char(0x4C); // IMAGE_FILE_MACHINE_I386
    pe[0x85] = char(0x01);
    const QString path = dir.filePath(QStringLiteral("Firebird 32 bits/fbclient.dll"));
    dir.mkpath(QStringLiteral("Firebird 32 bits"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pe);
    return QDir::toNativeSeparators(path);
}

TEST(TargetClientLibrary, UnloadableLibraryShowsTheOpenMessageAndKeepsTheLoaderReason) {
    const std::vector<UnloadableLibrary> cases = {
#ifdef _WIN32
        // No fbclient.dll beside the program or on PATH.
        {"the default library, not installed", QString(), nullptr, "não foi encontrada"},
        {"a Windows path that does not exist", QStringLiteral("C:\\Firebird ausente\\fbclient.dll"), nullptr,
         "não foi encontrada"},
#else
        {"a path that does not exist", QStringLiteral("/nonexistent/Firebird ausente/libfbclient.so"),
         nullptr, "não foi encontrada"},
#endif
        {"a 32-bit client", QString(), write32BitDll, "é de 32 bits; o programa precisa da de 64 bits"},
        {"a file that is no library", QString(),
         [](const QDir& dir) {
             const QString path = dir.filePath(QStringLiteral("não é uma biblioteca.dll"));
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             f.write("not a library\n");
             return QDir::toNativeSeparators(path);
         },
         "não pôde ser carregada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QString setting = c.makeLibrary ? c.makeLibrary(QDir(dir.path())) : c.setting;
        SettingsFile ini;
        ini.section(QStringLiteral("Firebird"));
        if (!setting.isNull())
            ini.set("Firebird", "ClientLibrary", setting);
        ini.install(dir.filePath(QStringLiteral("mudabase.ini")));
        const QString library = settings::clientLibrary();
        ASSERT_EQ(library, setting.isNull() ? QStringLiteral("fbclient.dll") : setting);

        QLibrary probe(library);
        ASSERT_FALSE(probe.load());
        const QString reason = probe.errorString();

        QStringList recorded;
        causes::setSink([&](const QString& text) { recorded << text; });
        termination::reset();
        {
            ScriptedDialogs dialogs;
            AbrirBaseFirebird(dir.filePath(QStringLiteral("base.fdb")));
            EXPECT_EQ(dialogs.texts(), QStringList{kOpenFailureText});
            ASSERT_EQ(dialogs.shown.size(), 1);
            const QString details = dialogs.shown.front().details;
            EXPECT_TRUE(details.startsWith(QStringLiteral("A biblioteca cliente do Firebird")))
                << details.toStdString();
            EXPECT_TRUE(details.contains(QString::fromUtf8(c.cause))) << details.toStdString();
            EXPECT_TRUE(details.contains(QString::fromUtf8("\nDetalhe técnico: ")) &&
                        details.contains(reason))
                << details.toStdString();
        }
        EXPECT_TRUE(termination::requested());
        causes::setSink({});
        ASSERT_EQ(recorded.size(), 1);
        EXPECT_TRUE(recorded.front().contains(library)) << recorded.front().toStdString();
        EXPECT_TRUE(recorded.front().contains(QString::fromUtf8(c.cause))) << recorded.front().toStdString();
        EXPECT_TRUE(recorded.front().contains(reason))
            << recorded.front().toStdString() << " / " << reason.toStdString();
        FecharBaseFirebird();
        termination::reset();
        qunsetenv("MUDABASE_CONFIG");
    }
}

// A library that loads but is not a Firebird 3 client.
TEST(TargetClientLibrary, ALibraryWithoutTheClientEntryPointsIsNamedSo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
#ifdef _WIN32
    const QString library = QStringLiteral("Qt6Core.dll");
#else
    const QString library = QStringLiteral("libQt6Core.so.6");
#endif
    SettingsFile()
        .set("Firebird", "ClientLibrary", library)
        .install(dir.filePath(QStringLiteral("mudabase.ini")));
    termination::reset();
    {
        ScriptedDialogs dialogs;
        AbrirBaseFirebird(dir.filePath(QStringLiteral("base.fdb")));
        EXPECT_EQ(dialogs.texts(), QStringList{kOpenFailureText});
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown.front().details.startsWith(
            QString::fromUtf8("\"%1\" não é a biblioteca cliente do Firebird 3").arg(library)))
            << dialogs.shown.front().details.toStdString();
    }
    FecharBaseFirebird();
    termination::reset();
    qunsetenv("MUDABASE_CONFIG");
}

} // namespace
