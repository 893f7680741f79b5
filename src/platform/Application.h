#pragma once
// The application object: the program derives its one application class from
// vx::Application, overrides the application events it handles, and calls run() from
// main(). Everything the user sees afterwards is raised by the event loop.
//
// Start-up (run):
//  - The toolkit is started (unless the caller already made a QApplication). From then
//    until Event_Open (which makes the first window) has returned, a thread the toolkit
//    reports it could not start ends the program at once with a message on standard
//    error and status 1: the toolkit would wait for that thread for ever. Later, until
//    run() returns, such a refusal is logged and the program goes on without it.
//  - When another instance of the same user (and application folder) already runs,
//    the file arguments are handed to it over a local socket that only this user can
//    open, and run() returns 0 at once: no event is raised here. The running instance
//    receives them as open-document events; a start with no file arguments raises
//    Event_Reopen there instead, so that a start is never silent.
//  - Otherwise Event_Open is raised once, inside the event loop, followed by one
//    Event_OpenDocument per file argument (every argument after the program's name is
//    a path; there are no options), then anything handed over by later starts.
//
// Closing: one close path for the Quit command (quit()), the close of the last main
// window (closeApplication()), SIGTERM and the end of the desktop session (the last two
// through Event_Terminate, which never lets the request drop; open dialogs are answered
// as Cancel first, so that no job waits for a user who is gone).
// Event_CancelClose may refuse (the program goes on); then every open window is closed
// as the application quits (Window::close(true)), and one that refuses keeps the
// program going too; otherwise Event_Close runs and the event loop ends. Every
// cooperative thread still alive then is killed and unwound before run() returns
// (endAllThreads), whichever way the loop ended (endNow included).
//
// Exceptions: an exception that escapes an application event, a menu handler, a
// timer's Action, a window's or control's event handler or a cooperative thread's
// body ends at Event_UnhandledException. True there means handled (the program goes
// on); false leaves it to the default handling: the exception is written to stderr and
// the event loop ends with exit status 1.

#include "platform/CloseResult.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace vx {

class FileItem;

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the program as described above and gives its exit status.
    int run(int argc, char** argv);

    // The close path: asks Event_CancelClose, then closes the open windows; when either
    // refuses, returns Refused and the program goes on. Otherwise runs Event_Close and
    // ends the event loop with `code` (once it is back in the loop), and returns Done.
    // Called again from inside the close path (Event_Close asking to quit) it only keeps
    // the code and returns Done. While a handler runs turns of the event loop of its own
    // (a list's sort, a housekeeping pause, a message box: detail::CloseHold) it closes
    // nothing and returns Later; the close path is then taken once that handler has
    // returned (once for any number of such calls, with the last code), and it may still
    // be refused then.
    CloseResult quit(int code = 0);

    // The process is asked to end: SIGTERM and the end of the desktop session come here
    // (tests call it). Every open dialog is answered as its Cancel would, and later ones
    // are not shown (setDialogsDismissed); then Event_Terminate is raised. Asked while a
    // handler runs turns of the event loop of its own, the dialogs are answered at once
    // and Event_Terminate is raised once that handler has returned.
    void terminate();

    // The last resort of a termination whose jobs did not end within its bound: runs
    // Event_Close and ends the event loop without asking Event_CancelClose or the
    // windows. Does nothing once the close path has gone through. Asked while a handler
    // runs turns of the event loop of its own, it is carried out once that handler has
    // returned.
    void endNow(int code = 0);

    // Event_Open has been raised.
    bool opened() const;
    // The close path has gone through (the loop is ending or has ended).
    bool closing() const;
    // The process was asked to end (terminate() has been carried out): a job with no
    // Stop of its own ends at its next step. Safe to read on any thread.
    bool terminating() const;

protected:
    // Raised once by the event loop when the application starts.
    virtual void Event_Open() {}
    // Raised first when the application is asked to close; true refuses the close.
    virtual bool Event_CancelClose() { return false; }
    // Raised when the close goes on, just before the event loop ends.
    virtual void Event_Close() {}
    // SIGTERM or the end of the desktop session. The default takes the close path at
    // once; an application whose jobs refuse the close stops them first.
    virtual void Event_Terminate() { quit(0); }
    // A file, folder or disk the desktop (or a later start) asks the program to open. What
    // a later start hands over while a handler runs turns of the event loop of its own
    // (detail::CloseHold) comes once that handler has returned, as does its reopen.
    virtual void Event_OpenDocument(const FileItem& /*item*/) {}
    // A later start without file arguments: the user asks for the program itself. The
    // application brings its front window forward, or opens one when none is open.
    virtual void Event_Reopen() {}
    // Raised before a menu opens and before a menu shortcut fires, after every item
    // has been given its automatic state (enabled when its AutoEnable is on): the
    // application sets the enabled states it decides. The active window's own
    // enabling handler runs after it.
    virtual void Event_EnableMenuItems() {}
    // An exception no handler caught. True: handled, the program goes on.
    virtual bool Event_UnhandledException(std::exception_ptr /*error*/) { return false; }

private:
    friend struct ApplicationAccess;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The one application object, or nullptr while none exists.
Application* application();

// The close path of the application object (see Application::quit); Done when there is
// no application object to refuse. Called when the last main window closes.
CloseResult closeApplication(int code = 0);

// Sends an exception to the application's unhandled-exception event (to stderr when no
// application object exists). Never throws.
void reportUnhandledException(std::exception_ptr error);

// Hands `paths` to the running instance as open-document requests, as a second start
// would (relative paths are taken from the current folder). False when no instance of
// this user runs or it could not be reached.
bool sendToRunningInstance(const std::vector<std::string>& paths);

} // namespace vx
