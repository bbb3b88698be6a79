// Documents the processor refuses, and what it says of them: a preset file names what was
// wrong with it in the interface language; a host's state changes nothing. Among them the
// "base64:" attributes, whose values the framework's ValueTree::fromXml decodes as binary data
// after allocating the byte count written in front, unchecked: "-1." threw std::bad_alloc out
// of a host's setStateInformation (the host aborted) and out of a preset job (whose status
// stayed "Lade …"), and "268435456.AAAA" took 256 MiB for a file of 195 bytes.
//
// A reading that runs out of memory (an allocation made to fail, where allocations can be
// counted) lets no exception out of a host's call, and ends a preset load with an error.

#include "ProcessorTestSupport.h"
#include "processor/StateDocument.h"
#include "support/AllocationCounter.h"
#include "support/BinaryDocument.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace
{
using kgmtest::TestEnvironment;

constexpr std::size_t failingFrom = 4u << 20;

/** A document that holds an attribute of `bytes` letters, otherwise a preset of the default
    chain with the output at -7 dB. */
std::string presetWithLongText (std::size_t bytes)
{
    return "<Kragmoor kragmoorPreset=\"1\" note=\"" + std::string (bytes, 'Q')
           + "\"><PARAM id=\"output\" value=\"-7.0\"/><Chain eqVersion=\"2\"/></Kragmoor>";
}

float outputOf (KragmoorProcessor& processor)
{
    return processor.parameters.getRawParameterValue ("output")->load();
}

std::size_t blocksOf (const KragmoorProcessor& processor)
{
    return processor.engine.getBlocks().size();
}

//==============================================================================
struct RefusedPreset
{
    const char* name;
    std::string document; ///< empty: a file larger than a preset may be
    const char* key;
    const char* english;
};

void PrintTo (const RefusedPreset& refused, std::ostream* out) { *out << refused.name; }

std::string nested (int depth)
{
    std::string text = "<Kragmoor><Chain eqVersion=\"2\">";
    for (int i = 0; i < depth; ++i)
        text += "<Block>";
    for (int i = 0; i < depth; ++i)
        text += "</Block>";
    return text + "</Chain></Kragmoor>";
}

std::string manyElements (int count)
{
    std::string text = "<Kragmoor><Chain eqVersion=\"2\">";
    for (int i = 0; i < count; ++i)
        text += "<B/>";
    return text + "</Chain></Kragmoor>";
}

const char* const notAPreset = "Kein Kragmoor-Preset: {0}";
const char* const tooLarge = "Preset zu groß: {0}";
const char* const tooComplex = "Preset hat zu viele Elemente oder ist zu tief verschachtelt: {0}";
const char* const binaryAttribute = "Preset enthält unzulässige base64-Attribute: {0}";

const RefusedPreset refusedPresets[] = {
    { "NotXml", "a preset? no", notAPreset, "Not a Kragmoor preset: {0}" },
    { "AnotherProgramsDocument", "<Other><Chain/></Other>", notAPreset, "Not a Kragmoor preset: {0}" },
    { "CutShort", "<Kragmoor><Chain eqVersion=\"2\">", notAPreset, "Not a Kragmoor preset: {0}" },
    { "ADeclaration", "<!DOCTYPE Kragmoor><Kragmoor><Chain/></Kragmoor>", notAPreset, "Not a Kragmoor preset: {0}" },
    { "NestedTooDeep", nested (40), tooComplex, "Preset has too many elements or is nested too deep: {0}" },
    { "TooManyElements", manyElements (5000), tooComplex, "Preset has too many elements or is nested too deep: {0}" },
    { "ANameTooLong", "<Kragmoor><Chain eqVersion=\"2\" " + std::string (300, 'a') + "=\"1\"/></Kragmoor>", tooComplex,
      "Preset has too many elements or is nested too deep: {0}" },
    { "Base64CountOfMinusOne", "<Kragmoor kragmoorPreset=\"1\"><PARAM id=\"output\" value=\"-7.0\" base64:x=\"-1.\"/><Chain eqVersion=\"2\"/></Kragmoor>",
      binaryAttribute, "Preset holds base64 attributes, which are not allowed: {0}" },
    { "Base64CountOf256MiB", "<Kragmoor kragmoorPreset=\"1\"><PARAM id=\"output\" value=\"-7.0\" base64:x=\"268435456.AAAA\"/><Chain eqVersion=\"2\"/></Kragmoor>",
      binaryAttribute, "Preset holds base64 attributes, which are not allowed: {0}" },
    { "LargerThanAnyPreset", {}, tooLarge, "Preset too large: {0}" },
};

class RefusedPresetTest : public ::testing::TestWithParam<RefusedPreset>
{
};

INSTANTIATE_TEST_SUITE_P (Table, RefusedPresetTest, ::testing::ValuesIn (refusedPresets), [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });
} // namespace

