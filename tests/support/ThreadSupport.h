#pragma once
// Cooperative threads for tests: a thread whose body is a lambda, and a wait for every
// started thread to end.

#include "platform/Thread.h"

#include <exception>
#include <functional>
#include <memory>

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

// Runs the event loop until every thread has ended, or 10 s have passed; true when all ended.
bool drainThreads();

} // namespace vxtest
