#pragma once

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

    /** Allocations made by this thread since construction. */
    [[nodiscard]] long count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    long startCount = 0;
};
} // namespace kgmtest
