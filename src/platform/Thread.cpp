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

#if defined(VX_SANITIZE_ADDRESS)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(VX_SANITIZE_THREAD)
#include <sanitizer/tsan_interface.h>
#endif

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

// What the sanitizer of a checked build (VX_SANITIZE) must be told of the switches
// between the scheduler and one fiber, since the fibers' library tells it nothing: which
// stack runs next, so that an exception thrown on a fiber unwinds the stack it is on
// rather than looking like an overflow of the GUI thread's, and, for the thread checker,
// which fiber makes each access. Each call sits right beside the switch it announces.
// Nothing in an ordinary build.
class SwitchNotes {
public:
    SwitchNotes() = default;
    SwitchNotes(const SwitchNotes&) = delete;
    SwitchNotes& operator=(const SwitchNotes&) = delete;
    ~SwitchNotes() {
#if defined(VX_SANITIZE_THREAD)
        if (tsanFiber_)
            __tsan_destroy_fiber(tsanFiber_);
#endif
    }

    // The fiber's stack, where its allocator mapped it.
    void setStack([[maybe_unused]] const void* bottom, [[maybe_unused]] std::size_t size) {
#if defined(VX_SANITIZE_ADDRESS)
        stackBottom_ = bottom;
        stackSize_ = size;
#endif
    }

    // For the making of the fiber, which runs the first lines of its entry on its own
    // stack before it comes back. The thread checker keeps those calls on the fiber's
    // account. The address checker must not give their frames a place on the creating
    // code's stack of frames kept for use-after-return checks: that stack goes with its
    // fiber, which may end before the new one resumes there. It gives none while it
    // believes a switch is under way; its view of the creating code's stack is then put
    // back as it was.
    class Creating {
    public:
        explicit Creating([[maybe_unused]] SwitchNotes& notes) : notes_(notes) {
#if defined(VX_SANITIZE_ADDRESS)
            __sanitizer_start_switch_fiber(&fakeStack_, nullptr, 0);
#endif
#if defined(VX_SANITIZE_THREAD)
            notes_.tsanFiber_ = __tsan_create_fiber(0);
            notes_.tsanBack_ = __tsan_get_current_fiber();
            __tsan_switch_to_fiber(notes_.tsanFiber_, 0);
#endif
        }
        ~Creating() {
#if defined(VX_SANITIZE_ADDRESS)
            const void* bottom = nullptr;
            std::size_t size = 0;
            __sanitizer_finish_switch_fiber(fakeStack_, &bottom, &size);
            __sanitizer_start_switch_fiber(&fakeStack_, bottom, size);
            __sanitizer_finish_switch_fiber(fakeStack_, nullptr, nullptr);
#endif
#if defined(VX_SANITIZE_THREAD)
            __tsan_switch_to_fiber(notes_.tsanBack_, 0);
#endif
        }
        Creating(const Creating&) = delete;
        Creating& operator=(const Creating&) = delete;

    private:
        [[maybe_unused]] SwitchNotes& notes_;
#if defined(VX_SANITIZE_ADDRESS)
        void* fakeStack_ = nullptr;  // the creating code's
#endif
    };

    // The scheduler, just before it resumes the fiber and just after the fiber gave the
    // turn back (`ended`: the body returned and its stack is gone).
    void enterFiber() {
#if defined(VX_SANITIZE_ADDRESS)
        __sanitizer_start_switch_fiber(&schedulerFakeStack_, stackBottom_, stackSize_);
#endif
#if defined(VX_SANITIZE_THREAD)
        tsanBack_ = __tsan_get_current_fiber();
        __tsan_switch_to_fiber(tsanFiber_, 0);
#endif
    }
    void backInScheduler([[maybe_unused]] bool ended) {
#if defined(VX_SANITIZE_ADDRESS)
        __sanitizer_finish_switch_fiber(schedulerFakeStack_, nullptr, nullptr);
#endif
#if defined(VX_SANITIZE_THREAD)
        if (ended) {
            // The body's last return and the stack's release ran on the fiber's account,
            // so that its calls and returns stayed on its own record.
            __tsan_switch_to_fiber(tsanBack_, 0);
            __tsan_destroy_fiber(tsanFiber_);
            tsanFiber_ = nullptr;
        }
#endif
    }

