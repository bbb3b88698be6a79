#pragma once

#include "engine/LoaderThread.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/** Steps a block to the next or previous file of its folder without listing the folder on the
    message thread: the listing runs on a worker of its own, and the found file is loaded back
    on the message thread. Steps asked for while a folder is still being listed add up, so
    three quick presses go three files on. A file chosen meanwhile by other means wins over
    the step's result. Destroying the stepper stops a listing under way at its next entry.

    Message thread only; results are dropped once the stepper is gone. */
class FileStepper
{
public:
    /** What a block can step from: the file it shows or is loading, and whether it is an
        amplifier (".nam") or a cabinet (impulse responses). */
    struct Origin
    {
        juce::File file;
        bool amplifier = true;
    };

    /** `originOf` answers for a block id (nothing when the block cannot step); `load` loads a
        found file into a block. Both are called on the message thread. */
    FileStepper (std::function<std::optional<Origin> (int blockId)> originOf,
                 std::function<void (int blockId, const juce::File& file)> load);
    ~FileStepper();

    /** Loads the file `steps` places away in the folder of the block's file (wrapping around),
        once the folder is listed. */
    void step (int blockId, int steps);

    /** True while a folder is listed or steps wait for their turn. */
    [[nodiscard]] bool isBusy() const noexcept { return listing || waiting.steps != 0; }

private:
    struct Waiting
    {
        int blockId = -1;
        int steps = 0;
    };

    void start (int blockId, int steps);
    void finish (int blockId, const juce::File& from, const juce::File& next);

    std::function<std::optional<Origin> (int)> originOf;
    std::function<void (int, const juce::File&)> load;
    std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>> (false); // raised when the stepper goes
    std::unique_ptr<kgm::LoaderThread> worker;                                                 // made on the first step
    bool listing = false;
    Waiting waiting; // steps asked for while a folder is listed

    JUCE_DECLARE_WEAK_REFERENCEABLE (FileStepper)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileStepper)
};
