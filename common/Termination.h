#pragma once

#include <functional>

// The application-level "termination requested" state. Once requested, no question is asked any more
// (Confirma answers No), no further message box is shown, and the program ends when control returns to
// the main event loop. Requested by a failed open step, by Exit outside a run and at the end of every
// run. Exit during a run does not request it (the window remembers the Exit and the end of the run
// requests it), so the boxes of the run's later tables are still shown.
namespace termination {

// Records the request and runs the action, on every call: a quit that the event loop dropped (a window
// refused to close while a run was on) is asked for again by the next request.
void request();
bool requested();

// Action run on each request.
void setAction(std::function<void()> action);

// The program's action: QCoreApplication::quit once control returns to the event loop (the windows are
// asked to close first; the main window refuses while a run is on). The end-to-end tests install it too.
void quitApplicationOnRequest();

// For tests: forget an earlier request.
void reset();

} // namespace termination
