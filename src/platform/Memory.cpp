#include "platform/Memory.h"

#include "platform/HelperThread.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <thread>
#include <new>

#if defined(VX_SANITIZE_ADDRESS)
#include <sanitizer/asan_interface.h>
#endif

namespace vx {

void releaseFreeMemory() { ::malloc_trim(0); }

namespace {
// Below this an array comes from the heap, whose free pages are usually present already.
constexpr std::size_t kMapFrom = std::size_t(4) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t mappedLength(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// In an address-checked build (VX_SANITIZE=address) the checker sees the mapped blocks as
// it sees the heap: only the bytes taken may be used, and a pool's free block not at all.
// Its marks are cleared before a mapping goes, since a later one at the same place would
// inherit them. Nothing in an ordinary build.
void markUsable([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(VX_SANITIZE_ADDRESS)
    __asan_unpoison_memory_region(data, bytes);
#endif
}
void markUnusable([[maybe_unused]] void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(VX_SANITIZE_ADDRESS)
    __asan_poison_memory_region(data, bytes);
#endif
}
// A block of `bytes` taken in a stretch of `length`: the rest is out of bounds.
void markTaken(void* data, std::size_t bytes, std::size_t length) {
    markUsable(data, bytes);
    markUnusable(static_cast<char*>(data) + bytes, length - bytes);
}
} // namespace

void* takeLargeMemory(std::size_t bytes) {
    if (const auto& check = detail::largeMemoryCheck())
        check(bytes);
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
    markTaken(data, bytes, length);
    return data;
}

void giveBackLargeMemory(void* data, std::size_t bytes) noexcept {
    if (!data)
        return;
    if (bytes < kMapFrom) {
        markUsable(data, bytes);  // a pool may have marked it free
        std::free(data);
    } else {
        markUsable(data, mappedLength(bytes));
        ::munmap(data, mappedLength(bytes));
    }
}

// ---------------------------------------------------------------- LargeMemoryPool

namespace {
// Writes a byte into every page of `blocks` (start, bytes), so that the system maps them
// all now. Large ones are shared among a few threads: the system finds and clears fresh
// pages for several threads at once, in a fraction of the time one thread takes. The
// calling thread takes a share, and the whole where no thread can be started. Nothing in
// it can fail (it keeps no list of its own), so a take that has its blocks gives them.
void makePresent(const std::vector<std::pair<char*, std::size_t>>& blocks) noexcept {
    constexpr std::size_t kPage = 4096;
    constexpr std::size_t kUnit = std::size_t(2) << 20;  // a huge page, one thread's share
    auto unitsOf = [](std::size_t bytes) { return (bytes + kUnit - 1) / kUnit; };
    std::size_t units = 0;
    for (const auto& block : blocks)
        units += unitsOf(block.second);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next++) < units;) {
            std::size_t b = 0;
            for (; k >= unitsOf(blocks[b].second); ++b)
                k -= unitsOf(blocks[b].second);
            volatile char* at = blocks[b].first + k * kUnit;
            const std::size_t bytes = std::min(kUnit, blocks[b].second - k * kUnit);
            for (std::size_t i = 0; i < bytes; i += kPage)
                at[i] = 0;
        }
    };
    constexpr std::size_t kHelpers = 2;
    const std::size_t helpers = std::min({kHelpers, units / 4, std::size_t(std::thread::hardware_concurrency())});
    const HelperThreads touching("vx-pages", helpers, [&](std::size_t) { work(); });
    work();
}
} // namespace

LargeMemoryPool::~LargeMemoryPool() {
    for (const Block& b : blocks_)
        giveBackLargeMemory(b.data, b.bytes);
}

LargeMemoryPool::Block LargeMemoryPool::takeBlock(std::size_t bytes) {
    bytes = std::max<std::size_t>(bytes, 1);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Block* best = nullptr;
        for (Block& b : blocks_)
            if (b.free && b.bytes >= bytes && (!best || b.bytes < best->bytes))
                best = &b;
        if (best) {
            best->free = false;
            best->job = job_;
            markTaken(best->data, bytes, best->bytes);
            return *best;
        }
    }
    char* data = static_cast<char*>(takeLargeMemory(bytes));
    try {
        const std::lock_guard<std::mutex> lock(mutex_);
        makers_.reserve(made_ + 1);
        blocks_.push_back({data, bytes, false, false, job_});
        makers_.push_back(std::this_thread::get_id());
        ++made_;
        return blocks_.back();
    } catch (...) {
        giveBackLargeMemory(data, bytes);
        throw;
    }
}

std::vector<void*> LargeMemoryPool::takePresent(const std::vector<std::size_t>& sizes) {
    std::vector<std::size_t> largestFirst(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i)
        largestFirst[i] = i;
    std::stable_sort(largestFirst.begin(), largestFirst.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    std::vector<void*> blocks(sizes.size(), nullptr);
    std::vector<std::pair<char*, std::size_t>> absent;  // blocks whose pages may be missing
    try {
        absent.reserve(sizes.size());
        for (std::size_t i : largestFirst) {
            const Block b = takeBlock(sizes[i]);
            blocks[i] = b.data;
            if (!b.present)
                absent.emplace_back(b.data, b.bytes);
        }
    } catch (...) {
        for (void* b : blocks)
            giveBack(b);
        throw;
    }
    makePresent(absent);
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Block& b : blocks_)
        for (const auto& a : absent)
            if (b.data == a.first)
                b.present = true;
    return blocks;
}

void LargeMemoryPool::giveBack(void* data) noexcept {
    if (!data)
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    for (Block& b : blocks_)
        if (b.data == data) {
            b.free = true;
            markUnusable(b.data, b.bytes);
        }
}

void LargeMemoryPool::startJob() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++job_;
}

void LargeMemoryPool::giveBackUntaken() noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].free && blocks_[i].job != job_)
            giveBackLargeMemory(blocks_[i].data, blocks_[i].bytes);
        else
            blocks_[kept++] = blocks_[i];
    }
    blocks_.resize(kept);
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

std::size_t LargeMemoryPool::madeOn(std::thread::id thread) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::size_t(std::count(makers_.begin(), makers_.end(), thread));
}

} // namespace vx
