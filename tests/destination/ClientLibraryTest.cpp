// A Firebird client library that cannot be loaded: the program's open message, termination requested, and the
// loader's own reason kept among the run's causes. Needs no Firebird, so it also runs in the Windows build.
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
    QString setting;                                // the ClientLibrary line's value; null: no such line
    std::function<QString(const QDir&)> makeLibrary; // writes a file in the folder; returns the setting
};

TEST(TargetClientLibrary, UnloadableLibraryShowsTheOpenMessageAndKeepsTheLoaderReason) {
    const std::vector<UnloadableLibrary> cases = {
#ifdef _WIN32
        // No fbclient.dll beside the program or on PATH.
        {"the default library, not installed", QString(), nullptr},
        {"a Windows path that does not exist", QStringLiteral("C:\\Firebird ausente\\fbclient.dll"), nullptr},
#else
        {"a path that does not exist", QStringLiteral("/nonexistent/Firebird ausente/libfbclient.so"), nullptr},
#endif
        {"a file that is no library", QString(),
         [](const QDir& dir) {
             const QString path = dir.filePath(QStringLiteral("não é uma biblioteca.dll"));
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             f.write("not a library\n");
             return QDir::toNativeSeparators(path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QString setting = c.makeLibrary ? c.makeLibrary(QDir(dir.path())) : c.setting;
        QByteArray ini = "[Firebird]\n";
        if (!setting.isNull())
            ini += "ClientLibrary=" + setting.toUtf8() + "\n";
        const QString iniPath = dir.filePath(QStringLiteral("mudabase.ini"));
        QFile f(iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        qputenv("MUDABASE_CONFIG", QFile::encodeName(iniPath));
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
        }
        EXPECT_TRUE(termination::requested());
        causes::setSink({});
        ASSERT_EQ(recorded.size(), 1);
        EXPECT_TRUE(recorded.front().contains(library)) << recorded.front().toStdString();
        EXPECT_TRUE(recorded.front().contains(reason)) << recorded.front().toStdString() << " / " << reason.toStdString();
        FecharBaseFirebird();
        termination::reset();
        qunsetenv("MUDABASE_CONFIG");
    }
}

} // namespace
