#pragma once

#include <QString>

#include <functional>

// The underlying cause of a failure that the user sees only as one of the program's fixed messages (a
// table file that cannot be read, a column of the wrong type, the server's own text). Every cause goes to
// standard error, and to the sink the current run has installed (the run report), if any.
namespace causes {

void record(const QString& text);

// One line for standard error (a cause, a note of the run report). A front end that draws on the terminal
// (the command line's progress bar) installs a printer that clears its drawing first; without one the line
// goes straight to standard error.
void printLine(const QString& text);
void setLinePrinter(std::function<void(const QString&)> printer);

// Installs the sink that receives every recorded cause from now on; an empty function removes it.
void setSink(std::function<void(const QString&)> sink);

// A message the user was shown (a box of the window, a line of the console). It goes only to the sink the
// current run installed, so the run report holds every message exactly as it was shown.
void shown(const QString& text);
void setShownSink(std::function<void(const QString&)> sink);

} // namespace causes
