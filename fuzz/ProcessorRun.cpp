#include "ProcessorRun.h"

#include "FuzzSupport.h"

#include <cmath>

namespace kgmfuzz
{
namespace
{
// The chain's own rate: a state cannot change the resampling pair (only choose its kernel), and
// building one per run would take most of the fuzzer's time.
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 256;
constexpr int loadTimeoutMilliseconds = 5000;

void play (KragmoorProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < hostBlock; ++i)
        {
            const auto t = (float) (b * hostBlock + i);
            buffer.setSample (0, i, 0.3f * std::sin (t * 0.03f));
            buffer.setSample (1, i, 0.0f);
        }

        processor.processBlock (buffer, midi);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            require (allFinite (buffer.getReadPointer (c), hostBlock), "the processor's output is finite");
    }
}

bool loadsFinished (const KragmoorProcessor& processor)
{
    for (const auto& block : processor.engine.blocks)
        if (processor.engine.isLoading (block.id))
            return false;

    return true;
}
} // namespace

void runProcessorAround (const std::function<void (KragmoorProcessor&)>& restore)
{
    KragmoorProcessor processor;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    require (processor.setBusesLayout (layout), "the processor takes mono in, stereo out");
    processor.setRateAndBufferSizeDetails (hostRate, hostBlock);
    processor.prepareToPlay (hostRate, hostBlock);

    restore (processor);
    require ((int) processor.engine.blocks.size() <= kgm::AmpEngine::maxBlocks, "a chain holds at most 24 blocks");
    play (processor, 4);

    // Models load in the background and are installed by messages on this thread.
    pumpMessagesUntil ([&processor]
                       { return loadsFinished (processor); },
                       loadTimeoutMilliseconds);
    play (processor, 4);

    // The state the processor writes must read back.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto blocksBefore = processor.engine.blocks.size();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    require (processor.engine.blocks.size() == blocksBefore, "the processor's own state restores its chain");
    play (processor, 2);

    pumpMessagesUntil ([&processor]
                       { return loadsFinished (processor); },
                       loadTimeoutMilliseconds);
}
} // namespace kgmfuzz