    // The fiber, first thing after each resume (the first one included), and just before
    // it gives the turn back.
    void arrivedInFiber() {
#if defined(VX_SANITIZE_ADDRESS)
        __sanitizer_finish_switch_fiber(fiberFakeStack_, &backBottom_, &backSize_);
#endif
    }
    void leaveFiber() {
#if defined(VX_SANITIZE_ADDRESS)
        __sanitizer_start_switch_fiber(&fiberFakeStack_, backBottom_, backSize_);
#endif
#if defined(VX_SANITIZE_THREAD)
        __tsan_switch_to_fiber(tsanBack_, 0);
#endif
    }
    // Just before the body's final return: the fiber never runs again.
    void leaveFiberForGood() {
#if defined(VX_SANITIZE_ADDRESS)
        __sanitizer_start_switch_fiber(nullptr, backBottom_, backSize_);
#endif
    }

private:
#if defined(VX_SANITIZE_ADDRESS)
    const void* stackBottom_ = nullptr;   // the fiber's stack
    std::size_t stackSize_ = 0;
    const void* backBottom_ = nullptr;    // the stack that resumed the fiber last
    std::size_t backSize_ = 0;
    void* schedulerFakeStack_ = nullptr;  // the scheduler's frames kept for use-after-return
    void* fiberFakeStack_ = nullptr;      // checks while the other side runs
#endif
#if defined(VX_SANITIZE_THREAD)
    void* tsanFiber_ = nullptr;  // the fiber's record in the thread checker
    void* tsanBack_ = nullptr;   // the record of the context that resumed it last
#endif
};

// A fiber's stack: guarded at its bottom. In an address-checked build the stack is made
// known to the checker, and cleared of the checker's marks before it goes back to the
// system: the frames of the ended body leave their guard zones marked, and memory mapped
// later at the same place would inherit them.
class FiberStack {
public:
    explicit FiberStack(SwitchNotes& notes) : notes_(&notes) {}

    ctx::stack_context allocate() {
        ctx::stack_context stack = inner_.allocate();
        notes_->setStack(static_cast<char*>(stack.sp) - stack.size, stack.size);
        return stack;
    }

    void deallocate(ctx::stack_context& stack) noexcept {
#if defined(VX_SANITIZE_ADDRESS)
        __asan_unpoison_memory_region(static_cast<char*>(stack.sp) - stack.size, stack.size);
#endif
        inner_.deallocate(stack);
    }

private:
    ctx::protected_fixedsize_stack inner_{kStackSize};
    SwitchNotes* notes_;  // told where the stack is; outlives the stack
};

} // namespace

struct Thread::Fiber {
    // Declared first, so that it outlives `self`: a fiber destroyed unfinished unwinds.
    SwitchNotes notes;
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

    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    // A thread still alive this late (a program that ended without endAllThreads) is
    // unwound while its object is whole: dropped with it, its fiber would be torn down
    // only after the object's members had gone.
    ~Scheduler() { endAll(); }

    void endAll() {
        if (current_ || inRound_)
            return;
        while (!live_.empty()) {
            // Threads that the unwinding bodies start are killed in their turn.
            for (const auto& t : std::vector<std::shared_ptr<Thread>>(live_))
                t->Kill();
            runRound();
        }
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
        f.notes.leaveFiber();
        f.back = std::move(f.back).resume();
        f.notes.arrivedInFiber();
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
        f.notes.enterFiber();
        f.self = std::move(f.self).resume();
        f.notes.backInScheduler(!f.self);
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
    const SwitchNotes::Creating creating(f->notes);
    f->self = ctx::fiber(std::allocator_arg, FiberStack(f->notes),
                         [this, f](ctx::fiber&& scheduler) {
                             f->notes.arrivedInFiber();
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
                             f->notes.leaveFiberForGood();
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

void endAllThreads() {
    VX_CHECK_GUI_THREAD();
    Scheduler::get().endAll();
}

void setThreadFailureHandler(std::function<void(std::exception_ptr)> handler) {
    failureHandler() = std::move(handler);
}

} // namespace vx
