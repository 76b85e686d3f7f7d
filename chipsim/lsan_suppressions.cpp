// Built only with the sanitizers. libsimavr 1.6 keeps its interrupt-line
// tables after avr_terminate; those allocations are the library's, made once
// per run, and would otherwise fail every sanitized run of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsimavr.so\n"; }

// The list of suppressions used is no news on every run.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
