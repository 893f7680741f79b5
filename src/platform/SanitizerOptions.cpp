// The settings every program of a sanitizer build starts with (VX_SANITIZE in
// CMakeLists.txt), so that a test program, a benchmark or the program itself behaves the
// same under ctest and when run by hand. The sanitizer's runtime calls these hooks at
// start-up; ASAN_OPTIONS, UBSAN_OPTIONS or TSAN_OPTIONS in the environment add to them
// or override them.

#if defined(VX_SANITIZE_THREAD)
#include <QThreadPool>

#include <functional>
#endif

extern "C" {

#if defined(VX_SANITIZE_ADDRESS)
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "check_initialization_order=1:strict_init_order=1";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
#endif

#if defined(VX_SANITIZE_THREAD)
__attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "second_deadlock_stack=1";
}

// The toolkit's threads that remain (the file dialog's file-information thread) share
// data with the GUI thread through the toolkit's own copies, reallocations and waits,
// ordered by locks the checker cannot see. Calls the checker intercepts are ignored when
// the toolkit's core library makes them; our own accesses are all still checked, and a
// race with a toolkit frame further down either stack is reported like any other.
__attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n";
}
#endif

} // extern "C"

#if defined(VX_SANITIZE_THREAD)
// The toolkit's libraries are not instrumented: the checker sees their allocations and
// copies but not the locks and atomics that order them. Its painting splits fills and
// picture conversions over the shared thread pool and hands each part over under such
// locks, so every block a pool thread freed and our code took again looked like a race.
// In a thread-checked program the pool's work runs on the thread that starts it (this
// definition takes the place of the library's for the whole program): the threads left
// are our own, whose hand-overs the checker sees.
void QThreadPool::start(std::function<void()> functionToRun, int) {
    if (functionToRun)
        functionToRun();
}
#endif
