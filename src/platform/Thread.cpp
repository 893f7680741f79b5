#include "platform/Thread.h"

#include "platform/Failure.h"
#include "platform/GuiThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace ctx = boost::context;
using Clock = std::chrono::steady_clock;
using vx::detail::ThreadKilled;

namespace vx {

namespace {

// Deep enough for the listing walk's recursion (1,000 folder levels) with room to spare;
// the pages are only committed when touched.
constexpr std::size_t kStackSize = 8 * 1024 * 1024;

std::function<void(std::exception_ptr)>& failureHandler() {
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

} // namespace

struct Thread::Fiber {
    ctx::fiber self;      // the thread's own context while it is switched out
    ctx::fiber back;      // the scheduler's context while the thread runs
    bool killRequested = false;
    Clock::time_point wakeAt{};
    std::function<bool()> waitFor;
};

// Runs the threads' fibers from the Qt event loop, one round at a time: each ready
// thread gets one turn, then the event loop handles input and paints before the next
// round. Everything happens on the GUI thread.
class Scheduler {
public:
    static Scheduler& get() {
        static Scheduler s;
        return s;
    }

    void start(const std::shared_ptr<Thread>& t) {
        live_.push_back(t);
        wake();
    }

    // Inside a thread: the time-slice test behind CooperativeYield().
    bool due() const { return Clock::now() - sliceStart_ >= slice_; }

    Thread* current() const { return current_; }

    // Switches from the running thread back to the scheduler, and throws into the
    // thread when it was killed meanwhile.
    void switchOut() {
        Thread* t = current_;
        Thread::Fiber& f = *t->fiber_;
        f.back = std::move(f.back).resume();
        // Resumed by runTurn(): current_ and the slice were set there.
        if (f.killRequested)
            throw ThreadKilled{};
    }

    void waitInThread(const std::function<bool()>& ready) {
        Thread* t = current_;
        t->fiber_->waitFor = ready;
        t->state_ = Thread::State::Waiting;
        switchOut();
    }

    void runRound() {
        if (current_ || inRound_)
            return;  // a round never nests inside a thread's turn
        inRound_ = true;
        // Threads started during this round run from the next one on.
        std::vector<std::shared_ptr<Thread>> round = live_;
        const auto now = Clock::now();
        for (auto& t : round) {
            if (t->state_ == Thread::State::NotRunning)
                continue;
            if (!readyNow(*t, now))
                continue;
            runTurn(*t);
        }
        // Ended threads let go of their objects here, outside any fiber.
        live_.erase(std::remove_if(live_.begin(), live_.end(),
                                   [](const std::shared_ptr<Thread>& t) {
                                       return t->state_ == Thread::State::NotRunning;
                                   }),
                    live_.end());
        inRound_ = false;
        wake();
    }

    int liveCount() const { return static_cast<int>(live_.size()); }

    std::chrono::microseconds slice_{10000};

    // Arms the driver so that the next round comes as soon as something is ready.
    void wake() {
        if (!QCoreApplication::instance())
            return;
        if (!driver_) {
            driver_ = new QTimer(QCoreApplication::instance());  // owned by the application
            driver_->setSingleShot(true);
            QObject::connect(driver_, &QTimer::timeout, [this] { runRound(); });
        }
        if (live_.empty()) {
            driver_->stop();
            return;
        }
        const auto now = Clock::now();
        auto next = std::chrono::milliseconds(1000);
        for (auto& t : live_) {
            switch (t->state_) {
            case Thread::State::Running:
                next = std::chrono::milliseconds(0);
                break;
            case Thread::State::Waiting:
                // Predicates are polled; what they wait for arrives through the event loop.
                next = std::min<std::chrono::milliseconds>(next, std::chrono::milliseconds(5));
                break;
            case Thread::State::Sleeping: {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    t->fiber_->wakeAt - now);
                next = std::min(next, std::max(left, std::chrono::milliseconds(0)));
                break;
            }
            default:
                break;
            }
        }
        const int ms = static_cast<int>(next.count());
        if (driver_->isActive() && driver_->remainingTime() <= ms)
            return;
        driver_->start(ms);
    }

private:
    static bool readyNow(Thread& t, Clock::time_point now) {
        switch (t.state_) {
        case Thread::State::Running:
            return true;
        case Thread::State::Sleeping:
            if (now >= t.fiber_->wakeAt || t.fiber_->killRequested) {
                t.state_ = Thread::State::Running;
                return true;
            }
            return false;
        case Thread::State::Waiting:
            if (t.fiber_->killRequested || !t.fiber_->waitFor || t.fiber_->waitFor()) {
                t.fiber_->waitFor = nullptr;
                t.state_ = Thread::State::Running;
                return true;
            }
            return false;
        default:
            return t.fiber_ && t.fiber_->killRequested;
        }
    }

