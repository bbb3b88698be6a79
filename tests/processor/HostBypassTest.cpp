// The host's bypass: the dry input as late as the reported latency, on every output the
// processed sound reaches, with a fade at each switch and no allocation.

#include "processor/HostBypass.h"
#include "processor/KragmoorProcessor.h"
#include "support/AllocationCounter.h"
#include "support/BypassChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace kgmtest::bypass;
using Set = juce::AudioChannelSet;

//==============================================================================
// The bypass on its own, around a processed sound made up by the test.

/** Runs `input` (whole blocks) through a HostBypass block by block, the processed sound being
    `wetGain` times the input (no delay); `latencyAt` and `bypassedAt` answer per block. Two
    outputs. */
juce::AudioBuffer<float> runBypass (HostBypass& bypass,
                                    const std::vector<float>& input,
                                    float wetGain,
                                    const std::function<int (int block)>& latencyAt,
                                    const std::function<bool (int block)>& bypassedAt)
{
    juce::AudioBuffer<float> out (2, (int) input.size()), buffer (2, blockSize);
    int block = 0;

    runBlocks (buffer, out, input, 1, bypassedAt, [&] (juce::AudioBuffer<float>& samples, bool bypassed)
               { bypass.process (samples, 1, 2, latencyAt (block++), bypassed, [wetGain] (const float* const* inputs, int, float* const* outputs, int numOutputs, int n) noexcept
                                 {
                                     for (int i = 0; i < n; ++i)
                                     {
                                         const auto wet = wetGain * inputs[0][i];
                                         for (int j = 0; j < numOutputs; ++j)
                                             outputs[j][i] = wet;
                                     } }); });

    return out;
}

TEST (HostBypass, ASwitchFadesOverAFewMillisecondsBothWays)
{
    constexpr double rate = 44100.0;
    HostBypass bypass;
    bypass.prepare (rate, blockSize);

    // The processed sound silent, the dry one a constant 1: the output is the dry gain.
    const std::vector<float> ones ((size_t) (24 * blockSize), 1.0f);
    const auto out = runBypass (bypass, ones, 0.0f, [] (int)
                                { return 0; },
                                [] (int block)
                                { return block >= 4 && block < 14; });

    for (int c = 0; c < 2; ++c)
    {
        int inBetween = 0;
        for (int i = 1; i < out.getNumSamples(); ++i)
        {
            const auto gain = out.getSample (c, i);
            ASSERT_GE (gain, 0.0f);
            ASSERT_LE (gain, 1.0f);
            if (gain > 0.0f && gain < 1.0f)
                ++inBetween;

            // Monotonic: up while bypassing, down after.
            if (i < 14 * blockSize)
                ASSERT_GE (gain, out.getSample (c, i - 1)) << i;
            else
                ASSERT_LE (gain, out.getSample (c, i - 1)) << i;
        }

        EXPECT_EQ (out.getSample (c, 4 * blockSize - 1), 0.0f);
        EXPECT_EQ (out.getSample (c, 14 * blockSize - 1), 1.0f);
        EXPECT_EQ (out.getSample (c, 24 * blockSize - 1), 0.0f);

        // Two fades, each between 2 and 20 ms long.
        EXPECT_GE (inBetween, 2 * (int) (0.002 * rate));
        EXPECT_LE (inBetween, 2 * (int) (0.020 * rate));
    }
}

TEST (HostBypass, StartsInTheStateAskedForWithoutAFade)
{
    HostBypass bypass;
    bypass.prepare (48000.0, blockSize);
    const std::vector<float> ones ((size_t) blockSize, 1.0f);
    const auto out = runBypass (bypass, ones, 0.0f, [] (int)
                                { return 0; },
                                [] (int)
                                { return true; });

    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_EQ (out.getSample (1, 0), 1.0f);
}

TEST (HostBypass, ALatencyChangeWhileBypassedGlidesToTheNewDelay)
{
    constexpr double rate = 48000.0;
    constexpr float amplitude = 0.5f;
    constexpr double frequency = 330.0;
    HostBypass bypass;
    bypass.prepare (rate, blockSize);

    // 25 samples more at block 10: a jump there would step by about half the amplitude.
    const auto input = sine (30 * blockSize, amplitude, frequency, rate);
    const auto out = runBypass (bypass, input, 0.3f, [] (int block)
                                { return block < 10 ? 17 : 42; },
                                [] (int)
                                { return true; });

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_LE (largestStep (out, c, 1), sineStep (amplitude, frequency, rate) + 0.005f);

        // Exactly the delayed input before and well after the change.
        for (int i = 17; i < 10 * blockSize; ++i)
            ASSERT_EQ (out.getSample (c, i), input[(size_t) (i - 17)]) << i;
        for (int i = 12 * blockSize; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), input[(size_t) (i - 42)]) << i;
    }
}

