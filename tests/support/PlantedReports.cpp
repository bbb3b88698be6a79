// Built into the standalone program of a sanitizer build only (kgm_add_planted_reports), never
// into a normal one: the tests of the sanitizer suite itself make the real program commit one
// fault as it starts, to see that the test that started it fails. KGM_PLANT_SANITIZER_REPORT
// names the fault:
//   undefined  a signed integer overflow (UndefinedBehaviorSanitizer)
//   address    a read past the end of a heap block (AddressSanitizer)
//   leak       4 KiB allocated and dropped, reported by the leak check at a normal exit
//   race       two threads writing one int without a lock (ThreadSanitizer)
// The program then goes on (as far as its sanitizer lets it). Any other value plants nothing.

#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
volatile int overflowing = std::numeric_limits<int>::max();
volatile int raced = 0;
void* volatile leaked = nullptr;

void overflowAnInt()
{
    int value = overflowing;
    ++value;
    overflowing = value;
}

void readPastAHeapBlock()
{
    const std::vector<char> block (16, 'x');
    const volatile char* bytes = block.data();
    [[maybe_unused]] const char beyond = bytes[block.size()];
}

void leakFourKibibytes()
{
    // Held by a global until it is filled, so that the allocation is made; then nothing points
    // at it any more.
    leaked = std::malloc (4096);
    std::memset (leaked, 0x5a, 4096);
    leaked = nullptr;
}

void raceTwoThreads()
{
    // Neither write is ordered before the other: no lock, no atomic, both threads started
    // before either is joined.
    std::thread first ([]
                       { raced = raced + 1; });
    std::thread second ([]
                        { raced = raced + 2; });
    first.join();
    second.join();
}

bool plantReport()
{
    const char* fault = std::getenv ("KGM_PLANT_SANITIZER_REPORT");

    if (fault == nullptr)
        return false;

    if (std::strcmp (fault, "undefined") == 0)
        overflowAnInt();
    else if (std::strcmp (fault, "address") == 0)
        readPastAHeapBlock();
    else if (std::strcmp (fault, "leak") == 0)
        leakFourKibibytes();
    else if (std::strcmp (fault, "race") == 0)
        raceTwoThreads();
    else
        return false;

    return true;
}

[[maybe_unused]] const bool planted = plantReport();
} // namespace
