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
#endif

} // extern "C"
