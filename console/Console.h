#pragma once

#include <QStringList>

// The command line: `mudabase copy ...`, `mudabase verify ...`, `mudabase --help`, `mudabase --version`.
// It runs on QtCore alone (no display), through the same copiers as the window.
namespace console {

// Exit statuses.
enum Status { Ok = 0, Failed = 1, Usage = 2, Incomplete = 3 };

// True when the program's arguments ask for the command line rather than the window: any argument but
// Qt's own one-dash window options. An unknown word is then a usage error, not a window.
bool wantsConsole(int argc, char** argv);

// The message printed instead of the window when no display can be opened (status 1).
QString noDisplayText();

// Runs a command; the arguments after the program name. Needs a QCoreApplication.
int run(const QStringList& arguments);

} // namespace console
