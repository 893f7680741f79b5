#pragma once
// Platform-internal services of the application object for the rest of the layer.

#include "platform/Application.h"

#include <QString>

#include <functional>

namespace vx::detail {

// Runs `fn`; an exception that escapes it goes to reportUnhandledException. Inside a
// cooperative thread it runs `fn` unguarded: the thread's own catch-all takes what
// escapes (and a thread being killed must be allowed to unwind).
void callGuarded(const std::function<void()>& fn);

// Raises the application object's Event_EnableMenuItems (guarded); nothing without one.
void raiseApplicationEnableMenuItems();

// The name of the local socket through which a second start reaches the running
// instance. By default a socket in $XDG_RUNTIME_DIR (else the temporary folder) whose
// name is made of the user id and the application folder, so that instances with
// another application folder (tests) never meet. setInstanceName replaces it (an
// empty name returns to the default).
QString instanceName();
void setInstanceName(const QString& name);

} // namespace vx::detail
