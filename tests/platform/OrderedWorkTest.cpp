// Work made on plain threads and taken back in order: the order holds whatever order the
// chunks are finished in, the threads stay within their bound ahead of the taker, a
// failing chunk fails in its own turn, an abandoned job ends without making the rest, and
// a job whose threads could not all be started made nothing and can be given again.

#include "platform/OrderedWork.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(OrderedWork, ChunksComeBackInOrderAndNoFurtherAheadThanAllowed) {
    constexpr std::size_t kChunks = 200;
    constexpr std::size_t kAhead = 5;
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> tooFarAhead{false};
    vx::OrderedWork<std::size_t> work("vx-test", kChunks, 4, kAhead, [&](std::size_t i) {
        // `taken` is counted just after next() returns, so it may lag by one.
        if (i > taken.load() + kAhead)
            tooFarAhead = true;
        // Later chunks often finish first.
        std::this_thread::sleep_for(std::chrono::microseconds((kChunks - i) % 7 * 50));
        return i * 3;
    });
    std::vector<std::size_t> got;
    while (!work.finished()) {
        if (auto c = work.next(10ms)) {
            got.push_back(*c);
            taken = got.size();
        }
    }
    ASSERT_EQ(got.size(), kChunks);
    for (std::size_t i = 0; i < kChunks; ++i)
        EXPECT_EQ(got[i], i * 3);
    EXPECT_FALSE(tooFarAhead);
    EXPECT_FALSE(work.next(1ms).has_value());  // nothing after the last
}

TEST(OrderedWork, FailureComesOutInItsTurnAndAnAbandonedJobStops) {
    std::atomic<int> made{0};
    {
        vx::OrderedWork<int> work("vx-test", 1000, 2, 4, [&](std::size_t i) {
            ++made;
            if (i == 2)
                throw std::runtime_error("chunk 2");
            return static_cast<int>(i);
        });
        EXPECT_EQ(work.next(1s), 0);
        EXPECT_EQ(work.next(1s), 1);
        EXPECT_THROW(work.next(1s), std::runtime_error);
        EXPECT_EQ(work.next(1s), 3);
    }  // left with 996 chunks to go
    EXPECT_LE(made.load(), 4 + 4);
}

// A job that learns its end as it goes: every chunk before the first index that `make`
// gives nothing for comes out in order, however many threads ran past the end.
TEST(OrderedWork, OpenJobEndsAtTheFirstMissingChunk) {
    for (const std::size_t chunks : {std::size_t{0}, std::size_t{1}, std::size_t{57}}) {
        SCOPED_TRACE(std::to_string(chunks) + " chunks");
        vx::OrderedWork<std::size_t> work("vx-test", 4, 3, [&](std::size_t i) -> std::optional<std::size_t> {
            std::this_thread::sleep_for(std::chrono::microseconds(i % 5 * 40));
            if (i >= chunks)
                return std::nullopt;
            return i + 100;
        });
        std::vector<std::size_t> got;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!work.finished() && std::chrono::steady_clock::now() < until)
            if (auto c = work.next(10ms))
                got.push_back(*c);
        ASSERT_TRUE(work.finished());
        ASSERT_EQ(got.size(), chunks);
        for (std::size_t i = 0; i < chunks; ++i)
            EXPECT_EQ(got[i], i + 100);
        EXPECT_FALSE(work.next(1ms).has_value());
    }
}

// A thread that cannot be started (a process's thread limit) fails the constructor before
// the threads already started have made any chunk: the caller gives the same job, whose
// chunks may each be made only once (a walk of a tree hands each stretch out once), to
// fewer threads and loses nothing.
TEST(OrderedWork, AThreadThatCannotStartLeavesTheJobUntouched) {
    std::atomic<int> made{0};
    std::atomic<int> starts{0};
    const auto make = [&](std::size_t i) {
        ++made;
        return static_cast<int>(i);
    };
    std::string log;
    {
        vxtest::ThreadStartCheck refuse([&] {
            if (++starts < 3)
                return;
            // The threads started before this one get every chance to begin their work.
            const auto until = std::chrono::steady_clock::now() + 300ms;
            while (made.load() == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            vxtest::refuseThreadStart();
        });
        testing::internal::CaptureStderr();
        EXPECT_THROW(vx::OrderedWork<int>("vx-readers", 10, 4, 4, make), std::system_error);
        log = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(made.load(), 0);
    EXPECT_NE(log.find("vaultrix: vx-readers failed: thread start"), std::string::npos) << log;

    vx::OrderedWork<int> fewer("vx-test", 10, 1, 4, make);
    std::vector<int> got;
    while (!fewer.finished())
        if (auto c = fewer.next(10ms))
            got.push_back(*c);
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(made.load(), 10);
}

} // namespace

