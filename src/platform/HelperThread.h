#pragma once
// A plain OS thread beside the GUI thread, and the one way this program starts one (the
// readers of the count and of the listing, the log copier, the browse index's builder,
// a list's sort). Such a thread does only work that touches no control, no application
// or store state and no connection a fiber uses.
//
// The promise: a start the system refuses is not a failure. Either `body` runs on a new
// thread, named `name` as tools show it, or, when the system refuses the thread
// (std::system_error: a process at its thread limit, no room for a stack), the refusal is
// logged under `name` and `fallback` runs at once on the calling thread, before the
// constructor returns; `body` then never runs. Anything else (std::bad_alloc while the
// start is prepared) comes out of the constructor, and neither runs. The thread is
// waited for when the object is dropped or moved over, so none outlives its owner. A
// failure of `body` is the body's own to catch: one that escapes it ends the program, as
// for any thread.
//
// HelperThreads starts several of one job at once, the caller doing the share of those
// that could not start.

#include <cstddef>
#include <exception>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

namespace vx {

namespace detail {
// Tests make thread starts fail, as a process's thread limit or a lack of memory does:
// when set, it runs before each start and throws what that start would throw.
std::function<void()>& threadStartCheck();
} // namespace detail

// A helper thread's name, in the log and as the system's tools show it: "vx-", then
// lower-case words (letters and digits) joined by "-", 15 bytes in all at the most, which
// is all the system keeps of a thread's name. So every helper is shown whole, and none
// is taken for a cooperative thread (those log under their class's name). Only a literal
// makes one, checked as the program is built: a name that breaks the rule does not compile.
class HelperName {
public:
    static constexpr std::size_t kLongest = 15;

    static constexpr bool follows(std::string_view name) {
        if (name.size() > kLongest || name.substr(0, 3) != "vx-" || name.size() == 3 || name.back() == '-')
            return false;
        for (std::size_t i = 3; i < name.size(); ++i) {
            const char c = name[i];
            const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (!word && !(c == '-' && name[i - 1] != '-'))
                return false;
        }
        return true;
    }

    template <std::size_t N>
    consteval HelperName(const char (&name)[N]) : name_(name, N - 1) {
        if (!follows(name_))
            throw "a helper thread's name is \"vx-\" and lower-case words joined by \"-\", 15 bytes at most";
    }

    constexpr std::string_view view() const { return name_; }

private:
    std::string_view name_;
};

class HelperThread {
public:
    // No thread.
    HelperThread() = default;
    // Starts `body` on a thread of its own, or logs the refusal and runs `fallback` here.
    HelperThread(HelperName name, std::function<void()> body, std::function<void()> fallback = {});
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

// Up to `count` threads of one job, started one after another, thread k running body(k):
// the starts stop at the first that fails, whatever the cause (a refusal, logged as
// HelperThread logs it; no memory to prepare it, or anything else, logged the same way),
// and started() tells how many run, so that the caller does the rest of the job itself
// or gives it up. The constructor never throws for a start.
//
// The promise, on every path: `release` (when given) is called, once, and then every
// thread started is waited for, by join() or when the object goes; so threads that wait
// for the caller's word (to hold their place, or to begin once all have started) are
// never left waiting.
class HelperThreads {
public:
    HelperThreads(HelperName name, std::size_t count, std::function<void(std::size_t)> body,
                  std::function<void()> release = {});
    ~HelperThreads() { join(); }
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    std::size_t started() const { return threads_.size(); }
    // What stopped the starts when it was not the system's refusal (std::bad_alloc while
    // a start was prepared); null when every thread started or the system refused one.
    std::exception_ptr failure() const { return failure_; }
    // Calls `release` (the first time only), then waits for every thread started.
    void join() noexcept;

private:
    std::function<void(std::size_t)> body_;  // what the threads run (they read it here)
    std::function<void()> release_;          // empty once called
    std::exception_ptr failure_;
    std::vector<HelperThread> threads_;      // those started
};

} // namespace vx
