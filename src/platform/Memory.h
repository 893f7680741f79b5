#pragma once
// The process's memory as the system sees it.

#include <cstddef>
#include <utility>
#include <type_traits>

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

// An array of `size()` plain values in large memory, not initialised, for one job.
template <class T>
class ScratchArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ScratchArray() = default;
    explicit ScratchArray(std::size_t n) : data_(static_cast<T*>(takeLargeMemory(n * sizeof(T)))), size_(n) {}
    ~ScratchArray() { giveBackLargeMemory(data_, size_ * sizeof(T)); }
    ScratchArray(ScratchArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ScratchArray& operator=(ScratchArray&& other) noexcept {
        if (this != &other) {
            giveBackLargeMemory(data_, size_ * sizeof(T));
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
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
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vx
