// The main of every test executable: a QApplication on the offscreen platform (unless the environment
// names another), then GoogleTest.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The embedded Firebird engine keeps its lock files in /tmp/firebird unless told otherwise; give each
    // test process a folder of its own so tests never share or need root-owned locks.
    QTemporaryDir lockDir(QDir::tempPath() + QStringLiteral("/mudabase-fblock-XXXXXX"));
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && lockDir.isValid())
        qputenv("FIREBIRD_LOCK", lockDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
