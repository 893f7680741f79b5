#pragma once
// What became of a close asked for: a window's (Window::close) or the application's
// (Application::quit, closeApplication). A caller that only needs to know whether it is
// over compares with Done.

namespace vx {

enum class CloseResult {
    Done,     // carried out now
    Refused,  // refused (a job still runs, a close already under way decides): nothing follows
    Later,    // a handler runs turns of the event loop of its own: carried out once it has returned
};

} // namespace vx
