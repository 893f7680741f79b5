#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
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

} // namespace vx
