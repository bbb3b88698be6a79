#pragma once

#include <cstddef>

// The sanitizers bring their own malloc and new; a second replacement in the program would
// take memory past them. In a sanitizer build the counter therefore steps aside.
#if defined(KGM_SANITIZER_BUILD) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define KGM_ALLOCATION_COUNTER_AVAILABLE 0
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define KGM_ALLOCATION_COUNTER_AVAILABLE 0
    #endif
#endif
#ifndef KGM_ALLOCATION_COUNTER_AVAILABLE
    #define KGM_ALLOCATION_COUNTER_AVAILABLE 1
#endif

/** Skips the current test, with a message, in a build where allocations cannot be counted
    (a sanitizer build). Put it first in a test whose point is that nothing allocates. */
#define KGM_SKIP_WITHOUT_ALLOCATION_COUNTER()                                                               \
    do                                                                                                      \
    {                                                                                                       \
        if (! kgmtest::AllocationCounter::isAvailable())                                                    \
            GTEST_SKIP() << "allocations are not counted in a sanitizer build (the sanitizer owns malloc)"; \
    } while (false)

namespace kgmtest
{
/** Counts the heap allocations (new, malloc and their relatives) that the current thread makes
    while this object lives. Used to prove that audio-thread code allocates nothing.

    @code
    kgmtest::AllocationCounter allocations;
    engine.process (block);
    EXPECT_EQ (allocations.count(), 0);
    @endcode
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    /** Allocations made by this thread since construction; always 0 where the counter is
        not available. */
    [[nodiscard]] long count() const noexcept;

    /** The largest single allocation (in bytes asked for) this thread made since construction;
        while a counter made later on this thread lives, only since that one was made. Always 0
        where the counter is not available. */
    [[nodiscard]] std::size_t largestBytes() const noexcept;

    /** False in a sanitizer build, where the sanitizer's allocator takes the place of the
        counting one; tests then skip (KGM_SKIP_WITHOUT_ALLOCATION_COUNTER). */
    [[nodiscard]] static bool isAvailable() noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    long startCount = 0;
    std::size_t largestBefore = 0;
};

/** While it lives, every allocation of at least `bytes` in the process, on any thread, fails as
    when the memory runs out: malloc and its relatives give nullptr, new throws std::bad_alloc.
    Smaller allocations go on. Does nothing where allocations cannot be counted (a sanitizer
    build: AllocationCounter::isAvailable()). One at a time. */
class FailingLargeAllocations
{
public:
    explicit FailingLargeAllocations (std::size_t bytes) noexcept;
    ~FailingLargeAllocations();

    FailingLargeAllocations (const FailingLargeAllocations&) = delete;
    FailingLargeAllocations& operator= (const FailingLargeAllocations&) = delete;
};
} // namespace kgmtest
