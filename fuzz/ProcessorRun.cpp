/*
 * Takes a fresh processor through a host's life around the caller's `restore` step. It sets a
 * mono-in, stereo-out layout at 48 kHz and prepares the processor, then lets `restore` load state.
 * Next it checks the chain's size and every value's range, plays, waits for background model
 * loads, and plays again. Then it writes the processor's state, reads it back into the same
 * processor and checks it again. Each require ends the run when a rule is broken. Each block's
 * output must be finite.
 */
#include "ProcessorRun.h"

#include "FuzzSupport.h"

#include "engine/FxParams.h"
#include "processor/StateValues.h"

#include <cmath>

namespace kgmfuzz
{
namespace
{
// The chain's own rate: a state cannot change the resampling pair (only choose its kernel), and
// building one per run would take most of the fuzzer's time.
constexpr double hostRate = 48000.0;
// With four blocks a play call covers 1024 samples.
constexpr int hostBlock = 256;
// Waits longer than this are cut short, and the run goes on.
constexpr int loadTimeoutMilliseconds = 5000;

void play (KragmoorProcessor& processor, int blocks)
{
    // The input is a 0.3 sine of 0.03 radians per sample, about 229 Hz at 48 kHz, on channel 0,
    // with channel 1 silent. Time runs on across blocks but restarts at each call.
    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < hostBlock; ++i)
        {
            const auto t = (float) (b * hostBlock + i);
            buffer.setSample (0, i, 0.3f * std::sin (t * 0.03f));
            // processBlock writes its output into the same buffer, so the input is rewritten
            // before each block.
            buffer.setSample (1, i, 0.0f);
        }

        processor.processBlock (buffer, midi);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            require (allFinite (buffer.getReadPointer (c), hostBlock), "the processor's output is finite");
    }
}

// NaN and infinities fail. Both ends of the range are allowed.
bool within (double value, StateValues::Range range) noexcept
{
    return std::isfinite (value) && value >= range.minimum && value <= range.maximum;
}

/** Every host parameter and every block value must be one its control could set. */
void requireValuesWithinRange (KragmoorProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto normalised = parameter->getValue();
        require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f, "a host parameter is within its range");

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& range = ranged->getNormalisableRange();
            // The raw value is looked up by parameter ID. It must exist and lie within the range's
            // start and end.
            const auto* raw = processor.parameters.getRawParameterValue (ranged->getParameterID());
            require (raw != nullptr && within (raw->load(), { range.start, range.end }), "a host parameter's value is within its range");
        }
    }

    for (const auto& block : processor.engine.getBlocks())
    {
        require (within (block.level, StateValues::blockLevel), "a block's level is within its range");
        require (within (block.input, StateValues::blockInput), "a block's input is within its range");
        require (within (block.quality, StateValues::blockQuality), "a block's quality is within its range");
        require (within (block.eqLevel, StateValues::eqLevel), "a block's equaliser level is within its range");

        for (const auto& band : block.eq.bands)
        {
            require (within (band.freq, StateValues::bandFrequency), "a band's frequency is within its range");
            require (within (band.gain, StateValues::bandGain), "a band's gain is within its range");
            require (within (band.q, StateValues::bandQ), "a band's Q is within its range");
            require (band.slope >= 0 && band.slope <= 5, "a band's slope is within its range");
        }

        if (block.type == kgm::BlockType::delay || block.type == kgm::BlockType::reverb)
        {
            // Reverbs use the schema for `true` and delays the one for `false`. Only as many
            // values as both lists hold are compared.
            const auto& schema = kgm::fxParams (block.type == kgm::BlockType::reverb);

            for (size_t i = 0; i < schema.size() && i < block.fx.size(); ++i)
                require (within (block.fx[i], { schema[i].minimum, schema[i].maximum }), "an effect value is within its range");
        }
    }
}

// Returns true once no block of the chain is still loading.
bool loadsFinished (const KragmoorProcessor& processor)
{
    for (const auto& block : processor.engine.getBlocks())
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
    // The count is compared with AmpEngine::maxBlocks, whatever the restored state asked for.
    require ((int) processor.engine.getBlocks().size() <= kgm::AmpEngine::maxBlocks, "a chain holds at most 24 blocks");
    requireValuesWithinRange (processor);
    play (processor, 4);

    // Models load in the background and are installed by messages on this thread.
    pumpMessagesUntil ([&processor]
                       { return loadsFinished (processor); },
                       loadTimeoutMilliseconds);
    play (processor, 4);

    // The state the processor writes must read back.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The round trip is judged only by the block count, plus the range checks that follow.
    const auto blocksBefore = processor.engine.getBlocks().size();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    require (processor.engine.getBlocks().size() == blocksBefore, "the processor's own state restores its chain");
    requireValuesWithinRange (processor);
    play (processor, 2);

    // Waits again, so loads started by the reread can finish before the processor is destroyed.
    pumpMessagesUntil ([&processor]
                       { return loadsFinished (processor); },
                       loadTimeoutMilliseconds);
}
} // namespace kgmfuzz
