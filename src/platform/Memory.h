#pragma once
// The process's memory as the system sees it.

#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <type_traits>
#include <vector>

namespace vx {

// Hands the heap's free pages back to the system, in every allocation arena (the reader
// threads of a listing have their own): after a large job the program's resident memory
// returns to about its size before, rather than keeping its peak for the session.
void releaseFreeMemory();

// Memory for a large array of millions of entries (a list's row order, a sort's work).
// Taken from the heap, such an array costs a page fault for each 4 KB page first
// written, which dominated the jobs they served; here a large one is mapped in huge
// pages where the system allows it (one fault per 2 MB) and given back to the system
// when freed. Small sizes come from the heap. The bytes are not cleared. `bytes` must
// be given back as it was taken.
void* takeLargeMemory(std::size_t bytes);

void giveBackLargeMemory(void* data, std::size_t bytes) noexcept;

namespace detail {
// Tests make large memory run short: when set, it runs before each takeLargeMemory and
// throws what a refused take would throw (std::bad_alloc).
inline std::function<void(std::size_t bytes)>& largeMemoryCheck() {
    static std::function<void(std::size_t)> check;
    return check;
}
} // namespace detail

// An allocator on takeLargeMemory, for standard containers of plain values.
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(takeLargeMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { giveBackLargeMemory(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept { return true; }
};

// Working memory that one owner's jobs take again and again (a list's sorts). A job
// after the first finds its blocks mapped with their pages present, so it neither maps
// nor takes a page fault for them; `takePresent` makes a new block's pages present on
// the thread that calls it, so that a thread that must keep answering (the GUI thread)
// never waits for the system to find and clear fresh pages, a few milliseconds for each
// megabyte it would first write. Blocks are kept until given back by `giveBackUntaken`
// or `release`, or the pool's end. Safe to use from several threads at once.
class LargeMemoryPool {
public:
    LargeMemoryPool() = default;
    ~LargeMemoryPool();
    LargeMemoryPool(const LargeMemoryPool&) = delete;
    LargeMemoryPool& operator=(const LargeMemoryPool&) = delete;

    // Blocks for all of `sizes` at once (block i for sizes[i]), the largest taken first,
    // each the smallest kept one that fits, so that a job that takes the same sizes again
    // finds them all; the new ones are made here with every page present. All or none.
    std::vector<void*> takePresent(const std::vector<std::size_t>& sizes);
    // Puts a block that takePresent gave back among the free ones.
    void giveBack(void* data) noexcept;
    // Starts a job: `giveBackUntaken` then keeps only the blocks taken since.
    void startJob();
    // Gives back to the system the free blocks that takePresent has not given out since
    // the job started (a job of another size leaves them unfit).
    void giveBackUntaken() noexcept;
    // Gives every free block back to the system.
    void release() noexcept;

    std::size_t keptBytes() const;
    // How many blocks the pool has made in all (a job that reuses its memory makes none),
    // and how many of them on the given thread.
    std::size_t made() const;
    std::size_t madeOn(std::thread::id thread) const;

private:
    struct Block {
        char* data;
        std::size_t bytes;
        bool free;
        bool present;     // every page has been written (not so for one made by a take that failed)
        std::size_t job;  // the last job that took it
    };
    // Takes the smallest free block of at least `bytes`, else a new one (recorded before
    // it is handed out, so that it never leaks).
    Block takeBlock(std::size_t bytes);
    mutable std::mutex mutex_;
    std::vector<Block> blocks_;
    std::size_t job_ = 0;
    std::size_t made_ = 0;
    std::vector<std::thread::id> makers_;  // the thread that made each block, in order
};

// An array of `size()` plain values in large memory, not initialised, for one job; from
// a pool, where one is given, and back to it at the end.
template <class T>
class ScratchArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ScratchArray() = default;
    explicit ScratchArray(std::size_t n) : data_(static_cast<T*>(takeLargeMemory(n * sizeof(T)))), size_(n) {}
    // In `block`, which `pool` gave for at least n values.
    ScratchArray(std::size_t n, LargeMemoryPool& pool, void* block) : data_(static_cast<T*>(block)), size_(n), pool_(&pool) {}
    ~ScratchArray() { free(); }
    ScratchArray(ScratchArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          pool_(std::exchange(other.pool_, nullptr)) {}
    ScratchArray& operator=(ScratchArray&& other) noexcept {
        if (this != &other) {
            free();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            pool_ = std::exchange(other.pool_, nullptr);
        }
        return *this;
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }

private:
    void free() noexcept {
        if (pool_)
            pool_->giveBack(data_);
        else
            giveBackLargeMemory(data_, size_ * sizeof(T));
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    LargeMemoryPool* pool_ = nullptr;
};

} // namespace vx
