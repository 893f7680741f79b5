// The test program's own operator new and delete (they replace the library's for the
// whole program): malloc and free, except for the one block that reuseAddressOnce names
// and on a thread that a NoMemoryHere leaves without memory.

#include "support/ReusedAddress.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<const void*> wanted{nullptr};  // to be kept back when freed
std::atomic<std::size_t> wantedSize{0};
std::atomic<void*> kept{nullptr};  // freed and kept back, for the next request of wantedSize
thread_local int noMemory = 0;      // NoMemoryHere objects alive on this thread

} // namespace

namespace vxtest {

void reuseAddressOnce(const void* address, std::size_t size) {
    stopReusingAddresses();
    wantedSize.store(size);
    wanted.store(address);
}

void stopReusingAddresses() {
    wanted.store(nullptr);
    if (void* block = kept.exchange(nullptr))
        std::free(block);
}

NoMemoryHere::NoMemoryHere() { ++noMemory; }
NoMemoryHere::~NoMemoryHere() { --noMemory; }

} // namespace vxtest

void* operator new(std::size_t size) {
    if (noMemory > 0)
        throw std::bad_alloc();
    if (void* block = kept.load(std::memory_order_acquire); block && size == wantedSize.load()) {
        if (kept.compare_exchange_strong(block, nullptr))
            return block;
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    if (!block)
        return;
    const void* want = block;
    if (wanted.load(std::memory_order_relaxed) == block && wanted.compare_exchange_strong(want, nullptr)) {
        kept.store(block, std::memory_order_release);
        return;
    }
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

// Every other form goes through the two above, so that no block the program frees here
// came from an allocator of someone else's (a sanitizer's runtime replaces each form it
// is not given).
void* operator new[](std::size_t size) { return operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete(block); }
