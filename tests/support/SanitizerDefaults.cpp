// The options of a sanitizer build, built into each test program and fuzz target: the
// sanitizer runtimes ask for them at start-up, before any constructor runs, so they must be
// plain functions that return constant text. Options given in the environment
// (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS, TSAN_OPTIONS) still win over these.

#ifndef KGM_SANITIZER_SUPPRESSIONS_DIR
    #error "KGM_SANITIZER_SUPPRESSIONS_DIR names the folder of the split suppression files"
#endif

#define KGM_SANITIZER_DEFAULTS extern "C" __attribute__ ((visibility ("default"), used)) const char*

// Stop at the first error; report a stack for undefined behaviour as well.
KGM_SANITIZER_DEFAULTS __asan_default_options()
{
    return "suppressions=" KGM_SANITIZER_SUPPRESSIONS_DIR "/asan.supp"
           ":detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1";
}

KGM_SANITIZER_DEFAULTS __lsan_default_options()
{
    return "suppressions=" KGM_SANITIZER_SUPPRESSIONS_DIR "/lsan.supp:print_suppressions=0";
}

KGM_SANITIZER_DEFAULTS __ubsan_default_options()
{
    return "suppressions=" KGM_SANITIZER_SUPPRESSIONS_DIR "/ubsan.supp:print_stacktrace=1:halt_on_error=1";
}

KGM_SANITIZER_DEFAULTS __tsan_default_options()
{
    return "suppressions=" KGM_SANITIZER_SUPPRESSIONS_DIR "/tsan.supp:second_deadlock_stack=1:print_suppressions=0";
}