TEST (HostBypass, ABlockLongerThanPreparedKeepsTheDelay)
{
    HostBypass bypass;
    bypass.prepare (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    buffer.setSample (0, 100, 1.0f);

    // A processed sound that writes over its input, as the engine does.
    bypass.process (buffer, 1, 2, 3000, true, [] (const float* const*, int, float* const* outputs, int numOutputs, int count) noexcept
                    {
                        for (int j = 0; j < numOutputs; ++j)
                            std::fill (outputs[j], outputs[j] + count, 0.25f); });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (buffer.getSample (c, i), i == 3100 ? 1.0f : 0.0f) << c << " " << i;
}

//==============================================================================
// The processor, as a host calls it.

class ProcessorBypass : public ::testing::TestWithParam<Config>
{
protected:
    void SetUp() override
    {
        const auto& config = GetParam();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (config.stereoInput ? Set::stereo() : Set::mono());
        layout.outputBuses.add (Set::stereo());
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.engine.setLowLatency (config.lowLatency);
        prepare();
    }

    void prepare()
    {
        processor.setRateAndBufferSizeDetails (GetParam().rate, blockSize);
        processor.prepareToPlay (GetParam().rate, blockSize);
    }

    /** Runs `input` through every input channel, block by block, bypassed where `bypassedAt`
        says, into `out` (two channels as long as the input); allocates nothing. */
    void runInto (juce::AudioBuffer<float>& out, const std::vector<float>& input, const std::function<bool (int block)>& bypassedAt)
    {
        runBlocks (buffer, out, input, processor.getTotalNumInputChannels(), bypassedAt, [this] (juce::AudioBuffer<float>& block, bool bypassed)
                   {
                       if (bypassed)
                           processor.processBlockBypassed (block, midi);
                       else
                           processor.processBlock (block, midi); });
    }

    juce::AudioBuffer<float> run (const std::vector<float>& input, const std::function<bool (int block)>& bypassedAt)
    {
        juce::AudioBuffer<float> out (2, (int) input.size());
        runInto (out, input, bypassedAt);
        return out;
    }

    KragmoorProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

TEST_P (ProcessorBypass, AnImpulseComesOutAtTheReportedLatencyOnBothOutputs)
{
    const int latency = processor.getLatencySamples();
    ASSERT_EQ (latency, processor.engine.latency.load());
    if (GetParam().rate != 48000.0)
    {
        EXPECT_GT (latency, 0); // the resampling pair
    }

    std::vector<float> impulse (impulseLength, 0.0f);
    impulse[impulseAt] = 1.0f;

    for (const bool bypassed : { false, true })
    {
        prepare(); // from silence
        expectImpulseAtLatency (run (impulse, [bypassed] (int)
                                     { return bypassed; }),
                                latency,
                                bypassed,
                                GetParam().rate);
    }
}

TEST_P (ProcessorBypass, ASwitchStepsNoFurtherThanTheSignal)
{
    // The processed sound 36 dB down, so a cut between it and the dry sound would jump.
    processor.parameters.getParameter ("output")->setValueNotifyingHost (0.0f);

    expectSmoothSwitch (run (switchTestSignal (GetParam().rate), bypassedInTheSwitchTest), GetParam().rate);
}

TEST_P (ProcessorBypass, BypassedAndSwitchingAllocateNothing)
{
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    const auto input = allocationTestSignal (GetParam().rate);
    juce::AudioBuffer<float> out (2, (int) input.size());
    runInto (out, input, [] (int)
             { return true; });

    // Made before counting: a std::function of a plain function allocates nothing to call.
    const std::function<bool (int)> switching = switchedEveryThreeBlocks;

    // A block eight times as long as prepared, too.
    juce::AudioBuffer<float> longBlock (2, 8 * blockSize);
    for (int c = 0; c < processor.getTotalNumInputChannels(); ++c)
        longBlock.copyFrom (c, 0, input.data(), 8 * blockSize);

    kgmtest::AllocationCounter allocations;
    runInto (out, input, switching);
    processor.processBlockBypassed (longBlock, midi);
    processor.processBlock (longBlock, midi);

    EXPECT_EQ (allocations.count(), 0);
}

INSTANTIATE_TEST_SUITE_P (RatesModesAndInputs, ProcessorBypass, ratesModesAndInputs(), configName);

//==============================================================================
struct Routing
{
    const char* name;
    Set input, output;
    float expected[2][2]; // expected[output][input]: each output as a mix of the inputs
};

void PrintTo (const Routing& routing, std::ostream* out) { *out << routing.name; }

class BypassRouting : public ::testing::TestWithParam<Routing>
{
};

TEST_P (BypassRouting, TheDryInputReachesTheOutputsAsTheProcessedSoundDoes)
{
    const auto& routing = GetParam();
    KragmoorProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (routing.input);
    layout.outputBuses.add (routing.output);
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    // The buffer holds max(inputs, outputs) channels; the first input is 0.8, a second 0.2.
    const int numInputs = routing.input.size();
    const int numOutputs = routing.output.size();
    juce::AudioBuffer<float> buffer (std::max (numInputs, numOutputs), blockSize);
    juce::MidiBuffer midi;

    for (int round = 0; round < 4; ++round)
    {
        buffer.clear();
        for (int c = 0; c < numInputs; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), c == 0 ? 0.8f : 0.2f, blockSize);
        processor.processBlockBypassed (buffer, midi);
    }

    for (int j = 0; j < numOutputs; ++j)
    {
        const auto expected = 0.8f * routing.expected[j][0] + 0.2f * routing.expected[j][1];
        EXPECT_FLOAT_EQ (buffer.getSample (j, 0), expected) << "output " << j;
        EXPECT_FLOAT_EQ (buffer.getSample (j, blockSize - 1), expected) << "output " << j;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Layouts,
    BypassRouting,
    ::testing::Values (Routing { "MonoToStereo", Set::mono(), Set::stereo(), { { 1.0f, 0.0f }, { 1.0f, 0.0f } } },
                       Routing { "StereoToStereo", Set::stereo(), Set::stereo(), { { 1.0f, 0.0f }, { 0.0f, 1.0f } } },
                       Routing { "MonoToMono", Set::mono(), Set::mono(), { { 1.0f, 0.0f }, { 0.0f, 0.0f } } },
                       Routing { "StereoToMono", Set::stereo(), Set::mono(), { { 0.5f, 0.5f }, { 0.0f, 0.0f } } }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });
} // namespace
