#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

#if KGM_ALLOCATION_COUNTER_AVAILABLE

// glibc's own allocator entry points: the replacements below count and forward to them.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
// Plain thread-locals of the executable: reading them never allocates.
thread_local long allocationsOnThisThread = 0;
thread_local std::size_t largestOnThisThread = 0;
thread_local int activeCounters = 0;

// Allocations of at least this many bytes fail (FailingLargeAllocations); constant-initialised,
// so it holds before any allocation.
std::atomic<std::size_t> failingFrom { std::numeric_limits<std::size_t>::max() };

inline void noteAllocation (std::size_t bytes = 0) noexcept
{
    if (activeCounters > 0)
    {
        ++allocationsOnThisThread;
        largestOnThisThread = bytes > largestOnThisThread ? bytes : largestOnThisThread;
    }
}

/** Counts the allocation; false (errno ENOMEM) when it is to fail. */
inline bool mayAllocate (std::size_t bytes) noexcept
{
    noteAllocation (bytes);

    if (bytes < failingFrom.load (std::memory_order_relaxed))
        return true;

    errno = ENOMEM;
    return false;
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        return mayAllocate (size) ? __libc_malloc (size) : nullptr;
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        return mayAllocate (count * size) ? __libc_calloc (count, size) : nullptr;
    }

    void* realloc (void* pointer, std::size_t size)
    {
        // A realloc that fails leaves the block as it was.
        return mayAllocate (size) ? __libc_realloc (pointer, size) : nullptr;
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        return mayAllocate (size) ? __libc_memalign (alignment, size) : nullptr;
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        return mayAllocate (size) ? __libc_memalign (alignment, size) : nullptr;
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        *result = mayAllocate (size) ? __libc_memalign (alignment, size) : nullptr;
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }

    void free (void* pointer)
    {
        __libc_free (pointer);
    }
}

#else

namespace
{
// Without the replacements nothing ever counts.
constexpr long allocationsOnThisThread = 0;
thread_local std::size_t largestOnThisThread = 0;
thread_local int activeCounters = 0;
} // namespace

#endif

namespace kgmtest
{
AllocationCounter::AllocationCounter() noexcept
{
    ++activeCounters;
    startCount = allocationsOnThisThread;
    largestBefore = largestOnThisThread;
    largestOnThisThread = 0;
}

AllocationCounter::~AllocationCounter()
{
    --activeCounters;
    largestOnThisThread = largestOnThisThread > largestBefore ? largestOnThisThread : largestBefore;
}

std::size_t AllocationCounter::largestBytes() const noexcept
{
    return largestOnThisThread;
}

long AllocationCounter::count() const noexcept
{
    return allocationsOnThisThread - startCount;
}

bool AllocationCounter::isAvailable() noexcept
{
    return KGM_ALLOCATION_COUNTER_AVAILABLE != 0;
}

#if KGM_ALLOCATION_COUNTER_AVAILABLE
FailingLargeAllocations::FailingLargeAllocations (std::size_t bytes) noexcept
{
    failingFrom = bytes;
}

FailingLargeAllocations::~FailingLargeAllocations()
{
    failingFrom = std::numeric_limits<std::size_t>::max();
}
#else
FailingLargeAllocations::FailingLargeAllocations (std::size_t) noexcept {}
FailingLargeAllocations::~FailingLargeAllocations() = default;
#endif

// Referenced by the test main so that this file's allocator replacements are always linked.
void linkAllocationCounter() noexcept {}
} // namespace kgmtest
