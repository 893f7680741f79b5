#include "platform/Memory.h"

#include <gtest/gtest.h>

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
