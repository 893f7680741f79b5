// The settings every program of a sanitizer build starts with (VX_SANITIZE in
// CMakeLists.txt), so that a test program, a benchmark or the program itself behaves the
// same under ctest and when run by hand. The sanitizer's runtime calls these hooks at
// start-up; ASAN_OPTIONS, UBSAN_OPTIONS or TSAN_OPTIONS in the environment add to them
// or override them.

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

// The toolkit's libraries are not instrumented: the thread checker sees their memory
// accesses through its interceptors (copies, allocation) but not the locks and atomics
// that order them (its thread pool hands work over under such locks), so it would report
// every hand-over inside the toolkit as a race. Races whose stacks pass through it are
// left out; those between our own instrumented accesses are still reported.
__attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Widgets.so\n";
}
#endif

} // extern "C"
