#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>

namespace vx {

void releaseFreeMemory() { ::malloc_trim(0); }

namespace {
// Below this an array comes from the heap, whose free pages are usually present already.
constexpr std::size_t kMapFrom = std::size_t(4) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t mappedLength(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
} // namespace

void* takeLargeMemory(std::size_t bytes) {
    if (bytes < kMapFrom) {
        void* p = std::malloc(bytes == 0 ? 1 : bytes);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    // Mapped with a huge page of slack, whose unaligned ends are given back at once:
    // the system backs only aligned stretches with huge pages.
    const std::size_t length = mappedLength(bytes);
    void* at = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        ::munmap(at, aligned - start);
    if (const std::uintptr_t tail = start + kHugePage - aligned)
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    void* data = reinterpret_cast<void*>(aligned);
    // Advice only: where the system refuses it, the pages come 4 KB at a time as they
    // would from the heap.
#ifdef MADV_HUGEPAGE
    ::madvise(data, length, MADV_HUGEPAGE);
#endif
    return data;
}

void giveBackLargeMemory(void* data, std::size_t bytes) noexcept {
    if (!data)
        return;
    if (bytes < kMapFrom)
        std::free(data);
    else
        ::munmap(data, mappedLength(bytes));
}

// ---------------------------------------------------------------- LargeMemoryPool

namespace {
// Writes a byte into every page, so that the system maps them all now, on this thread.
void makePresent(char* data, std::size_t bytes) {
    volatile char* at = data;
    for (std::size_t i = 0; i < bytes; i += 4096)
        at[i] = 0;
}
} // namespace

LargeMemoryPool::~LargeMemoryPool() {
    for (const Block& b : blocks_)
        giveBackLargeMemory(b.data, b.bytes);
}

void* LargeMemoryPool::take(std::size_t bytes) {
    bytes = std::max<std::size_t>(bytes, 1);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Block* best = nullptr;
        for (Block& b : blocks_)
            if (b.free && b.bytes >= bytes && (!best || b.bytes < best->bytes))
                best = &b;
        if (best) {
            best->free = false;
            return best->data;
        }
    }
    char* data = static_cast<char*>(takeLargeMemory(bytes));
    keep(data, bytes, false);
    return data;
}

void LargeMemoryPool::keep(char* data, std::size_t bytes, bool free) {
    try {
        const std::lock_guard<std::mutex> lock(mutex_);
        blocks_.push_back({data, bytes, free});
        ++made_;
    } catch (...) {
        giveBackLargeMemory(data, bytes);
        throw;
    }
}

void LargeMemoryPool::giveBack(void* data) noexcept {
    if (!data)
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Block& b : blocks_)
        if (b.data == data)
            b.free = true;
}

void LargeMemoryPool::prepare(std::vector<std::size_t> sizes, bool onlyThese) {
    // Largest first, each to the smallest free block that holds it: takes of these sizes
    // in any order then find a kept block each.
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    std::vector<std::size_t> missing;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<char> claimed(blocks_.size(), 0);
        for (std::size_t want : sizes) {
            want = std::max<std::size_t>(want, 1);
            std::size_t best = blocks_.size();
            for (std::size_t i = 0; i < blocks_.size(); ++i)
                if (blocks_[i].free && !claimed[i] && blocks_[i].bytes >= want &&
                    (best == blocks_.size() || blocks_[i].bytes < blocks_[best].bytes))
                    best = i;
            if (best == blocks_.size())
                missing.push_back(want);
            else
                claimed[best] = 1;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            if (onlyThese && blocks_[i].free && !claimed[i])
                giveBackLargeMemory(blocks_[i].data, blocks_[i].bytes);
            else
                blocks_[kept++] = blocks_[i];
        }
        blocks_.resize(kept);
    }
    for (std::size_t want : missing) {
        char* data = static_cast<char*>(takeLargeMemory(want));
        makePresent(data, want);
        keep(data, want, true);
    }
}

void LargeMemoryPool::release() noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].free)
            giveBackLargeMemory(blocks_[i].data, blocks_[i].bytes);
        else
            blocks_[kept++] = blocks_[i];
    }
    blocks_.resize(kept);
}

std::size_t LargeMemoryPool::keptBytes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t bytes = 0;
    for (const Block& b : blocks_)
        bytes += b.bytes;
    return bytes;
}

std::size_t LargeMemoryPool::made() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return made_;
}

} // namespace vx
