#pragma once
// Puts a new object where an old one lay, so that tests can show what code that knows
// an object by its address does when another takes its place: the block at `address` is
// kept back when it is freed and handed to the first later request (operator new) of
// exactly `size` bytes. Only the test programs built with ReusedAddress.cpp have it; the
// rest of their memory comes and goes as usual.

#include <cstddef>

namespace vxtest {

void reuseAddressOnce(const void* address, std::size_t size);
// Forgets what was asked and not yet done; a block kept back goes back to the heap.
void stopReusingAddresses();

} // namespace vxtest
