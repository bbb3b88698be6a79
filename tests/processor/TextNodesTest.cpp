// A preset file or a host's state that is the program's own document with CDATA sections, or
// text between them, put into it. JUCE makes a node of each: 64 MB of empty sections as a
// preset took 22.6 s and half a gigabyte before "Preset loaded", as a host's state held the
// host's thread for 7 s. The scan counts them, so one more than its bound refuses the document
// whole before JUCE reads it (a preset with the status that it has too many elements; a host's
// state changes nothing), while one within it is put in place as the program wrote it. How quickly shows in
// document_benchmarks.

#include "ProcessorTestSupport.h"
#include "support/BinaryDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace
{
enum class Reader
{
    preset,
    hostState
};

struct NodeCase
{
    const char* name;
    std::string piece; // put in after the root's start tag, `count` times
    int count;
    bool applied;
};

const NodeCase nodeCases[] = {
    { "4096 empty CDATA sections", "<![CDATA[]]>", 4096, true },
    { "4097 empty CDATA sections", "<![CDATA[]]>", 4097, false },
    { "200000 empty CDATA sections (2.4 MB)", "<![CDATA[]]>", 200000, false },
    { "text between CDATA sections, 4096 nodes", "x<![CDATA[]]>", 2048, true },
    { "text between CDATA sections, 4098 nodes", "x<![CDATA[]]>", 2049, false },
    { "text between 200000 CDATA sections (2.6 MB)", "x<![CDATA[]]>", 200000, false },
};

std::vector<kgm::BlockType> typesOf (const KragmoorProcessor& processor)
{
    std::vector<kgm::BlockType> types;
    for (const auto& block : processor.engine.getBlocks())
        types.push_back (block.type);
    return types;
}

float gateOf (KragmoorProcessor& processor)
{
    return processor.parameters.getRawParameterValue ("gate")->load();
}

/** The text of the document the program writes for the default chain with a delay in the back
    lane and the gate at -70 dB, as a preset or as a host's state, with `count` times `piece`
    after the root's start tag. */
std::string documentWith (Reader reader, const std::string& piece, int count, const juce::File& presetFile)
{
    KragmoorProcessor source;
    source.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::back);
    auto* gate = source.parameters.getParameter ("gate");
    gate->setValueNotifyingHost (gate->convertTo0to1 (-70.0f));

    std::string text;

    if (reader == Reader::preset)
    {
        EXPECT_EQ (kgmtest::savePresetAndWait (source, presetFile), "");
        text = presetFile.loadFileAsString().toStdString();
    }
    else
    {
        juce::MemoryBlock state;
        source.getStateInformation (state);
        text = kgmtest::xmlOf (state)->toString().toStdString();
    }

    const auto rootEnd = text.find ('>', text.find ("<Kragmoor"));
    std::string pieces;
    for (int i = 0; i < count; ++i)
        pieces += piece;

    return text.insert (rootEnd + 1, pieces);
}

class TextNodesTest : public ::testing::TestWithParam<std::tuple<NodeCase, Reader>>
{
protected:
    void SetUp() override
    {
        i18n::setLanguage ("en");
        kgmtest::freshMachine();
    }
};

INSTANTIATE_TEST_SUITE_P (Table,
                          TextNodesTest,
                          ::testing::Combine (::testing::ValuesIn (nodeCases), ::testing::Values (Reader::preset, Reader::hostState)),
                          [] (const auto& testInfo)
                          { return "case" + std::to_string (testInfo.index / 2) + (std::get<1> (testInfo.param) == Reader::preset ? "_preset" : "_state"); });
} // namespace

TEST_P (TextNodesTest, ADocumentWithMoreThanTheBoundIsRefusedWhole)
{
    const auto& [c, reader] = GetParam();
    SCOPED_TRACE (c.name);

    const auto presetFile = kgmtest::TestEnvironment::home().getChildFile ("Presets/Nodes.krag");
    presetFile.getParentDirectory().createDirectory();
    const auto document = documentWith (reader, c.piece, c.count, presetFile);

    KragmoorProcessor processor;
    const auto typesBefore = typesOf (processor);
    const auto gateBefore = gateOf (processor);
    ASSERT_NE (gateBefore, -70.0f);
    processor.setStatus ("before", false);

    if (reader == Reader::preset)
    {
        ASSERT_TRUE (presetFile.replaceWithData (document.data(), document.size()));
        ASSERT_TRUE (kgmtest::loadPresetAndWait (processor, presetFile));
    }
    else
    {
        const auto state = kgmtest::binaryDocument (document);
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    if (c.applied)
    {
        EXPECT_EQ (typesOf (processor), (std::vector<kgm::BlockType> { kgm::BlockType::amp, kgm::BlockType::cab, kgm::BlockType::delay }));
        EXPECT_EQ (gateOf (processor), -70.0f);
        EXPECT_EQ (processor.getStatus(), reader == Reader::preset ? i18n::trFormat ("Preset geladen: {0}", { "Nodes" }) : kgmtest::readyStatus());
        EXPECT_FALSE (processor.statusIsError);
    }
    else
    {
        EXPECT_EQ (typesOf (processor), typesBefore);
        EXPECT_EQ (gateOf (processor), gateBefore);

        if (reader == Reader::preset)
        {
            EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Preset hat zu viele Elemente oder ist zu tief verschachtelt: {0}", { "Nodes.krag" }));
            EXPECT_TRUE (processor.statusIsError);
        }
        else
        {
            EXPECT_EQ (processor.getStatus(), "before");
            EXPECT_FALSE (processor.statusIsError);
        }
    }
}
