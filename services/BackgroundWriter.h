#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/** Writes files on a thread of its own, so that the thread that asks (the message thread
    above all) never waits on the disk: a settings file of tens of megabytes, or a disk that
    stalls while another program fills it, would hold it for seconds.

    Each write is a function that does the whole of one file's write (through PartFile) and
    says whether it succeeded. Writes run one at a time, in the order their keys were first
    asked for. A write asked for under a key whose earlier write has not started yet replaces
    that one in its place in the queue: the newest value of each file wins, and the earlier
    value, which it holds anyway, is never written. A write that is running is never
    replaced; the newer one runs after it.

    A write that fails calls its `onFailure` on the message thread (when there is one), so
    that its owner can say so; guard what it captures (`juce::WeakReference`,
    `Component::SafePointer`). A replaced write calls nothing.

    The program's writes share one instance(); it finishes every write it was given before it
    goes (at the end of the process, or when the plug-in's library is unloaded). Closing calls
    waitUntilWritten() so that everything asked for is on the disk before the program ends.

    Any thread, except that a write must not ask this writer to wait (it would wait for
    itself).
*/
class BackgroundWriter
{
public:
    /** Does one write; true when it succeeded. Runs on the writer's thread. */
    using Write = std::function<bool()>;

    /** Called on the message thread after a write failed. */
    using Failure = std::function<void()>;

    BackgroundWriter();

    /** Finishes every queued write, then ends the thread. */
    ~BackgroundWriter();

    /** The writer the program's files share. */
    static BackgroundWriter& instance();

    /** Queues `write` under `key` (the file's path, say), replacing a write under that key that
        has not started yet. Returns at once. */
    void submit (const juce::String& key, Write write, Failure onFailure = {});

    /** Waits until every write asked for before this call has run (the program's end, tests).
        False when `timeoutMilliseconds` (negative: no limit) passed first. Never call this on
        the writer's own thread. */
    bool waitUntilWritten (int timeoutMilliseconds = -1);

    /** True while a write is queued or running under `key`. */
    [[nodiscard]] bool isPending (const juce::String& key) const;

private:
    struct Job
    {
        juce::String key;
        Write write;
        Failure onFailure;
    };

    void run();

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    juce::String runningKey;   // the key of the write in progress, or empty
    std::uint64_t submitted = 0; // writes ever given, replaced ones among them
    std::uint64_t finished = 0;  // writes done or replaced
    bool stopping = false;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (BackgroundWriter)
};
