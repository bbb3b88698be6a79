// The VST3 wrapper reads only the state it was given: the size in front of its trailing
// "JUCEPrivateData" marker and the private data itself come from the host's bytes. JUCE 7.0.5
// subtracted that size unchecked and read outside the state (SIGSEGV in ValueTree::readFromData
// under JuceVST3Component::setState); these tests hand such states to the built plug-in.

#include "HostedPlugin.h"
#include "support/AllocationCounter.h"
#include "support/BinaryDocument.h"
#include "support/MessagePump.h"
#include "support/ResponseFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace
{
using kgmtest::StateAnswer;

constexpr float defaultInput = 0.5f; // the "input" parameter's 0 dB, normalised
constexpr float restoredInput = 0.75f;
constexpr std::size_t trailerSize = 15 + 2 * sizeof (std::uint64_t);

class WrapperStateTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (plugin.isValid()) << KGM_VST3_BUNDLE; }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = plugin.createInstance (error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The state of an instance whose input parameter was moved, and whose bypass is as given. */
    juce::MemoryBlock sourceState (bool bypassed = false)
    {
        auto source = createInstance();
        if (source == nullptr)
            return {};

        source->getParameters()[0]->setValueNotifyingHost (restoredInput);
        if (auto* bypass = source->getBypassParameter())
            bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

        return kgmtest::componentStateOf (*source);
    }

    /** Restores `state` on `target` as a host would and says how long that took. */
    static double restoreSeconds (juce::AudioPluginInstance& target, const juce::MemoryBlock& state)
    {
        const auto start = std::chrono::steady_clock::now();
        kgmtest::restoreComponentState (target, state);
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    static float inputOf (juce::AudioPluginInstance& instance) { return instance.getParameters()[0]->getValue(); }

    kgmtest::HostedPlugin plugin;
};

TEST_F (WrapperStateTest, TheWrapperWritesItsTrailerAfterTheProcessorsState)
{
    const auto state = sourceState();
    const auto parts = kgmtest::splitComponentState (state);
    ASSERT_TRUE (parts.has_value());

    // The processor's part is its binary document; the private data is the bypass tree.
    EXPECT_EQ (std::memcmp (parts->pluginPart.getData(), "VC2!", 4), 0);
    EXPECT_EQ (parts->privateData.getSize(), 29u);
    EXPECT_EQ (std::memcmp (parts->privateData.getData(), "JUCEPrivateData", 16), 0);
}

//==============================================================================
/** Where the lying size field starts from; the case adds its offset. */
enum class SizeFrom
{
    zero,         ///< the offset is the size
    privateData,  ///< the true size of the private data
    spaceInFront, ///< all bytes in front of the trailer's fixed part
    wholeState    ///< the size of the whole state
};

struct LyingSizeCase
{
    const char* name;
    SizeFrom from;
    std::uint64_t offset;
    bool loadsTheState;
    StateAnswer answer;
};

void PrintTo (const LyingSizeCase& testCase, std::ostream* out) { *out << testCase.name; }

class LyingPrivateDataSize : public WrapperStateTest
    , public ::testing::WithParamInterface<LyingSizeCase>
{
};

TEST_P (LyingPrivateDataSize, LoadsNothingOrTheRightThing)
{
    const auto& testCase = GetParam();
    const auto state = sourceState();
    const auto parts = kgmtest::splitComponentState (state);
    ASSERT_TRUE (parts.has_value());

    const std::uint64_t starts[] = { 0, parts->privateData.getSize(), state.getSize() - trailerSize, state.getSize() };
    const auto field = starts[(size_t) testCase.from] + testCase.offset;
    const auto lying = kgmtest::joinComponentState (parts->pluginPart, parts->privateData, field);
    ASSERT_EQ (lying.getSize(), state.getSize());

    auto target = createInstance();
    ASSERT_NE (target, nullptr);
    EXPECT_LT (restoreSeconds (*target, lying), 5.0);
    EXPECT_FLOAT_EQ (inputOf (*target), testCase.loadsTheState ? restoredInput : defaultInput);

    auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (kgmtest::setComponentStateDirectly (*fresh, lying), testCase.answer);
}

INSTANTIATE_TEST_SUITE_P (
    WrapperStateTest,
    LyingPrivateDataSize,
    ::testing::Values (LyingSizeCase { "ExactlyRight", SizeFrom::privateData, 0, true, StateAnswer::accepted },
                       LyingSizeCase { "OneByteMoreThanTheData", SizeFrom::wholeState, 1, false, StateAnswer::refused },
                       LyingSizeCase { "FourGiBPlusOneMiB", SizeFrom::zero, (std::uint64_t { 1 } << 32) + (1u << 20), false, StateAnswer::refused },
                       LyingSizeCase { "TwoToTheSixtyThird", SizeFrom::zero, std::uint64_t { 1 } << 63, false, StateAnswer::refused },
                       LyingSizeCase { "AllBitsSet", SizeFrom::zero, ~std::uint64_t { 0 }, false, StateAnswer::refused },
                       LyingSizeCase { "OneByteMoreThanFits", SizeFrom::spaceInFront, 1, false, StateAnswer::refused },
                       // All bytes in front taken for private data: the processor gets none.
                       LyingSizeCase { "EverythingInFront", SizeFrom::spaceInFront, 0, false, StateAnswer::accepted },
                       // No private data: the processor's reader finds its document's end itself.
                       LyingSizeCase { "Zero", SizeFrom::zero, 0, true, StateAnswer::accepted }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

//==============================================================================
TEST_F (WrapperStateTest, StatesMadeOfTrailerPiecesLoadNothing)
{
    const juce::MemoryBlock identifier ("JUCEPrivateData", 15);

    const auto bytes = [] (std::initializer_list<int> values)
    {
        juce::MemoryOutputStream out;
        for (auto value : values)
            out.writeByte ((char) value);
        return out.getMemoryBlock();
    };

    const auto concatenated = [] (std::initializer_list<juce::MemoryBlock> pieces)
    {
        juce::MemoryBlock result;
        for (const auto& piece : pieces)
            result.append (piece.getData(), piece.getSize());
        return result;
    };

    // A small real document (about a hundred bytes) in front of a trailer whose size lies.
    juce::XmlElement small ("Kragmoor");
    small.createNewChildElement ("Chain")->setAttribute ("eqVersion", 2);
    const auto document = kgmtest::pluginPartFor (small);

    const juce::MemoryBlock states[] = {
        identifier,
        concatenated ({ bytes ({ 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }), identifier }),
        concatenated ({ bytes ({ 8, 0, 0, 0, 0, 0, 0, 0 }), identifier }),
        concatenated ({ bytes ({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }), identifier }),
        kgmtest::joinComponentState (document, {}, (std::uint64_t { 1 } << 32) + (1u << 20)),
        kgmtest::joinComponentState (document, {}, document.getSize() + trailerSize + 1),
        kgmtest::joinComponentState ({}, {}, 1),
        // A byte that starts a four-byte UTF-8 sequence where the marker would end.
        concatenated ({ juce::MemoryBlock (22, true), bytes ({ 0xf4 }) }),
    };

    for (const auto& state : states)
    {
        auto target = createInstance();
        ASSERT_NE (target, nullptr);
        target->getParameters()[0]->setValueNotifyingHost (0.25f);
        EXPECT_LT (restoreSeconds (*target, state), 5.0);
        EXPECT_FLOAT_EQ (inputOf (*target), 0.25f) << state.toBase64Encoding();
    }
}

//==============================================================================
/** Private data written byte by byte, in the ValueTree stream format. */
struct PrivateData
{
    PrivateData& name (const char* text)
    {
        data.append (text, std::strlen (text) + 1);
        return *this;
    }

    PrivateData& count (int value)
    {
        juce::MemoryOutputStream out (data, true);
        out.writeCompressedInt (value);
        return *this;
    }

    PrivateData& raw (std::initializer_list<int> values)
    {
        for (auto value : values)
        {
            const auto byte = (char) value;
            data.append (&byte, 1);
        }
        return *this;
    }

    PrivateData& boolValue (bool value) { return count (1).raw ({ value ? 2 : 3 }); }

    juce::MemoryBlock bytes() const { return data; }

    juce::MemoryBlock data;
};

struct PrivateDataCase
{
    const char* name;
    juce::MemoryBlock privateData;
    bool bypassedAfterwards; // the target is bypassed before the restore
};

void PrintTo (const PrivateDataCase& testCase, std::ostream* out) { *out << testCase.name; }

class HostilePrivateData : public WrapperStateTest
    , public ::testing::WithParamInterface<PrivateDataCase>
{
};

TEST_P (HostilePrivateData, ReadsOnlyTheBypassFlagAndAlwaysTheProcessorsPart)
{
    const auto state = sourceState();
    const auto parts = kgmtest::splitComponentState (state);
    ASSERT_TRUE (parts.has_value());

    auto target = createInstance();
    ASSERT_NE (target, nullptr);
    auto* bypass = target->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    const auto hostile = kgmtest::joinComponentState (parts->pluginPart, GetParam().privateData);
    EXPECT_LT (restoreSeconds (*target, hostile), 5.0);

    EXPECT_FLOAT_EQ (bypass->getValue(), GetParam().bypassedAfterwards ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ (inputOf (*target), restoredInput);
}

PrivateData tree() { return PrivateData().name ("JUCEPrivateData"); }

juce::MemoryBlock withTrailingZeros (PrivateData data, int count)
{
    for (int i = 0; i < count; ++i)
        data.raw ({ 0 });
    return data.bytes();
}

INSTANTIATE_TEST_SUITE_P (
    WrapperStateTest,
    HostilePrivateData,
    ::testing::Values (
        // Read: the flag as the wrapper writes it, as an integer, the last of two, among others.
        PrivateDataCase { "AsTheWrapperWritesIt", tree().count (1).name ("Bypass").boolValue (false).count (0).bytes(), false },
        PrivateDataCase { "BypassAsAnInteger", tree().count (1).name ("Bypass").count (5).raw ({ 1, 0, 0, 0, 0 }).count (0).bytes(), false },
        PrivateDataCase { "TheLastOfTwoFlagsCounts", tree().count (2).name ("Bypass").boolValue (true).name ("Bypass").boolValue (false).bytes(), false },
        PrivateDataCase { "OtherPropertiesAreSkipped", tree().count (2).name ("Colour").count (3).raw ({ 5, 'x', 0 }).name ("Bypass").boolValue (false).bytes(), false },
        PrivateDataCase { "ChildrenAreNeverRead", tree().count (1).name ("Bypass").boolValue (false).count (0x7fffffff).name ("JUCEPrivateData").bytes(), false },
        // Not read: the bypass stays as it was.
        PrivateDataCase { "Empty", {}, true },
        PrivateDataCase { "AnotherTreeName", PrivateData().name ("Kragmoor").count (1).name ("Bypass").boolValue (false).bytes(), true },
        PrivateDataCase { "NameWithoutItsEnd", PrivateData().raw ({ 'J', 'U', 'C', 'E' }).bytes(), true },
        PrivateDataCase { "TwoBillionProperties", tree().count (0x7fffffff).name ("Bypass").boolValue (false).bytes(), true },
        PrivateDataCase { "NegativePropertyCount", tree().count (-1).name ("Bypass").boolValue (false).bytes(), true },
        PrivateDataCase { "CountWithTooManyBytes", tree().raw ({ 0x7f, 1 }).name ("Bypass").boolValue (false).bytes(), true },
        PrivateDataCase { "ValueLongerThanTheData", tree().count (1).name ("Bypass").count (0x40000000).raw ({ 3 }).bytes(), true },
        PrivateDataCase { "ValueOfNoBytes", tree().count (1).name ("Bypass").count (0).raw ({ 3 }).bytes(), true },
        PrivateDataCase { "FlagOfAnotherType", tree().count (1).name ("Bypass").count (3).raw ({ 5, '0', 0 }).bytes(), true },
        PrivateDataCase { "FlagInsideAChild", tree().count (0).count (1).name ("JUCEPrivateData").count (1).name ("Bypass").boolValue (false).count (0).bytes(), true },
        PrivateDataCase { "LargerThanAnyPrivateData", withTrailingZeros (tree().count (1).name ("Bypass").boolValue (false).count (0), 5000), true }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

//==============================================================================
// A document as a host hands back the processor's part, nothing of the wrapper's behind it.
using kgmtest::binaryDocument;

constexpr float defaultOutput = 0.75f; // the "output" parameter's 0 dB, normalised
constexpr float outputAtMinusSeven = 29.0f / 48.0f;

float outputOf (juce::AudioPluginInstance& instance) { return instance.getParameters()[2]->getValue(); }

/** The output level (dB) in the state the component gives now, asked directly: what its
    processor holds, whatever the host's view of its parameters. */
std::optional<double> outputInStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;

    if (kgmtest::getComponentStateDirectly (instance, state) != StateAnswer::accepted)
        return std::nullopt;

    const auto parts = kgmtest::splitComponentState (state);
    const auto document = parts.has_value() ? juce::AudioProcessor::getXmlFromBinary (parts->pluginPart.getData(), (int) parts->pluginPart.getSize()) : nullptr;

    if (document == nullptr)
        return std::nullopt;

    for (const auto* parameter : document->getChildWithTagNameIterator ("PARAM"))
        if (parameter->getStringAttribute ("id") == "output")
            return parameter->getDoubleAttribute ("value");

    return std::nullopt;
}

struct DocumentCase
{
    const char* name;
    std::string document;
    float output; // afterwards
};

void PrintTo (const DocumentCase& testCase, std::ostream* out) { *out << testCase.name; }

class Base64Attribute : public WrapperStateTest
    , public ::testing::WithParamInterface<DocumentCase>
{
};

// The framework's ValueTree::fromXml decodes the value of an attribute whose name begins with
// "base64:" as binary data and first allocates the count written in front of its dot: "-1."
// threw std::bad_alloc out of setState, and the host aborted on a state of 78 bytes (the first
// case).
TEST_P (Base64Attribute, LoadsNothingAndTheHostGoesOn)
{
    const auto& testCase = GetParam();
    const auto state = binaryDocument (testCase.document);

    auto target = createInstance();
    ASSERT_NE (target, nullptr);
    ASSERT_FLOAT_EQ (outputOf (*target), defaultOutput);
    kgmtest::restoreComponentState (*target, state);
    EXPECT_NEAR (outputOf (*target), testCase.output, 1.0e-4f);

    // The wrapper hands the processor its part, which the processor passes by.
    auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (kgmtest::setComponentStateDirectly (*fresh, state), StateAnswer::accepted);
    EXPECT_EQ (outputInStateOf (*fresh), testCase.output == defaultOutput ? 0.0 : -7.0);

    // Both still play.
    juce::AudioBuffer<float> buffer (2, 512);
    EXPECT_TRUE (kgmtest::processSine (*target, buffer, 4, 0.25f).finite);
}

INSTANTIATE_TEST_SUITE_P (
    WrapperStateTest,
    Base64Attribute,
    ::testing::Values (DocumentCase { "CountOfMinusOne", "<Kragmoor><PARAM id=\"output\" value=\"-7.0\" base64:x=\"-1.\"/></Kragmoor>", defaultOutput },
                       DocumentCase { "CountOf256MiB", "<Kragmoor><PARAM id=\"output\" value=\"-7.0\" base64:x=\"268435456.AAAA\"/><Chain eqVersion=\"2\"/></Kragmoor>", defaultOutput },
                       // Without the attribute the same document is put in place.
                       DocumentCase { "NoBase64Attribute", "<Kragmoor><PARAM id=\"output\" value=\"-7.0\"/></Kragmoor>", outputAtMinusSeven }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

// Reading a state, or making one, may run out of memory: the call then fails, and no exception
// leaves it for the host. A failed save is told as such: a state of the wrapper's private data
// alone would be stored in the project, which would then reopen at the defaults.
TEST_F (WrapperStateTest, AStateCallThatRunsOutOfMemoryFailsAndTheHostGoesOn)
{
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();

    // A state whose cab holds an impulse response of noise, which its saves embed: more than
    // the memory left.
    constexpr std::size_t failingFrom = 4u << 20;
    const auto response = kgmtest::writeLargeResponse (kgmtest::TestEnvironment::home().getChildFile ("Captures/Noise.wav"), 2 * failingFrom);
    auto source = createInstance();
    ASSERT_NE (source, nullptr);
    ASSERT_EQ (kgmtest::setComponentStateDirectly (*source, binaryDocument ("<Kragmoor><PARAM id=\"output\" value=\"-7.0\"/><Chain eqVersion=\"2\"><Block slot=\"1\" type=\"cab\" file=\"" + response.getFullPathName().toStdString() + "\"/></Chain></Kragmoor>")),
               StateAnswer::accepted);

    juce::MemoryBlock large;
    ASSERT_EQ (kgmtest::getComponentStateDirectly (*source, large), StateAnswer::accepted);
    ASSERT_GT (large.getSize(), 2 * failingFrom);

    auto target = createInstance();
    ASSERT_NE (target, nullptr);

    auto answer = StateAnswer::unreachable;
    {
        const kgmtest::FailingLargeAllocations failing (failingFrom);
        answer = kgmtest::setComponentStateInPlace (*target, large);
    }

    EXPECT_EQ (answer, StateAnswer::refused);
    EXPECT_EQ (outputInStateOf (*target), 0.0);

    // With the memory back, it loads; a save that runs out of memory fails.
    ASSERT_EQ (kgmtest::setComponentStateInPlace (*target, large), StateAnswer::accepted);
    EXPECT_EQ (outputInStateOf (*target), -7.0);

    juce::MemoryBlock saved;
    {
        const kgmtest::FailingLargeAllocations failing (failingFrom);
        answer = kgmtest::getComponentStateDirectly (*target, saved);
    }

    EXPECT_EQ (answer, StateAnswer::refused) << saved.getSize();

    // And the next save holds the whole state.
    ASSERT_EQ (kgmtest::getComponentStateDirectly (*target, saved), StateAnswer::accepted);
    const auto whole = kgmtest::splitComponentState (saved);
    ASSERT_TRUE (whole.has_value());
    EXPECT_GT (whole->pluginPart.getSize(), 2 * failingFrom);
}

TEST_F (WrapperStateTest, BypassTravelsWithTheState)
{
    for (const bool bypassed : { true, false })
    {
        auto target = createInstance();
        ASSERT_NE (target, nullptr);
        ASSERT_NE (target->getBypassParameter(), nullptr);
        target->getBypassParameter()->setValueNotifyingHost (bypassed ? 0.0f : 1.0f);

        kgmtest::restoreComponentState (*target, sourceState (bypassed));
        EXPECT_FLOAT_EQ (target->getBypassParameter()->getValue(), bypassed ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (inputOf (*target), restoredInput);
    }
}
} // namespace
