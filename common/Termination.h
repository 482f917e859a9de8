#pragma once

#include <functional>

// The application-level "termination requested" state. Once requested, no question is asked any more
// (Confirma answers No), no further message box is shown, and the program ends when control returns to
// the main event loop. The program installs the action that ends the event loop; tests do not, and reset
// the state between cases.
namespace termination {

void request();
bool requested();

// Action run once on the first request (the program queues QCoreApplication::quit).
void setAction(std::function<void()> action);

// For tests: forget an earlier request.
void reset();

} // namespace termination
