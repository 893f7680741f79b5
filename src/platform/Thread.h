#pragma once
// Cooperative threads: every Thread runs as a fiber on the GUI thread, so its body
// may write straight into windows and controls without locks. A fiber gives the
// event loop and the other fibers their turn only inside CooperativeYield() (and
// while it waits for something the event loop finishes, such as a message box).

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace vx {

class Thread : public std::enable_shared_from_this<Thread> {
public:
    enum class State { Running = 0, Waiting = 1, Suspended = 2, Sleeping = 3, NotRunning = 4 };

    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Makes the thread runnable and returns at once; the body starts on a later turn of
    // the event loop. The scheduler keeps the object alive until the body has returned.
    // Calling Run on a thread that has not ended does nothing.
    void Run();
    // A suspended thread gets no turns until Resume.
    void Suspend();
    void Resume();
    // Called from inside the body: gives up the rest of the turn and sleeps.
    void Sleep(int milliseconds);
    // Ends the thread at its next switch: the body unwinds (destructors run) and the
    // thread reports NotRunning.
    void Kill();

    State state() const { return state_; }
    bool running() const { return state_ != State::NotRunning; }

protected:
    // The thread body. Exceptions that escape it are caught by the scheduler and sent
    // to the application's unhandled-exception route; override Failed to take the thread's
    // own failure path instead.
    virtual void Event_Run() = 0;
    virtual void Failed(std::exception_ptr error);
    // The name the failure log gives this thread, so that a failure in the field tells
    // which thread it ended.
    virtual const char* threadName() const { return "thread"; }

private:
    friend class Scheduler;
    State state_ = State::NotRunning;
    struct Fiber;
    std::unique_ptr<Fiber> fiber_;
};

// Inside a thread body: holds the object `from` names in `slot` for the length of the
// run, so that it outlives the run even when closed meanwhile, and lets go of it when
// the body ends by any path (a return, a failure or a kill). A failure has let go of it
// before Failed() runs: a Failed() that writes into the object takes it again.
template <class T>
class HeldForRun {
public:
    HeldForRun(std::shared_ptr<T>& slot, const std::weak_ptr<T>& from) : slot_(slot) { slot_ = from.lock(); }
    ~HeldForRun() { slot_.reset(); }
    HeldForRun(const HeldForRun&) = delete;
    HeldForRun& operator=(const HeldForRun&) = delete;

private:
    std::shared_ptr<T>& slot_;
};

// Inside a thread: switches to the event loop and the other threads only when the
// thread's time slice (about 10 ms) is spent, so one call per item costs a clock read.
// Outside any thread: gives each ready thread one turn and dispatches no user input.
void CooperativeYield();

// True inside a thread when the next CooperativeYield() will switch: a writer commits
// just before it, so that every row written so far is visible to others.
bool yieldDue();

// True while the caller runs inside a thread body.
bool inThread();

// Inside a thread: gives up the turn until `ready` returns true; the event loop and the
// other threads go on meanwhile. Outside a thread: runs the event loop (user input
// included) until `ready` returns true. Used by message boxes and dialogs.
void waitUntil(const std::function<bool()>& ready);

// The slice a thread runs before CooperativeYield() switches.
void setTimeSlice(std::chrono::microseconds slice);
std::chrono::microseconds timeSlice();

namespace detail {
// Thrown at a switch point inside a killed thread so that its body unwinds. It is not
// a failure: logFailure throws it on, and the scheduler ends the thread quietly.
struct ThreadKilled {};
} // namespace detail

// Where exceptions that escape a thread body go unless the thread overrides Failed;
// the application routes them to its unhandled-exception event.
void setThreadFailureHandler(std::function<void(std::exception_ptr)> handler);

// Number of threads that have been started and not yet ended.
int liveThreadCount();

// For the end of the program, outside any thread: kills every thread still alive and
// gives each its turns until its body has unwound (destructors run, the objects still
// whole), so that no fiber outlives the event loop and none is left to be torn down
// with the objects it uses.
void endAllThreads();

} // namespace vx
