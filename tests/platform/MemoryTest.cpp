#include "platform/Memory.h"

#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A take is all or none. Fresh blocks have their pages written on helper threads beside
// this one; whichever way a helper's start fails, this thread writes their share and the
// take gives every block, which goes back to the system once given back and released.
TEST(LargeMemoryPool, ATakeGivesEveryBlockWhateverBecomesOfItsHelpers) {
    const std::size_t bytes = std::size_t(16) << 20;  // room for both helpers
    struct Failure {
        const char* what;
        std::function<void()> fail;
    };
    for (const Failure& f : std::vector<Failure>{{"refused", vxtest::refuseThreadStart},
                                                 {"no memory", [] { throw std::bad_alloc(); }},
                                                 {"anything else", [] { throw std::runtime_error("odd start"); }}})
        for (const int helpersStarted : {0, 1}) {
            SCOPED_TRACE(std::string(f.what) + " after " + std::to_string(helpersStarted));
            vx::LargeMemoryPool pool;
            std::vector<void*> blocks;
            {
                int starts = 0;
                vxtest::ThreadStartCheck check([&] {
                    if (starts++ == helpersStarted)
                        f.fail();
                });
                testing::internal::CaptureStderr();
                EXPECT_NO_THROW(blocks = pool.takePresent({bytes, bytes / 2}));
                testing::internal::GetCapturedStderr();
            }
            ASSERT_EQ(blocks.size(), 2u);
            EXPECT_NE(blocks[0], nullptr);
            EXPECT_NE(blocks[1], nullptr);
            EXPECT_EQ(pool.made(), 2u);
            for (void* b : blocks)
                pool.giveBack(b);
            pool.release();
            EXPECT_EQ(pool.keptBytes(), 0u);
        }
}

} // namespace

#if defined(VX_SANITIZE_ADDRESS)
#include <sanitizer/asan_interface.h>

#include <cstddef>

namespace {

bool marked(const void* at) { return __asan_address_is_poisoned(at) != 0; }
bool allUsable(const void* data, std::size_t bytes) { return __asan_region_is_poisoned(const_cast<void*>(data), bytes) == nullptr; }

// The address checker sees a large block as it sees the heap: the bytes taken are usable,
// the first byte past them is not, whether the block came from the heap or was mapped in
// a stretch rounded up to huge pages. A mapping goes back to the system clear of marks,
// so that memory mapped later at the same place starts usable.
TEST(LargeMemoryChecked, OnlyTheBytesTakenAreUsable) {
    for (const std::size_t bytes : {std::size_t(1000), (std::size_t(5) << 20) + 3}) {
        char* data = static_cast<char*>(vx::takeLargeMemory(bytes));
        EXPECT_TRUE(allUsable(data, bytes)) << bytes;
        EXPECT_TRUE(marked(data + bytes)) << bytes;
        vx::giveBackLargeMemory(data, bytes);
    }
    const std::size_t mapped = std::size_t(5) << 20;
    char* data = static_cast<char*>(vx::takeLargeMemory(mapped - 1));
    vx::giveBackLargeMemory(data, mapped - 1);
    EXPECT_TRUE(allUsable(data, std::size_t(6) << 20));
}

// A pool's free block may not be used until it is taken again, and a take of a smaller
// size may use only that size of the larger block it reuses.
TEST(LargeMemoryChecked, APoolsFreeBlocksAreUnusableAndATakeUsesOnlyItsSize) {
    const std::size_t large = std::size_t(6) << 20, smaller = std::size_t(5) << 20;
    vx::LargeMemoryPool pool;
    char* block = static_cast<char*>(pool.takePresent({large})[0]);
    EXPECT_TRUE(allUsable(block, large));
    pool.giveBack(block);
    EXPECT_TRUE(marked(block));
    EXPECT_TRUE(marked(block + large - 1));

    char* again = static_cast<char*>(pool.takePresent({smaller})[0]);
    ASSERT_EQ(again, block);
    EXPECT_TRUE(allUsable(again, smaller));
    EXPECT_TRUE(marked(again + smaller));
    pool.giveBack(again);
    pool.release();
    EXPECT_TRUE(allUsable(block, large));
}

} // namespace
#endif
