#pragma once

// What the command-line tests share: the built program started with QProcess with no display and no Qt
// platform named, and a temporary folder with the source tables' folder, a settings file for the embedded
// target and the target's path.

#include "ProgramProcess.h"
#include "SettingsFile.h"
#include "TargetTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

struct Result {
    int status = -1;
    QString out;
    QString err;
};

inline std::string show(const Result& r) {
    return (QStringLiteral("status %1\nstdout:\n%2\nstderr:\n%3").arg(r.status).arg(r.out, r.err))
        .toStdString();
}

class ConsoleFixture : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        pexa = dir.filePath(QStringLiteral("pexa"));
        QDir().mkpath(pexa);
        ini = dir.filePath(QStringLiteral("mudabase.ini"));
        writeIni(ini, pexa);
        qputenv("MUDABASE_CONFIG", QFile::encodeName(ini));
        target = dir.filePath(QStringLiteral("target.fdb"));
    }

    // The embedded target, reports beside the file; commitEvery, when given, as [Firebird] CommitEvery.
    static void writeIni(const QString& path, const QString& alias, const QString& commitEvery = {}) {
        SettingsFile s = SettingsFile::embeddedWithCodePage850();
        if (!commitEvery.isEmpty())
            s.set("Firebird", "CommitEvery", commitEvery);
        s.set("Report", "Folder", QFileInfo(path).absolutePath() + QStringLiteral("/reports"));
        if (!alias.isEmpty())
            s.alias(alias);
        s.write(path);
    }

    // A target made from the shipped schema with each replacement applied and the extra statements run
    // (at the fixture's target path unless another is given).
    void createTarget(const QStringList& extra = {}, const QString& path = {},
                      const QList<std::pair<QString, QString>>& replacements = {}) {
        createTargetDatabase(settings::clientLibrary(), path.isEmpty() ? target : path, TargetDir::params(),
                             TargetDir::schema(replacements, extra));
    }

    // The program with no display, to its end; setup may change the process before it starts.
    static Result run(const QStringList& args, const QProcessEnvironment& extraEnv = {},
                      const std::function<void(QProcess&)>& setup = {}) {
        QProcess p;
        p.setProcessEnvironment(noDisplayEnvironment(extraEnv));
        if (setup)
            setup(p);
        p.start(kProgram, args);
        Result r;
        if (!p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "mudabase " << args.join(QLatin1Char(' ')).toStdString()
                          << " did not end normally";
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.status = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QTemporaryDir dir;
    QString pexa, ini, target;
};
