#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>

/** What every fuzz target shares: a private home, the framework started on the fuzzing
    thread, scratch files, and the checks that turn a broken promise into a crash that
    libFuzzer records.

    Everything runs on the thread that calls LLVMFuzzerInitialize and LLVMFuzzerTestOneInput,
    which is the framework's message thread.
*/
namespace kgmfuzz
{
/** Once per process, from LLVMFuzzerInitialize: points HOME and the XDG folders at a fresh
    temporary folder (removed at exit), so nothing a target writes reaches the user's files,
    and starts the framework with this thread as its message thread. */
void initialise();

/** A folder inside the private home for the files a target hands to a reader. */
[[nodiscard]] juce::File scratchFolder();

/** Writes the bytes to `name` in the scratch folder, replacing an earlier file. */
juce::File writeScratchFile (const juce::String& name, const std::uint8_t* data, std::size_t size);

/** Stops the process with `what` on stderr; libFuzzer saves the input as a crash. */
[[noreturn]] void fail (const char* what);

/** fail (what) unless `condition` holds. */
inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

/** True when every one of the `count` samples is finite. */
[[nodiscard]] bool allFinite (const float* samples, int count) noexcept;

/** Runs the message loop until `done` returns true or `timeoutMilliseconds` pass; returns the
    last value of `done`. */
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds);
} // namespace kgmfuzz
