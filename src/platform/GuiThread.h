#pragma once
// Every build checks that the platform calls only the GUI thread may make (yields and
// waits, message boxes and dialogs, windows and controls, every edit of a list box's
// rows and cells, a connection whose statements yield) are made there: a call from a
// plain OS thread names itself on standard error and aborts, so the fault shows where it
// is made rather than as a rare crash later. A check reads one thread-local flag in
// place, with no call, so that a fill that edits millions of cells pays next to nothing
// for it and the build that is tested and shipped keeps the checks.

namespace vx::detail {

// True on the thread that started the program, which runs the event loop and every
// cooperative thread (set there by the platform's static initialisation, before main).
// The platform is linked into the program itself, never loaded later, so the flag may
// use the model whose reads need no call (code built position-independent, as the
// toolkit asks, would otherwise call the runtime for its address at every check).
inline thread_local bool isGuiThread [[gnu::tls_model("initial-exec")]] = false;

inline bool onGuiThread() { return isGuiThread; }
[[noreturn, gnu::cold]] void offGuiThread(const char* where);

} // namespace vx::detail

#define VX_CHECK_GUI_THREAD() \
    (__builtin_expect(::vx::detail::onGuiThread(), 1) ? (void)0 : ::vx::detail::offGuiThread(__func__))
