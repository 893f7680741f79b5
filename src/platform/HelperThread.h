#pragma once
// A plain OS thread beside the GUI thread, and the one way this program starts one (the
// readers of the count and of the listing, the log copier, the browse index's builder,
// a list's sort). Such a thread does only work that touches no control, no application
// or store state and no connection a fiber uses.
//
// The promise: a start the system refuses is not a failure. Either `body` runs on a new
// thread, named `name` as tools show it (its first 15 bytes), or, when the system refuses
// the thread (std::system_error: a process at its thread limit, no room for a stack), the
// refusal is logged under `name` and `fallback` runs at once on the calling thread,
// before the constructor returns; `body` then never runs. Anything else (std::bad_alloc
// while the start is prepared) comes out of the constructor, and neither runs. The
// thread is waited for when the object is dropped or moved over, so none outlives its
// owner. A failure of `body` is the body's own to catch: one that escapes it ends the
// program, as for any thread.

#include <functional>
#include <string_view>
#include <thread>

namespace vx {

namespace detail {
// Tests make thread starts fail, as a process's thread limit or a lack of memory does:
// when set, it runs before each start and throws what that start would throw.
std::function<void()>& threadStartCheck();
} // namespace detail

class HelperThread {
public:
    // No thread.
    HelperThread() = default;
    // Starts `body` on a thread of its own, or logs the refusal and runs `fallback` here.
    HelperThread(std::string_view name, std::function<void()> body, std::function<void()> fallback = {});
    ~HelperThread() { join(); }
    HelperThread(HelperThread&& other) noexcept = default;
    HelperThread& operator=(HelperThread&& other) noexcept;
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // A thread was started and has not been joined yet.
    bool joinable() const { return thread_.joinable(); }
    // Waits for the body's end; does nothing when no thread runs.
    void join();

private:
    std::thread thread_;  // empty when the start was refused or the thread joined
};

} // namespace vx
