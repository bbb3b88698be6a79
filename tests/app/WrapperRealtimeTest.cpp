// Processing through the VST3 wrapper allocates nothing: JUCE 7.0.5 copied each input bus's
// channel map (a std::vector) on every block inside JuceVST3Component::processAudio. The
// blocks are processed by JUCE's VST3 host on this thread, so the counter sees the host, the
// wrapper and the processor together.

#include "HostedPlugin.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 512;

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output;
    bool bypassed;
};

void PrintTo (const LayoutCase& testCase, std::ostream* out) { *out << testCase.name; }

class WrapperRealtimeTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (plugin.isValid()) << KGM_VST3_BUNDLE; }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = plugin.createInstance (error, 48000.0, blockSize);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** Processes `numBlocks` blocks of a sine while the host moves the input parameter every
        block, as automation does, and counts the allocations on the way. */
    static long allocationsWhileProcessing (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int numBlocks)
    {
        // The buffer's contents are written in place; nothing in the loop may allocate.
        auto* input = instance.getParameters()[0];
        kgmtest::AllocationCounter allocations;
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            auto* samples = buffer.getWritePointer (0);
            for (int i = 0; i < blockSize; ++i)
                samples[i] = 0.3f * (float) std::sin ((double) (block * blockSize + i) * 0.0577);

            input->setValue (0.4f + 0.2f * (float) (block % 2));
            instance.processBlock (buffer, midi);
        }

        return allocations.count();
    }

    kgmtest::HostedPlugin plugin;
};

class BusLayouts : public WrapperRealtimeTest
    , public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (BusLayouts, ProcessingAllocatesNothing)
{
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    const auto& layout = GetParam();
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout.input);
    buses.outputBuses.add (layout.output);
    ASSERT_TRUE (instance->setBusesLayout (buses));

    ASSERT_NE (instance->getBypassParameter(), nullptr);
    instance->getBypassParameter()->setValueNotifyingHost (layout.bypassed ? 1.0f : 0.0f);
    instance->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
    ASSERT_EQ (buffer.getNumChannels(), juce::jmax (layout.input.size(), layout.output.size()));

    // The first blocks may settle the host's and the wrapper's parameter caches.
    ASSERT_TRUE (kgmtest::processSine (*instance, buffer, 8, 0.3f).finite);
    EXPECT_EQ (allocationsWhileProcessing (*instance, buffer, 100), 0);

    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (
    WrapperRealtimeTest,
    BusLayouts,
    ::testing::Values (LayoutCase { "MonoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
                       LayoutCase { "StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false },
                       LayoutCase { "MonoToMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), false },
                       LayoutCase { "StereoToMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
                       LayoutCase { "MonoToStereoBypassed", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true },
                       LayoutCase { "StereoToStereoBypassed", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

TEST_F (WrapperRealtimeTest, ARestoredChainProcessesWithoutAllocating)
{
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    const auto folder = kgmtest::TestEnvironment::home().getChildFile ("Captures");
    folder.createDirectory();
    const auto model = folder.getChildFile ("small.nam");
    ASSERT_TRUE (kgmtest::TestEnvironment::dataFolder().getChildFile ("nam/wavenet.nam").copyFileTo (model));
    const auto ir = kgmtest::writeImpulseResponse (folder.getChildFile ("cab.wav"));

    // A twin with the same chain but no model in its amplifier tells when the model runs.
    auto withModel = createInstance();
    auto withoutModel = createInstance();
    ASSERT_NE (withModel, nullptr);
    ASSERT_NE (withoutModel, nullptr);

    auto document = kgmtest::makeChainDocument (model, ir);
    kgmtest::restoreComponentState (*withModel, kgmtest::pluginPartFor (*document));
    document->getChildByName ("Chain")->getChildElement (0)->setAttribute ("file", juce::String());
    kgmtest::restoreComponentState (*withoutModel, kgmtest::pluginPartFor (*document));

    juce::AudioBuffer<float> first (2, blockSize), second (2, blockSize);
    for (auto* instance : { withModel.get(), withoutModel.get() })
        instance->prepareToPlay (48000.0, blockSize);

    bool modelRuns = false;
    for (int round = 0; round < 400 && ! modelRuns; ++round)
    {
        kgmtest::pumpMessages (10);
        const auto a = kgmtest::processSine (*withModel, first, 1, 0.3f, round * blockSize);
        const auto b = kgmtest::processSine (*withoutModel, second, 1, 0.3f, round * blockSize);
        ASSERT_TRUE (a.finite && b.finite);

        for (int i = 0; i < blockSize && ! modelRuns; ++i)
            modelRuns = std::abs (first.getSample (0, i) - second.getSample (0, i)) > 0.01f;
    }

    ASSERT_TRUE (modelRuns);
    EXPECT_EQ (allocationsWhileProcessing (*withModel, first, 100), 0);
}
} // namespace
