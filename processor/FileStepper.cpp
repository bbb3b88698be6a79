#include "processor/FileStepper.h"

#include "processor/FolderStepping.h"

#include <utility>

namespace
{
/** How long the destructor lets a listing that was asked to stop end before leaving it to end
    on its own: the listing looks at the flag before every entry. */
constexpr int stopGraceMilliseconds = 50;
} // namespace

FileStepper::FileStepper (std::function<std::optional<Origin> (int)> originOfBlock,
                          std::function<void (int, const juce::File&)> loadIntoBlock)
    : originOf (std::move (originOfBlock))
    , load (std::move (loadIntoBlock))
{
}

FileStepper::~FileStepper()
{
    // A listing still running stops at its next entry; its result finds no stepper.
    stopping->store (true);
    worker.reset();
    masterReference.clear();
}

void FileStepper::step (int blockId, int steps)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! listing)
    {
        start (blockId, steps);
        return;
    }

    // Steps for another block replace those waiting: the newest choice of block wins.
    if (waiting.blockId != blockId)
        waiting = { blockId, 0 };

    waiting.steps += steps;
}

void FileStepper::start (int blockId, int steps)
{
    const auto origin = originOf (blockId);

    if (! origin.has_value() || origin->file.getFullPathName().isEmpty() || steps == 0)
        return;

    if (worker == nullptr)
        worker = std::make_unique<kgm::LoaderThread> ("Kragmoor Step", stopGraceMilliseconds);

    listing = true;
    const juce::WeakReference<FileStepper> self (this);

    worker->add ([self, stop = stopping, blockId, steps, from = origin->file, amplifier = origin->amplifier]
                 {
                     const auto next = neighbourFile (from, steps, amplifier, stop.get());

                     if (stop->load())
                         return;

                     juce::MessageManager::callAsync ([self, blockId, from, next]
                                                      {
                                                          if (auto* stepper = self.get())
                                                              stepper->finish (blockId, from, next); }); });
}

void FileStepper::finish (int blockId, const juce::File& from, const juce::File& next)
{
    listing = false;

    // The block may have been removed, or given another file, while its folder was listed.
    const auto origin = originOf (blockId);

    if (next != juce::File() && origin.has_value() && origin->file.getFullPathName() == from.getFullPathName())
        load (blockId, next);

    const auto queued = std::exchange (waiting, {});

    if (queued.steps != 0)
        start (queued.blockId, queued.steps);
}
