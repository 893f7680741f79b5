#pragma once
// Every build checks that the platform calls only the GUI thread may make (yields and
// waits, message boxes and dialogs, windows and controls, every edit of a list box's
// rows and cells, a connection whose statements yield) are made there: a call from a
// plain OS thread names itself on standard error and aborts, so the fault shows where it
// is made rather than as a rare crash later. A check costs one comparison of thread ids,
// so the build that is tested and shipped keeps them.

namespace vx::detail {

// True on the thread that started the program, which runs the event loop and every
// cooperative thread.
bool onGuiThread();
[[noreturn]] void offGuiThread(const char* where);

} // namespace vx::detail

#define VX_CHECK_GUI_THREAD() \
    (__builtin_expect(::vx::detail::onGuiThread(), 1) ? (void)0 : ::vx::detail::offGuiThread(__func__))
