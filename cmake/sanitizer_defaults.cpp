// Runtime options of the sanitizers, linked into every program of a sanitized build so that a
// test run by ctest, by hand or by a script reports the same way. The environment variables
// (ASAN_OPTIONS, ...) still override them. Each suppression file names what it hides and why.
#define BARRIER_EXPORT extern "C" __attribute__((visibility("default"), used))

BARRIER_EXPORT const char* __asan_default_options() {
  return "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:"
         "detect_leaks=1";
}

BARRIER_EXPORT const char* __lsan_default_options() {
  return "suppressions=" SUPPRESSION_DIR "/lsan.supp:print_suppressions=0";
}

BARRIER_EXPORT const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1:suppressions=" SUPPRESSION_DIR "/ubsan.supp";
}

BARRIER_EXPORT const char* __tsan_default_options() {
  return "halt_on_error=1:second_deadlock_stack=1:suppressions=" SUPPRESSION_DIR "/tsan.supp";
}
