#pragma once
// Threads for tests: a cooperative thread whose body is a lambda, a wait for every
// started thread to end, helper thread starts that fail, and a time slice of the test's
// choosing.

#include "platform/HelperThread.h"
#include "platform/Thread.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>

namespace vxtest {

class LambdaThread : public vx::Thread {
public:
    explicit LambdaThread(std::function<void()> body) : body_(std::move(body)) {}
    std::exception_ptr failure;
    bool failedCalled = false;

protected:
    void Event_Run() override { body_(); }
    void Failed(std::exception_ptr e) override {
        failedCalled = true;
        failure = e;
    }

private:
    std::function<void()> body_;
};

inline std::shared_ptr<LambdaThread> startThread(std::function<void()> body) {
    auto t = std::make_shared<LambdaThread>(std::move(body));
    t->Run();
    return t;
}

// While alive, `check` runs before every helper thread's start (vx::detail::threadStartCheck)
// and throws what that start is to throw: refuseThreadStart for a process at its thread
// limit, std::bad_alloc for no memory to prepare it; or it counts the starts.
class ThreadStartCheck {
public:
    explicit ThreadStartCheck(std::function<void()> check) { vx::detail::threadStartCheck() = std::move(check); }
    ~ThreadStartCheck() { vx::detail::threadStartCheck() = nullptr; }
    ThreadStartCheck(const ThreadStartCheck&) = delete;
    ThreadStartCheck& operator=(const ThreadStartCheck&) = delete;
};

// What the system's refusal of a thread throws.
[[noreturn]] inline void refuseThreadStart() {
    throw std::system_error(EAGAIN, std::generic_category(), "thread start");
}

// While alive, a cooperative thread runs `slice` before CooperativeYield() switches (0: a
// switch at every chance). The slice found at the start comes back when the guard goes,
// or earlier at restore(), so that a test that stops at a failed assertion leaves the
// next test the slice it would have had.
class TimeSlice {
public:
    explicit TimeSlice(std::chrono::microseconds slice) : previous_(vx::timeSlice()) { vx::setTimeSlice(slice); }
    ~TimeSlice() { restore(); }
    TimeSlice(const TimeSlice&) = delete;
    TimeSlice& operator=(const TimeSlice&) = delete;

    void restore() { vx::setTimeSlice(previous_); }

private:
    std::chrono::microseconds previous_;  // the slice before the guard
};

// Runs the event loop until every thread has ended, or 10 s have passed; true when all ended.
bool drainThreads();

} // namespace vxtest
