// The sanitizers' settings for the test and benchmark programs, read by the
// sanitizer runtime before main. Linked into each program only when it is
// built with the sanitizers.

extern "C" {

// Initialisation-order checks catch a static that reads another file's
// static before it is built. The runtime's `__tls_get_addr` interceptor
// (this compiler's) takes a thread's dynamic TLS block that happens to start
// at one offset in its page for an old glibc header and reads past it; the
// leak check's tracer then dies at exit now and then, under load, and a test
// that passed fails without any leak found. Turned off, the leak check no longer
// sees the TLS of libraries loaded later by dlopen (plugins); none holds the
// only pointer to memory of ours.
const char* __asan_default_options() {
    return "detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0:"
           "intercept_tls_get_addr=0";
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Leaks of the libraries below us, which we cannot mend, are listed there.
const char* __lsan_default_options() { return "suppressions=" PARVOK_LSAN_SUPPRESSIONS ":print_suppressions=0"; }
}
