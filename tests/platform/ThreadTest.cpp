#include "platform/Failure.h"
#include "platform/Thread.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <boost/context/fiber.hpp>

#include <functional>
#include <stdexcept>
#if defined(VX_SANITIZE_ADDRESS)
#include <sanitizer/asan_interface.h>
#endif
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vxtest::LambdaThread;
using vxtest::startThread;

void drain() { ASSERT_TRUE(vxtest::drainThreads()); }

class KeyCounter : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

TEST(Thread, RunOnlySchedulesAndBodyStartsOnALaterTurn) {
    std::vector<std::string> log;
    auto t = startThread([&] { log.push_back("body"); });
    log.push_back("after Run");
    EXPECT_TRUE(t->running());
    vx::CooperativeYield();  // main context: each ready thread gets one turn
    EXPECT_EQ(log, (std::vector<std::string>{"after Run", "body"}));
    drain();
    EXPECT_FALSE(t->running());
}

TEST(Thread, MainContextYieldDispatchesNoUserInput) {
    KeyCounter w;
    bool ran = false;
    auto t = startThread([&] { ran = true; });
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    vx::CooperativeYield();
    EXPECT_TRUE(ran);
    EXPECT_EQ(w.keys, 0);
    QCoreApplication::sendPostedEvents(&w);
    EXPECT_EQ(w.keys, 1);
    drain();
}

TEST(Thread, YieldSwitchesOnlyWhenTheSliceIsSpent) {
    vxtest::TimeSlice slice(5ms);
    // Counts the event loop's turns: it runs only when the thread really gave way.
    int loopTurns = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++loopTurns; });
    tick.start();
    int switches = 0;
    int items = 0;
    int wrongSwitches = 0;
    bool dueRightAfterSwitch = true;
    auto t = startThread([&] {
        const auto start = std::chrono::steady_clock::now();
        auto last = start;
        dueRightAfterSwitch = vx::yieldDue();
        while (switches < 3 && std::chrono::steady_clock::now() - start < 10s) {
            ++items;
            const bool due = vx::yieldDue();
            const int turnsBefore = loopTurns;
            vx::CooperativeYield();
            const bool switched = loopTurns != turnsBefore;
            // The slice may run out between the two calls, so only the promise counts.
            if (due && !switched)
                ++wrongSwitches;
            if (due) {
                ++switches;
                auto now = std::chrono::steady_clock::now();
                EXPECT_GE(now - last, 1ms);  // never a switch per item
                last = now;
            }
        }
    });
    drain();
    slice.restore();
    EXPECT_FALSE(dueRightAfterSwitch);
    EXPECT_EQ(switches, 3);  // a thread that yields per item does give way
    EXPECT_EQ(wrongSwitches, 0);  // a yield that yieldDue announced did give way
    EXPECT_GT(items, 3 * 100);
}

TEST(Thread, AWaitingThreadDoesNotBlockOthers) {
    bool released = false;
    std::vector<std::string> log;
    auto waiter = startThread([&] {
        log.push_back("waiter waits");
        vx::waitUntil([&] { return released; });
        log.push_back("waiter resumes");
    });
    std::shared_ptr<LambdaThread> worker;
    worker = startThread([&] {
        for (int i = 0; i < 3; ++i) {
            log.push_back("worker " + std::to_string(i));
            worker->Sleep(2);  // several turns of the event loop pass meanwhile
        }
        released = true;
        log.push_back("worker done");
    });
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"waiter waits", "worker 0", "worker 1", "worker 2",
                                             "worker done", "waiter resumes"}));
}

TEST(Thread, ExceptionInBodyTakesTheThreadsCatchAll) {
    auto t = startThread([] { throw std::runtime_error("boom"); });
    drain();
    ASSERT_TRUE(t->failedCalled);
    try {
        std::rethrow_exception(t->failure);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
}

// Frames with guarded locals, left by an exception rather than by a return, and frames
// of another shape over the same stretch of stack that write every byte of their locals.
// In an address-checked build the second ones meet the first ones' guard zones unless the
// checker knew, at the throw, which stack the fiber runs on.
[[gnu::noinline]] int throwFromDepth(int depth) {
    volatile char buffer[200];
    buffer[0] = static_cast<char>(depth);
    if (depth == 0)
        throw std::runtime_error("deep");
    return throwFromDepth(depth - 1) + buffer[0];
}

[[gnu::noinline]] int fillAtDepth(int depth) {
    volatile char buffer[1000];
    for (auto& c : buffer)
        c = static_cast<char>(depth);
    return depth == 0 ? buffer[999] : fillAtDepth(depth - 1) + buffer[500];
}

TEST(Thread, ExceptionsCaughtOnAFiberLeaveItsStackFitForLaterFrames) {
    int caught = 0;
    std::shared_ptr<LambdaThread> t;
    t = startThread([&] {
        for (int turn = 0; turn < 3; ++turn) {
            try {
                throwFromDepth(20);
            } catch (const std::runtime_error&) {
                ++caught;
            }
            fillAtDepth(20);
            t->Sleep(0);  // the next round on a stack the scheduler came back from
        }
    });
    drain();
    EXPECT_EQ(caught, 3);
    EXPECT_FALSE(t->failedCalled);
}

#if defined(VX_SANITIZE_ADDRESS)
// Memory mapped later where an ended fiber's stack was must not inherit the address
// checker's marks on that stack (frames a body left without returning carry them).
TEST(Thread, AnEndedFibersStackGoesBackClearOfCheckerMarks) {
    char* left = nullptr;
    startThread([&] {
        left = static_cast<char*>(__builtin_frame_address(0)) - 64 * 1024;  // unused stack below
        __asan_poison_memory_region(left, 4096);
    });
    drain();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(__asan_region_is_poisoned(left, 4096), nullptr);
}
#endif

TEST(Thread, UncaughtExceptionGoesToTheFailureHandler) {
    struct Plain : vx::Thread {
        void Event_Run() override { throw std::logic_error("lost"); }
    };
    std::string seen;
    vx::setThreadFailureHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            seen = ex.what();
        }
    });
    auto t = std::make_shared<Plain>();
    t->Run();
    drain();
    vx::setThreadFailureHandler(nullptr);
    EXPECT_EQ(seen, "lost");
}

