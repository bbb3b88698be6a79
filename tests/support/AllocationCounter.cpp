#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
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

inline void noteAllocation (std::size_t bytes = 0) noexcept
{
    if (activeCounters > 0)
    {
        ++allocationsOnThisThread;
        largestOnThisThread = bytes > largestOnThisThread ? bytes : largestOnThisThread;
    }
}
} // namespace

extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        noteAllocation (size);
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation (size);
        *result = __libc_memalign (alignment, size);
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

// Referenced by the test main so that this file's allocator replacements are always linked.
void linkAllocationCounter() noexcept {}
} // namespace kgmtest
