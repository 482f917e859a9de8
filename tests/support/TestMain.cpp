// The main of every test executable: a QApplication on the offscreen platform (unless the environment
// names another), then GoogleTest.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
#ifndef _WIN32
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif // the Windows build runs on its own platform plugin (under Wine, on a private X server)
    // The embedded Firebird engine keeps its lock files in /tmp/firebird unless told otherwise; give each
    // test process a folder of its own so tests never share or need root-owned locks.
    QTemporaryDir lockDir(QDir::tempPath() + QStringLiteral("/mudabase-fblock-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && lockDir.isValid())
        qputenv("FIREBIRD_LOCK", lockDir.path().toLocal8Bit());
    // Run reports and any other user data go to a folder of the process's own, never to the user's.
    QTemporaryDir dataDir(QDir::tempPath() + QStringLiteral("/mudabase-data-XXXXXX"));
    if (dataDir.isValid())
        qputenv("XDG_DATA_HOME", dataDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
