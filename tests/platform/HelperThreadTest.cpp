// Starting a plain thread: a started one runs its body on another thread under its name
// and is waited for when dropped; a refused one (a thread limit) runs the fallback at
// once on the caller's thread, never the body, and says so under its name.

#include "platform/HelperThread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace {

using namespace std::chrono_literals;

class RefusedStarts {
public:
    explicit RefusedStarts(std::function<void()> refuse) { vx::detail::threadStartCheck() = std::move(refuse); }
    ~RefusedStarts() { vx::detail::threadStartCheck() = nullptr; }
    RefusedStarts(const RefusedStarts&) = delete;
    RefusedStarts& operator=(const RefusedStarts&) = delete;
};

TEST(HelperThread, AStartedBodyRunsOnAnotherThreadUnderItsNameAndIsWaitedFor) {
    std::thread::id ranOn;
    std::string shownName;
    std::atomic<bool> done{false};
    bool fellBack = false;
    testing::internal::CaptureStderr();
    {
        vx::HelperThread t(
            "a-rather-long-helper-name",
            [&] {
                ranOn = std::this_thread::get_id();
                char name[32] = {};
                ::pthread_getname_np(::pthread_self(), name, sizeof name);
                shownName = name;
                std::this_thread::sleep_for(20ms);  // still running when the owner drops it
                done = true;
            },
            [&] { fellBack = true; });
        EXPECT_TRUE(t.joinable());
    }
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(fellBack);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(shownName, "a-rather-long-h");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(HelperThread, ARefusedStartRunsTheFallbackHereAndIsLoggedUnderTheName) {
    RefusedStarts refuse([] { throw std::system_error(EAGAIN, std::generic_category(), "thread start"); });
    bool ranBody = false;
    std::thread::id fellBackOn;
    testing::internal::CaptureStderr();
    vx::HelperThread t("index builder", [&] { ranBody = true; }, [&] { fellBackOn = std::this_thread::get_id(); });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(t.joinable());
    EXPECT_EQ(fellBackOn, std::this_thread::get_id());
    t.join();
    EXPECT_FALSE(ranBody);
    EXPECT_NE(log.find("vaultrix: index builder failed: thread start"), std::string::npos) << log;
}

// No memory to prepare the start is not a refusal: it is the caller's failure, and
// neither the body nor the fallback runs.
TEST(HelperThread, NoMemoryForTheStartComesOutOfIt) {
    RefusedStarts refuse([] { throw std::bad_alloc(); });
    bool ran = false;
    EXPECT_THROW(vx::HelperThread("index builder", [&] { ran = true; }, [&] { ran = true; }), std::bad_alloc);
    EXPECT_FALSE(ran);
}

// Moving a thread over another waits for the one it replaces, so that no thread outlives
// the object that started it.
TEST(HelperThread, AThreadMovedOverIsWaitedFor) {
    std::atomic<bool> firstDone{false};
    vx::HelperThread t("first", [&] {
        std::this_thread::sleep_for(20ms);
        firstDone = true;
    });
    t = vx::HelperThread("second", [] {});
    EXPECT_TRUE(firstDone.load());
    EXPECT_TRUE(t.joinable());
    t.join();
    EXPECT_FALSE(t.joinable());
}

} // namespace