TEST(Thread, ObjectStaysAliveWhileItsBodyRunsAndGoesAfter) {
    bool bodyEnded = false;
    std::weak_ptr<LambdaThread> weak;
    {
        auto t = std::make_shared<LambdaThread>([&] {
            for (int i = 0; i < 3; ++i)
                vx::waitUntil([] { return true; });
            bodyEnded = true;
        });
        weak = t;
        t->Run();
    }  // our reference is gone: the scheduler keeps the object while it runs
    EXPECT_FALSE(weak.expired());
    drain();
    EXPECT_TRUE(bodyEnded);
    EXPECT_TRUE(weak.expired());
}

TEST(Thread, SleepAndKill) {
    struct Guard {
        bool* flag;
        ~Guard() { *flag = true; }
    };
    bool unwound = false;
    bool reachedEnd = false;
    std::shared_ptr<LambdaThread> t;
    t = startThread([&] {
        Guard g{&unwound};
        t->Sleep(10'000);
        reachedEnd = true;
    });
    vx::CooperativeYield();  // the body starts and goes to sleep
    EXPECT_EQ(t->state(), vx::Thread::State::Sleeping);
    t->Kill();
    drain();
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(reachedEnd);
    EXPECT_FALSE(t->failedCalled);
}

// The owner a run holds stays alive while the body runs, even when everyone else let
// go of it, and is let go of however the body ends.
TEST(Thread, HeldForRunKeepsTheOwnerUntilTheBodyEnds) {
    enum class End { Return, Throw, Kill };
    for (End end : {End::Return, End::Throw, End::Kill}) {
        auto owner = std::make_shared<int>(7);
        const std::weak_ptr<int> weak = owner;
        std::shared_ptr<int> slot;
        bool release = false;
        bool aliveAlone = false;
        std::shared_ptr<LambdaThread> t;
        t = startThread([&] {
            vx::HeldForRun<int> hold(slot, weak);
            vx::waitUntil([&] { return release; });
            aliveAlone = slot && *slot == 7;
            if (end == End::Throw)
                throw std::runtime_error("failed run");
            if (end == End::Kill)
                t->Kill();
        });
        vx::CooperativeYield();  // the body takes its hold and waits
        owner.reset();
        EXPECT_FALSE(weak.expired());
        release = true;
        drain();
        EXPECT_TRUE(aliveAlone);
        EXPECT_EQ(slot, nullptr);
        EXPECT_TRUE(weak.expired());
    }
}

// A failure is written to standard error with its text and place, whether the body's
// own catch-all takes it or it escapes the body; a killed thread's end is no failure:
// the catch-all passes it on, nothing is written and the failure path is not taken.
TEST(Thread, FailuresAreLoggedWithTheirTextAndAKillIsNot) {
    std::vector<std::string> afterCatch;
    const auto body = [&](const std::string& name, const std::function<void()>& work) {
        return [&afterCatch, name, work] {
            try {
                work();
            } catch (...) {
                vx::logFailure(name);
                afterCatch.push_back(name);
            }
        };
    };

    testing::internal::CaptureStderr();
    auto failing = startThread(body("search pass", [] { throw std::runtime_error("disk gone"); }));
    auto odd = startThread(body("odd pass", [] { throw 42; }));
    auto escaping = startThread([] { throw std::logic_error("lost row"); });
    drain();
    const std::string failed = testing::internal::GetCapturedStderr();
    EXPECT_NE(failed.find("search pass failed: disk gone ("), std::string::npos) << failed;
    EXPECT_NE(failed.find("ThreadTest.cpp:"), std::string::npos)
        << failed;
    EXPECT_NE(failed.find("odd pass failed: unknown exception"), std::string::npos) << failed;
    EXPECT_NE(failed.find("thread body failed: lost row"), std::string::npos) << failed;
    EXPECT_TRUE(escaping->failedCalled);

    std::shared_ptr<LambdaThread> killed;
    killed = startThread(body("killed pass", [&] { killed->Sleep(10'000); }));
    vx::CooperativeYield();  // the body starts and goes to sleep
    testing::internal::CaptureStderr();
    killed->Kill();
    drain();
    const std::string quiet = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet, "");
    EXPECT_FALSE(killed->running());
    EXPECT_FALSE(killed->failedCalled);
    EXPECT_EQ(afterCatch, (std::vector<std::string>{"search pass", "odd pass"}));
}

// A fiber torn down before its end unwinds by an exception of the fibers' library; a
// catch-all on its stack that hands it to logFailure lets it on, unlogged, as it does
// a kill: swallowed, it would leave the fiber running where it must have ended.
TEST(Thread, AFiberTornDownUnfinishedUnwindsThroughTheCatchAlls) {
    namespace ctx = boost::context;
    bool unwound = false, caughtAndGoneOn = false;
    struct Guard {
        bool* flag;
        ~Guard() { *flag = true; }
    };
    testing::internal::CaptureStderr();
    {
        ctx::fiber fiber([&](ctx::fiber&& back) {
            try {
                Guard g{&unwound};
                back = std::move(back).resume();
            } catch (...) {
                vx::logFailure("torn-down fiber");
                caughtAndGoneOn = true;
                throw;  // so that a test that fails still ends the fiber cleanly
            }
            return std::move(back);
        });
        fiber = std::move(fiber).resume();  // it waits in its try block
        ASSERT_TRUE(fiber);
    }  // dropped unfinished
    // (The address checker, untold of this bare fiber's stack, may warn of it.)
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("torn-down fiber"), std::string::npos) << log;
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(caughtAndGoneOn);
}

// At the end of the program every thread still alive is killed and unwound, whatever
// it waits for, its object still whole meanwhile; a catch-all on its way lets the kill
// through, and a thread its unwinding starts never runs its body.
TEST(Thread, EndAllThreadsUnwindsEveryThreadWhileItsObjectStands) {
    struct Guard {
        std::function<void()> atEnd;
        ~Guard() { atEnd(); }
    };
    int unwound = 0, objectsWhole = 0, wentOn = 0;
    bool lateBodyRan = false;
    struct Kind {
        const char* name;
        std::function<void(LambdaThread&)> wait;
    };
    const Kind kinds[] = {
        {"yielding for ever", [](LambdaThread&) { for (;;) vx::CooperativeYield(); }},
        {"waiting for what never comes", [](LambdaThread&) { vx::waitUntil([] { return false; }); }},
        {"asleep", [](LambdaThread& t) { t.Sleep(60'000); }},
        {"suspended", [](LambdaThread& t) { t.Suspend(); }},
    };
    std::vector<std::shared_ptr<LambdaThread>> threads;
    for (const Kind& k : kinds) {
        auto holder = std::make_shared<std::weak_ptr<LambdaThread>>();
        auto wait = k.wait;
        auto t = std::make_shared<LambdaThread>([&, holder, wait] {
            try {
                Guard g{[&, holder] {
                    ++unwound;
                    const auto self = holder->lock();
                    objectsWhole += self && self->running();
                    startThread([&] { lateBodyRan = true; });
                }};
                wait(*holder->lock());
            } catch (...) {
                vx::logFailure("ending thread");
                ++wentOn;
            }
        });
        *holder = t;
        t->Run();
        threads.push_back(std::move(t));
    }
    for (int i = 0; i < 3; ++i)
        vx::CooperativeYield();  // each body starts and settles in its wait
    const std::vector<std::weak_ptr<LambdaThread>> weak(threads.begin(), threads.end());
    threads.clear();  // the scheduler alone keeps them
    testing::internal::CaptureStderr();
    vx::endAllThreads();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(vx::liveThreadCount(), 0);
    EXPECT_EQ(unwound, 4);
    EXPECT_EQ(objectsWhole, 4);
    EXPECT_EQ(wentOn, 0);
    EXPECT_FALSE(lateBodyRan);
    for (const auto& w : weak)
        EXPECT_TRUE(w.expired());
}

TEST(Thread, SuspendedThreadGetsNoTurnsUntilResumed) {
    int turns = 0;
    bool go = false;
    auto t = startThread([&] {
        for (int i = 0; i < 5; ++i) {
            ++turns;
            vx::waitUntil([&] { return go; });
        }
    });
    vx::CooperativeYield();
    EXPECT_EQ(turns, 1);
    t->Suspend();
    go = true;
    for (int i = 0; i < 5; ++i)
        vx::CooperativeYield();
    EXPECT_EQ(turns, 1);
    t->Resume();
    drain();
    EXPECT_EQ(turns, 5);
}

} // namespace