TEST_P (RefusedPresetTest, SaysWhatWasWrongInEveryLanguageAndChangesNothing)
{
    const auto& refused = GetParam();
    const auto file = TestEnvironment::home().getChildFile ("Presets/Refused.krag");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    if (refused.document.empty())
    {
        // A sparse file one byte larger than a preset may be: refused by its size, unread.
        ASSERT_TRUE (file.create());
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) StateDocument::limits().maxBytes + 1), 0);
    }
    else
    {
        ASSERT_TRUE (file.replaceWithData (refused.document.data(), refused.document.size()));
    }

    for (const auto* language : { "de", "en", "es", "fr" })
    {
        SCOPED_TRACE (language);
        i18n::setLanguage (language);

        KragmoorProcessor processor;
        const auto outputBefore = outputOf (processor);

        {
            // The refusal allocates nothing large: a base-64 count decoded would fail here, and
            // the load would end as one that ran out of memory.
            const kgmtest::FailingLargeAllocations failing (failingFrom);
            ASSERT_TRUE (kgmtest::loadPresetAndWait (processor, file));
        }

        EXPECT_EQ (processor.getStatus(), i18n::trFormat (refused.key, { "Refused.krag" }));
        EXPECT_TRUE (processor.statusIsError);
        EXPECT_EQ (blocksOf (processor), 2u);
        EXPECT_EQ (outputOf (processor), outputBefore);
        EXPECT_EQ (processor.getView().preset, "");

        if (juce::String (language) == "en")
        {
            EXPECT_EQ (processor.getStatus(), juce::String (refused.english).replace ("{0}", "Refused.krag"));
        }
    }
}

TEST (RefusedHostState, ABase64AttributeChangesNothingAndAllocatesNothingLarge)
{
    const std::string documents[] = {
        // 78 bytes in the binary form: the host aborted.
        "<Kragmoor><PARAM id=\"output\" value=\"-7.0\" base64:x=\"-1.\"/></Kragmoor>",
        "<Kragmoor><PARAM id=\"output\" value=\"-7.0\" base64:x=\"268435456.AAAA\"/><Chain eqVersion=\"2\"/></Kragmoor>",
        "<Kragmoor><PARAM id=\"output\" value=\"-7.0\"/><Chain eqVersion=\"2\"><Block slot=\"0\" type=\"delay\" base64:time=\"4.AAAAAA==\"/></Chain></Kragmoor>",
    };

    for (const auto& document : documents)
    {
        SCOPED_TRACE (document);
        const auto state = kgmtest::binaryDocument (document);

        KragmoorProcessor processor;
        processor.setStatus ("before", false);
        const auto outputBefore = outputOf (processor);

        kgmtest::AllocationCounter allocations;
        EXPECT_NO_THROW (processor.setStateInformation (state.getData(), (int) state.getSize()));
        EXPECT_LT (allocations.largestBytes(), (std::size_t) 1 << 20);

        EXPECT_EQ (outputOf (processor), outputBefore);
        EXPECT_EQ (blocksOf (processor), 2u);
        EXPECT_EQ (processor.getStatus(), "before");
    }

    // Without the attribute the same state is put in place: the output moves.
    const auto plain = kgmtest::binaryDocument ("<Kragmoor><PARAM id=\"output\" value=\"-7.0\"/></Kragmoor>");
    KragmoorProcessor processor;
    processor.setStateInformation (plain.getData(), (int) plain.getSize());
    EXPECT_EQ (outputOf (processor), -7.0f);
}

TEST (RunningOutOfMemory, APresetLoadEndsWithAnErrorAndTheNextLoadGoesOn)
{
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();

    const auto file = TestEnvironment::home().getChildFile ("Presets/Large.krag");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const auto document = presetWithLongText (2 * failingFrom);
    ASSERT_TRUE (file.replaceWithData (document.data(), document.size()));

    KragmoorProcessor processor;
    const auto outputBefore = outputOf (processor);

    {
        const kgmtest::FailingLargeAllocations failing (failingFrom);
        ASSERT_TRUE (kgmtest::loadPresetAndWait (processor, file));
    }

    // Not "Lade Large.krag …": the load ended, and says how.
    EXPECT_FALSE (processor.isLoadingPreset());
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Preset lässt sich nicht laden: {0}", { "Large.krag" }));
    EXPECT_TRUE (processor.statusIsError);
    EXPECT_EQ (outputOf (processor), outputBefore);
    EXPECT_EQ (blocksOf (processor), 2u);

    // With the memory back, the same file loads.
    ASSERT_TRUE (kgmtest::loadPresetAndWait (processor, file));
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Preset geladen: {0}", { "Large" }));
    EXPECT_EQ (outputOf (processor), -7.0f);
}

TEST (RunningOutOfMemory, TheHostsStateCallsLetNoExceptionOut)
{
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();

    const auto large = kgmtest::binaryDocument (presetWithLongText (2 * failingFrom));

    KragmoorProcessor processor;
    const auto outputBefore = outputOf (processor);

    {
        const kgmtest::FailingLargeAllocations failing (failingFrom);
        EXPECT_NO_THROW (processor.setStateInformation (large.getData(), (int) large.getSize()));
    }

    EXPECT_EQ (outputOf (processor), outputBefore);
    EXPECT_EQ (blocksOf (processor), 2u);

    // A state too large for the memory left gives the host nothing, and the next one all: the
    // cab's impulse response is noise, which the state embeds with more than the memory left.
    processor.loadIntoBlock (1, kgmtest::writeLargeResponse (TestEnvironment::home().getChildFile ("Noise.wav"), 2 * failingFrom));
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    ASSERT_TRUE (processor.engine.hasFile (1));
    juce::MemoryBlock state ("kept", 4);

    {
        const kgmtest::FailingLargeAllocations failing (failingFrom);
        EXPECT_NO_THROW (processor.getStateInformation (state));
    }

    EXPECT_EQ (state.getSize(), 0u);

    processor.getStateInformation (state);
    const auto document = kgmtest::xmlOf (state);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("Kragmoor"));
    EXPECT_GT (state.getSize(), 2 * failingFrom);
}
