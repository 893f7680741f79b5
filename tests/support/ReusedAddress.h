#pragma once
// Puts a new object where an old one lay, so that tests can show what code that knows
// an object by its address does when another takes its place: the block at `address` is
// kept back when it is freed and handed to the first later request (operator new) of
// exactly `size` bytes. And leaves a thread no memory at all (NoMemoryHere), for code
// that must go on when memory has run out. Only the test programs built with
// ReusedAddress.cpp have them; the rest of their memory comes and goes as usual.

#include <cstddef>

namespace vxtest {

void reuseAddressOnce(const void* address, std::size_t size);
// Forgets what was asked and not yet done; a block kept back goes back to the heap.
void stopReusingAddresses();

// While one is alive, every operator new on the thread that made it throws
// std::bad_alloc, as when no memory is left. Exceptions can still be thrown: the runtime
// makes them without operator new (and from a reserve of its own when memory is out).
class NoMemoryHere {
public:
    NoMemoryHere();
    ~NoMemoryHere();
    NoMemoryHere(const NoMemoryHere&) = delete;
    NoMemoryHere& operator=(const NoMemoryHere&) = delete;
};

} // namespace vxtest
