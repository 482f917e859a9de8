/*
 * Holds the termination flag and the action as file-level state; reset clears only the flag and
 * keeps the installed action.
 */
#include "Termination.h"

#include <QCoreApplication>
#include <QTimer>

namespace termination {
namespace {
bool g_requested = false;
std::function<void()> g_action;
} // namespace

void request() {
    g_requested = true;
    if (g_action)
        g_action();
}

bool requested() {
    return g_requested;
}

void setAction(std::function<void()> action) {
    g_action = std::move(action);
}

void quitApplicationOnRequest() {
    setAction([] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); });
}

void reset() {
    g_requested = false;
}

} // namespace termination
