// Starting a plain thread: a started one runs its body on another thread under its name
// and is waited for when dropped; a refused one (a thread limit) runs the fallback at
// once on the caller's thread, never the body, and says so under its name. Several of
// one job: as many as can start, each let go and waited for whichever way the starts end.

#include "platform/HelperThread.h"

#include "support/ReusedAddress.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

using vxtest::ThreadStartCheck;

std::string shownName() {
    char name[32] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return name;
}

TEST(HelperThread, AStartedBodyRunsOnAnotherThreadUnderItsNameAndIsWaitedFor) {
    std::thread::id ranOn;
    std::string shownName;
    std::atomic<bool> done{false};
    bool fellBack = false;
    testing::internal::CaptureStderr();
    {
        vx::HelperThread t(
            "vx-count-folder",
            [&] {
                ranOn = std::this_thread::get_id();
                shownName = ::shownName();
                std::this_thread::sleep_for(20ms);  // still running when the owner drops it
                done = true;
            },
            [&] { fellBack = true; });
        EXPECT_TRUE(t.joinable());
    }
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(fellBack);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(shownName, "vx-count-folder");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(HelperThread, ARefusedStartRunsTheFallbackHereAndIsLoggedUnderTheName) {
    ThreadStartCheck refuse(vxtest::refuseThreadStart);
    bool ranBody = false;
    std::thread::id fellBackOn;
    testing::internal::CaptureStderr();
    vx::HelperThread t("vx-index-build", [&] { ranBody = true; }, [&] { fellBackOn = std::this_thread::get_id(); });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(t.joinable());
    EXPECT_EQ(fellBackOn, std::this_thread::get_id());
    t.join();
    EXPECT_FALSE(ranBody);
    EXPECT_NE(log.find("vaultrix: vx-index-build failed: thread start"), std::string::npos) << log;
}

// No memory to prepare the start is not a refusal: it is the caller's failure, and
// neither the body nor the fallback runs.
TEST(HelperThread, NoMemoryForTheStartComesOutOfIt) {
    ThreadStartCheck noMemory([] { throw std::bad_alloc(); });
    bool ran = false;
    EXPECT_THROW(vx::HelperThread("vx-index-build", [&] { ran = true; }, [&] { ran = true; }), std::bad_alloc);
    EXPECT_FALSE(ran);
}

// Moving a thread over another waits for the one it replaces, so that no thread outlives
// the object that started it.
TEST(HelperThread, AThreadMovedOverIsWaitedFor) {
    std::atomic<bool> firstDone{false};
    vx::HelperThread t("vx-first", [&] {
        std::this_thread::sleep_for(20ms);
        firstDone = true;
    });
    t = vx::HelperThread("vx-second", [] {});
    EXPECT_TRUE(firstDone.load());
    EXPECT_TRUE(t.joinable());
    t.join();
    EXPECT_FALSE(t.joinable());
}

// The names tools show whole and no cooperative thread (named after its class) can have.
TEST(HelperName, IsVxAndLowerCaseWordsInFifteenBytes) {
    struct Case {
        const char* name;
        bool follows;
    };
    for (const Case& c : std::vector<Case>{{"vx-sort", true},
                                           {"vx-count-folder", true},
                                           {"vx-sort-part2", true},
                                           {"vx-count-folders", false},  // 16 bytes: cut by the system
                                           {"xcounter's readers", false},
                                           {"RecordDeleter", false},
                                           {"start-up check", false},
                                           {"vx-", false},
                                           {"vx-sort-", false},
                                           {"vx--sort", false},
                                           {"vx-Sort", false},
                                           {"vx-log copy", false}})
        EXPECT_EQ(vx::HelperName::follows(c.name), c.follows) << c.name;
}

// Threads that hold their place until the caller lets them go (as the start-up check's
// do), the (k+1)-th start failing in each way a start fails: the k started run, the
// failure is logged under the job's name and told unless it is the system's refusal, and
// every thread is let go and waited for, whether the caller ends normally or by an
// exception (a thread left waiting would hang the caller here).
TEST(HelperThreads, AsManyStartAsCanAndEachIsLetGoAndWaitedForOnEveryPath) {
    struct Failure {
        const char* what;
        std::function<void()> fail;
        bool told;  // comes back as failure()
    };
    const std::vector<Failure> failures = {
        {"refused", vxtest::refuseThreadStart, false},
        {"no memory", [] { throw std::bad_alloc(); }, true},
        {"anything else", [] { throw std::runtime_error("odd start"); }, true},
    };
    for (const Failure& f : failures)
        for (const std::size_t k : {std::size_t(0), std::size_t(2)})
            for (const bool callerThrows : {false, true}) {
                SCOPED_TRACE(std::string(f.what) + " after " + std::to_string(k) + (callerThrows ? ", the caller throws" : ""));
                std::size_t starts = 0;
                ThreadStartCheck check([&] {
                    if (starts++ == k)
                        f.fail();
                });
                std::mutex mutex;
                std::condition_variable letGo;
                bool released = false;
                int releases = 0;
                std::set<std::size_t> ran;
                std::set<std::string> names;
                std::size_t started = 0;
                std::exception_ptr failure;
                testing::internal::CaptureStderr();
                try {
                    vx::HelperThreads held("vx-start-check", 4, [&](std::size_t part) {
                        std::unique_lock lock(mutex);
                        ran.insert(part);
                        names.insert(shownName());
                        letGo.wait(lock, [&] { return released; });
                    }, [&] {
                        const std::lock_guard lock(mutex);
                        released = true;
                        ++releases;
                        letGo.notify_all();
                    });
                    started = held.started();
                    failure = held.failure();
                    if (callerThrows)
                        throw std::runtime_error("the caller's own failure");
                } catch (const std::runtime_error&) {
                }
                const std::string log = testing::internal::GetCapturedStderr();
                EXPECT_EQ(started, k);
                EXPECT_EQ(ran.size(), k);  // each started thread ran, and has ended
                EXPECT_EQ(releases, 1);
                EXPECT_EQ(failure != nullptr, f.told);
                EXPECT_EQ(names, k > 0 ? std::set<std::string>{"vx-start-check"} : std::set<std::string>{});
                EXPECT_NE(log.find("vx-start-check failed"), std::string::npos) << log;
            }
}

// A start that fails is logged without taking memory, so that where memory has run out
// the line still comes and nothing comes out of the starts: a caller that promises not to
// throw relies on that (the page touching starts its helpers so). In a process of its
// own, which an exception out of such a caller ends.
TEST(HelperThreads, AFailedStartIsLoggedWithNoMemoryLeftAndNothingComesOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Failure {
        const char* what;
        std::exception_ptr failure;  // made while there is memory
        const char* logged;
    };
    const std::vector<Failure> failures = {
        {"refused", std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category(), "thread start")),
         "thread start"},
        {"no memory", std::make_exception_ptr(std::bad_alloc()), "std::bad_alloc"},
        {"anything else", std::make_exception_ptr(std::runtime_error("an odd start of a thread")),
         "an odd start of a thread"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        EXPECT_EXIT(
            {
                std::optional<vxtest::NoMemoryHere> noMemory;
                ThreadStartCheck check([&] {
                    noMemory.emplace();
                    std::rethrow_exception(f.failure);
                });
                const auto startPromisingNotToThrow = [&]() noexcept {
                    const vx::HelperThreads helpers("vx-pages", 2, [](std::size_t) {});
                    return helpers.started();
                };
                const std::size_t started = startPromisingNotToThrow();
                noMemory.reset();
                std::fprintf(stderr, "started %zu\n", started);
                std::_Exit(started == 0 ? 0 : 1);
            },
            testing::ExitedWithCode(0), std::string("vx-pages failed: ") + f.logged + ".*started 0");
    }
}

} // namespace
