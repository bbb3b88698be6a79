#pragma once

#include <gtest/gtest.h>

#ifndef KGM_SKIPPED_EXIT_CODE
    #error "KGM_SKIPPED_EXIT_CODE is the exit status that CTest reads as skipped (see KragmoorTargets.cmake)"
#endif

namespace kgmtest
{
/** The exit status of a test program that ran no case to its end: every case it selected
    skipped (GTEST_SKIP), none passed or failed. CTest reads it, and only it, as "skipped";
    every sanitizer exits with a status of its own when it reports (ThreadSanitizer 66,
    LeakSanitizer 23, AddressSanitizer and UndefinedBehaviorSanitizer 1), even after main
    returned this one, so a report fails a case that skipped. */
constexpr int skippedExitStatus = KGM_SKIPPED_EXIT_CODE;

/** The program's exit status for RUN_ALL_TESTS()'s `result`: skippedExitStatus when every
    selected case skipped, else `result`. Main thread, after RUN_ALL_TESTS(). */
inline int exitStatus (int result)
{
    const auto& tests = *::testing::UnitTest::GetInstance();

    if (result == 0 && tests.skipped_test_count() > 0 && tests.successful_test_count() == 0 && tests.failed_test_count() == 0)
        return skippedExitStatus;

    return result;
}
} // namespace kgmtest
