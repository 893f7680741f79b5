#pragma once
// The process's memory as the system sees it.

namespace vx {

// Hands the heap's free pages back to the system, in every allocation arena (the reader
// threads of a listing have their own): after a large job the program's resident memory
// returns to about its size before, rather than keeping its peak for the session.
void releaseFreeMemory();

} // namespace vx
