#pragma once
// Debug builds check that the platform calls only the GUI thread may make (yields and
// waits, message boxes and dialogs, windows and controls, a connection whose statements
// yield) are made there: a call from a plain OS thread names itself on standard error
// and aborts, so the fault shows where it is made rather than as a rare crash later.
// Release builds (NDEBUG) compile the checks out.

namespace vx::detail {

// True on the thread that started the program, which runs the event loop and every
// cooperative thread.
bool onGuiThread();
[[noreturn]] void offGuiThread(const char* where);

} // namespace vx::detail

#ifdef NDEBUG
#define VX_CHECK_GUI_THREAD() ((void)0)
#else
#define VX_CHECK_GUI_THREAD() (::vx::detail::onGuiThread() ? (void)0 : ::vx::detail::offGuiThread(__func__))
#endif
