// The host's bypass through the built VST3: the wrapper's own bypass parameter (the one a host
// shows as its bypass switch) drives it. Bypassed, the dry input comes out as late as the
// latency the plug-in reports, on every output; a switch fades; nothing allocates.

#include "HostedPlugin.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct Config
{
    const char* name;
    double rate;
    bool lowLatency;
    bool stereoInput;
};

void PrintTo (const Config& config, std::ostream* out) { *out << config.name; }

/** The plug-in's document for the default chain (an empty amplifier and cabinet) in the
    resampling mode asked for. */
std::unique_ptr<juce::XmlElement> defaultChainDocument (bool lowLatency)
{
    auto root = std::make_unique<juce::XmlElement> ("Kragmoor");
    auto* chain = root->createNewChildElement ("Chain");
    chain->setAttribute ("eqVersion", 2);
    chain->setAttribute ("lowLatency", lowLatency ? 1 : 0);

    int slot = 0;
    for (const auto* type : { "amp", "cab" })
    {
        auto* block = chain->createNewChildElement ("Block");
        block->setAttribute ("slot", slot++);
        block->setAttribute ("type", type);
        block->setAttribute ("lane", 0);
        block->setAttribute ("on", 1);
    }

    return root;
}

std::vector<float> sine (int length, float amplitude, double frequency, double rate)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
    return samples;
}

class WrapperBypass : public ::testing::TestWithParam<Config>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (plugin.isValid()) << KGM_VST3_BUNDLE;
        const auto& config = GetParam();

        juce::String error;
        instance = plugin.createInstance (error, config.rate, blockSize);
        ASSERT_NE (instance, nullptr) << error;

        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (config.stereoInput ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        buses.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (instance->setBusesLayout (buses));

        kgmtest::restoreComponentState (*instance, kgmtest::pluginPartFor (*defaultChainDocument (config.lowLatency)));

        bypass = instance->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        prepare();
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    /** Prepares the plug-in and lets its latency reach the host (the wrapper reports it on
        the message thread). */
    void prepare()
    {
        instance->prepareToPlay (GetParam().rate, blockSize);
        kgmtest::pumpMessages (30);
    }

    /** Runs `input` through every input channel, block by block, with the host's bypass
        switched as `bypassedAt` says; returns the two outputs. */
    juce::AudioBuffer<float> run (const std::vector<float>& input, const std::function<bool (int block)>& bypassedAt)
    {
        juce::AudioBuffer<float> out (2, (int) input.size());
        runInto (out, input, bypassedAt);
        return out;
    }

    /** As run(), into `out` (two channels as long as the input), allocating nothing. */
    void runInto (juce::AudioBuffer<float>& out, const std::vector<float>& input, const std::function<bool (int block)>& bypassedAt)
    {
        const int length = (int) input.size();
        const int numInputs = instance->getTotalNumInputChannels();

        for (int start = 0, block = 0; start < length; start += blockSize, ++block)
        {
            buffer.clear();
            for (int c = 0; c < numInputs; ++c)
                buffer.copyFrom (c, 0, input.data() + start, blockSize);

            setBypassed (bypassedAt (block));
            instance->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, buffer, c, 0, blockSize);
        }
    }

    void setBypassed (bool bypassed)
    {
        const auto value = bypassed ? 1.0f : 0.0f;
        if (bypass->getValue() != value)
            bypass->setValueNotifyingHost (value);
    }

    kgmtest::HostedPlugin plugin;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioProcessorParameter* bypass = nullptr;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

TEST_P (WrapperBypass, AnImpulseComesOutAtTheReportedLatencyOnBothOutputs)
{
    const int latency = instance->getLatencySamples();
    if (GetParam().rate != 48000.0)
    {
        EXPECT_GT (latency, 0); // the resampling pair
    }

    constexpr int impulseAt = 3 * blockSize + 100;
    std::vector<float> impulse (8 * blockSize, 0.0f);
    impulse[impulseAt] = 1.0f;

    for (const bool bypassed : { false, true })
    {
        setBypassed (bypassed);
        prepare(); // from silence, starting as switched
        const auto out = run (impulse, [bypassed] (int)
                              { return bypassed; });

        for (int c = 0; c < 2; ++c)
        {
            int loudest = 0;
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (std::abs (out.getSample (c, i)) > std::abs (out.getSample (c, loudest)))
                    loudest = i;

            EXPECT_EQ (loudest, impulseAt + latency) << (bypassed ? "bypassed" : "processed") << ", output " << c;
            EXPECT_GT (std::abs (out.getSample (c, loudest)), 0.5f) << (bypassed ? "bypassed" : "processed") << ", output " << c;
        }
    }
}

TEST_P (WrapperBypass, ASwitchStepsNoFurtherThanTheSignal)
{
    // The processed sound 36 dB down (the output parameter at its lowest), so a cut between it
    // and the dry sound would jump.
    instance->getParameters()[2]->setValueNotifyingHost (0.0f);

    constexpr float amplitude = 0.5f;
    constexpr double frequency = 220.0;
    const auto rate = GetParam().rate;
    const auto input = sine (60 * blockSize, amplitude, frequency, rate);
    const auto out = run (input, [] (int block)
                          { return block >= 20 && block < 40; });

    const auto allowed = 2.0f * amplitude * (float) std::sin (juce::MathConstants<double>::pi * frequency / rate) + 0.004f;

    for (int c = 0; c < 2; ++c)
    {
        float largest = 0.0f;
        for (int i = 10 * blockSize; i < out.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (out.getSample (c, i) - out.getSample (c, i - 1)));
        EXPECT_LE (largest, allowed) << "output " << c;

        EXPECT_NEAR (out.getMagnitude (c, 25 * blockSize, 14 * blockSize), amplitude, 0.01f) << "output " << c;
        EXPECT_LT (out.getMagnitude (c, 12 * blockSize, 7 * blockSize), 0.02f) << "output " << c;
        EXPECT_LT (out.getMagnitude (c, 45 * blockSize, 14 * blockSize), 0.02f) << "output " << c;
    }
}

TEST_P (WrapperBypass, SwitchingAllocatesNothing)
{
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    const auto input = sine (16 * blockSize, 0.3f, 440.0, GetParam().rate);

    // The first blocks may settle the host's and the wrapper's parameter caches.
    juce::ignoreUnused (run (input, [] (int block)
                             { return block % 2 == 0; }));

    juce::AudioBuffer<float> out (2, (int) input.size());
    const std::function<bool (int)> everyThirdBlock = [] (int block)
    { return (block / 3) % 2 == 0; };

    kgmtest::AllocationCounter allocations;
    runInto (out, input, everyThirdBlock);
    EXPECT_EQ (allocations.count(), 0);
}

INSTANTIATE_TEST_SUITE_P (
    RatesModesAndInputs,
    WrapperBypass,
    ::testing::Values (Config { "At44k1Mono", 44100.0, false, false },
                       Config { "At44k1Stereo", 44100.0, false, true },
                       Config { "At44k1LowLatencyMono", 44100.0, true, false },
                       Config { "At44k1LowLatencyStereo", 44100.0, true, true },
                       Config { "At48kMono", 48000.0, false, false },
                       Config { "At48kStereo", 48000.0, false, true },
                       Config { "At48kLowLatencyMono", 48000.0, true, false },
                       Config { "At48kLowLatencyStereo", 48000.0, true, true }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });
} // namespace
