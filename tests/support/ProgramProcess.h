#pragma once

// The built program, as the tests start it with QProcess: its path, and an environment without a display so
// that a command-line run is seen as one.

#include <QProcessEnvironment>
#include <QString>

inline const QString kProgram = QStringLiteral(MUDABASE_BINARY_DIR "/app/mudabase");

// This process's environment without a display (neither X, Wayland nor a Qt platform), extra on top.
inline QProcessEnvironment noDisplayEnvironment(const QProcessEnvironment& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(v));
    for (const QString& k : extra.keys())
        env.insert(k, extra.value(k));
    return env;
}
