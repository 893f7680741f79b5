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

// Held on the GUI thread by a handler for as long as it runs turns of the event loop of
// its own: a list's sort (the windows paint while it works), a housekeeping pause, a
// message box or dialog waited for outside a cooperative thread. Whatever those turns
// handle would otherwise close or free windows, controls and lists under the handler's
// frames. So while any hold is up:
//  - a termination (SIGTERM, the end of the session) answers the open dialogs as Cancel
//    and marks the program as ending at once, but its application event waits;
//  - quit() closes nothing and returns Later, and is carried out later; endNow() waits;
//  - a window's close waits (Later), and a window closed already is kept, not freed;
//  - a control taken out of its window (Window::removeControl) is kept, not freed;
//  - what a later start hands over (documents to open, a reopen) waits.
// What waited is carried out once the last hold has gone, on a later turn of the event
// loop, after the handler has returned, with no further event needed: the last hold's
// end also wakes the event loop for the user input the handler's turns left queued
// (the window manager's close among it). Nothing without an application object.
class CloseHold {
public:
    CloseHold();
    ~CloseHold();
    CloseHold(const CloseHold&) = delete;
    CloseHold& operator=(const CloseHold&) = delete;

private:
    Application* app_;  // whose close waits
};

// A CloseHold is up.
bool closeHeld();

// Runs `fn` now when no CloseHold is up; else once the last has gone, on a later turn of
// the event loop, in the order asked. Dropped with the application object.
void afterCloseHolds(std::function<void()> fn);

// The name of the local socket through which a second start reaches the running
// instance. By default a socket in $XDG_RUNTIME_DIR (else the temporary folder) whose
// name is made of the user id and the application folder, so that instances with
// another application folder (tests) never meet. setInstanceName replaces it (an
// empty name returns to the default).
QString instanceName();
void setInstanceName(const QString& name);

// The toolkit's painting splits a large fill or image conversion over its shared thread
// pool and waits for every part; a part given to a pool thread that could not be started
// (a process at its thread limit) never runs, and the GUI thread would wait for ever.
// This starts the pool's one thread while threads can still start, keeps it for the
// program's life and lets the pool ask for no other, so that painting waits only for a
// thread that exists. False when even that thread did not start: the windows cannot be
// painted safely. Called once, before the toolkit's own threads take their share.
bool keepPaintingOnOneThread();

// The threads the toolkit keeps beside the GUI thread from its start on: the painting
// pool's one, the display's event reader and the desktop bus's.
inline constexpr int kToolkitThreads = 3;

// The toolkit starts its threads with no way back: when the system refuses one (a limit
// on the user's processes), it waits for ever for that thread to report, with no window
// and deaf to SIGTERM. This holds as many threads as it will at once, then lets them
// end: false when one could not start (logged), and the program must not go on. Called
// before anything of the toolkit starts.
bool toolkitThreadsCanStart();

} // namespace vx::detail