    void runTurn(Thread& t) {
        Thread::Fiber& f = *t.fiber_;
        current_ = &t;
        sliceStart_ = Clock::now();
        f.self = std::move(f.self).resume();
        current_ = nullptr;
        if (!f.self) {
            // The body returned: the fiber's stack is gone.
            t.state_ = Thread::State::NotRunning;
        }
    }

    std::vector<std::shared_ptr<Thread>> live_;
    Thread* current_ = nullptr;
    bool inRound_ = false;
    Clock::time_point sliceStart_{};
    QPointer<QTimer> driver_;
};

Thread::Thread() = default;

Thread::~Thread() = default;

void Thread::Failed(std::exception_ptr error) {
    // The scheduler has written it to standard error already.
    if (auto& handler = failureHandler())
        handler(error);
}

void Thread::Run() {
    VX_CHECK_GUI_THREAD();
    if (state_ != State::NotRunning)
        return;
    std::shared_ptr<Thread> self = shared_from_this();  // threads live in shared_ptrs
    fiber_ = std::make_unique<Fiber>();
    Fiber* f = fiber_.get();
    f->self = ctx::fiber(std::allocator_arg, ctx::protected_fixedsize_stack(kStackSize),
                         [this, f](ctx::fiber&& scheduler) {
                             f->back = std::move(scheduler);
                             if (!f->killRequested) {
                                 try {
                                     Event_Run();
                                 } catch (const ThreadKilled&) {
                                 } catch (...) {
                                     logFailure(std::string(threadName()) + " body");
                                     try {
                                         Failed(std::current_exception());
                                     } catch (const ThreadKilled&) {
                                     } catch (...) {
                                         logFailure(std::string(threadName()) + " failure path");
                                     }
                                 }
                             }
                             return std::move(f->back);
                         });
    state_ = State::Running;
    Scheduler::get().start(self);
}

void Thread::Suspend() {
    VX_CHECK_GUI_THREAD();
    if (state_ == State::NotRunning)
        return;
    state_ = State::Suspended;
    if (Scheduler::get().current() == this)
        Scheduler::get().switchOut();
}

void Thread::Resume() {
    VX_CHECK_GUI_THREAD();
    if (state_ == State::Suspended || state_ == State::Sleeping) {
        state_ = State::Running;
        Scheduler::get().wake();
    }
}

void Thread::Sleep(int milliseconds) {
    VX_CHECK_GUI_THREAD();
    if (state_ == State::NotRunning)
        return;
    fiber_->wakeAt = Clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
    state_ = State::Sleeping;
    if (Scheduler::get().current() == this)
        Scheduler::get().switchOut();
    else
        Scheduler::get().wake();
}

void Thread::Kill() {
    VX_CHECK_GUI_THREAD();
    if (state_ == State::NotRunning || !fiber_)
        return;
    fiber_->killRequested = true;
    if (Scheduler::get().current() == this)
        throw ThreadKilled{};
    if (state_ == State::Suspended)
        state_ = State::Running;
    Scheduler::get().wake();
}

void CooperativeYield() {
    VX_CHECK_GUI_THREAD();
    Scheduler& s = Scheduler::get();
    if (s.current()) {
        if (s.due())
            s.switchOut();
        return;
    }
    s.runRound();
}

bool yieldDue() {
    const Scheduler& s = Scheduler::get();
    return s.current() && s.due();
}

bool inThread() {
    return Scheduler::get().current() != nullptr;
}

void waitUntil(const std::function<bool()>& ready) {
    VX_CHECK_GUI_THREAD();
    Scheduler& s = Scheduler::get();
    if (s.current()) {
        if (!ready())
            s.waitInThread(ready);
        return;
    }
    while (!ready()) {
        s.wake();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void setTimeSlice(std::chrono::microseconds slice) {
    Scheduler::get().slice_ = slice;
}

std::chrono::microseconds timeSlice() {
    return Scheduler::get().slice_;
}

int liveThreadCount() {
    return Scheduler::get().liveCount();
}

void setThreadFailureHandler(std::function<void(std::exception_ptr)> handler) {
    failureHandler() = std::move(handler);
}

} // namespace vx
