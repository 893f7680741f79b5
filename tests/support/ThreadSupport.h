#pragma once
// Threads for tests: a cooperative thread whose body is a lambda, a wait for every
// started thread to end, and helper thread starts that fail.

#include "platform/HelperThread.h"
#include "platform/Thread.h"

#include <cerrno>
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

// Runs the event loop until every thread has ended, or 10 s have passed; true when all ended.
bool drainThreads();

} // namespace vxtest
