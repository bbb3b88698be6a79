#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

#include <sys/resource.h>

namespace kgmtest
{
/** A disk that runs out of room, without privilege: files the process writes may grow to at
    most `bytes` (RLIMIT_FSIZE), and a write beyond that fails with EFBIG, as one on a full disk
    fails with ENOSPC; the bytes below the limit are written first, so the write that crosses it
    comes back short. SIGXFSZ, which would end the process, is ignored meanwhile.

    Runs `write` in a child process (a fork of this one) under the limit and gives its answer.
    The child hands its answer over a pipe and ends with status 0; its standard output and
    error go to another pipe, which no size limit cuts. A child that gives no answer (a signal
    ended it, a sanitizer stopped it, it exited by itself, or it did not end within
    eventWaitMilliseconds) fails the running test with how it ended and all it wrote, and
    gives nullopt. The limit never reaches this process. In the child only the calling thread
    runs, so `write` must neither wait for another thread nor need the message loop.
*/
[[nodiscard]] std::optional<bool> writeUnderFileSizeLimit (juce::int64 bytes, const std::function<bool()>& write);

/** The same limit in this process, for the life of the object (for a write that the program
    makes on a thread of its own); the earlier limit and the earlier handling of SIGXFSZ come
    back when the object goes. Keep it short: every thread of the process is under it. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (juce::int64 bytes);
    ~ScopedFileSizeLimit();

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    /** False when the limit could not be set (the case should then not go on). */
    [[nodiscard]] bool isSet() const noexcept { return set; }

private:
    struct rlimit earlier {};
    void (*earlierHandler) (int) = nullptr;
    bool set = false;
};

/** The names of every entry in `folder`, hidden ones too, sorted: compared before and after a
    write, they show that it left no part or temporary file behind. */
[[nodiscard]] juce::StringArray namesIn (const juce::File& folder);

/** The bytes of `file`; none when it cannot be read. */
[[nodiscard]] juce::MemoryBlock bytesIn (const juce::File& file);

/** Whether `a` and `b` hold the same bytes. juce::MemoryBlock's own comparison hands two empty
    blocks' null data to memcmp, which UndefinedBehaviorSanitizer stops. */
[[nodiscard]] bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) noexcept;
} // namespace kgmtest
