// Damaged and hostile states and presets, each read while the audio thread runs at 44.1 kHz.
// Guards against: non-finite parameter values reaching the engine (every output sample NaN),
// switches left between 0 and 1, block and band values beyond their controls (output peaks
// of 4e9), nesting that overflows or stalls the XML parser, ill-formed UTF-8 read past the
// end of the buffer, missing-file searches for blocks the chain drops (minutes on the
// host's thread), embedded files written to disk for dropped blocks, and a status line that
// names files no block holds.

#include "ProcessorTestSupport.h"
#include "processor/EmbeddedFile.h"
#include "processor/EmbeddedFileRestore.h"
#include "processor/FileHash.h"
#include "services/Translation.h"
#include "support/SanitizerSlowdown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace
{
using kgmtest::TestEnvironment;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;
constexpr float inputPeak = 0.5f;

float decibels (double dB)
{
    return (float) std::pow (10.0, dB / 20.0);
}

/** Plays a 1 kHz sine of inputPeak through the processor on a thread of its own, as a host's
    audio thread does, and keeps the output's peak and whether any sample was not finite. */
class AudioThread
{
public:
    explicit AudioThread (KragmoorProcessor& processorToUse)
        : processor (processorToUse)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this]
                              { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    /** Lets `count` more blocks play. */
    bool waitForBlocks (int count) const
    {
        const auto target = blocks.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

        while (blocks.load() < target)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }

        return true;
    }

    void resetPeak() { peak = 0.0f; }

    std::atomic<float> peak { 0.0f };
    std::atomic<bool> nonFinite { false };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running)
        {
            buffer.clear();
            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample (0, i, inputPeak * (float) std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * 1000.0 / sampleRate;
            }

            processor.processBlock (buffer, midi);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sample = buffer.getSample (c, i);

                    if (! std::isfinite (sample))
                        nonFinite = true;
                    else if (std::abs (sample) > peak.load())
                        peak = std::abs (sample);
                }
            }

            ++blocks;
        }
    }

    KragmoorProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

//==============================================================================
/** A state document as text, so that rows can hold bytes no XML writer would produce. */
struct Document
{
    std::string text;

    static Document withChain (const std::string& parameters, const std::string& blocks, const std::string& view = {})
    {
        return { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kragmoor>" + parameters + "<Chain eqVersion=\"2\" lowLatency=\"0\">"
                 + blocks + "</Chain>" + view + "</Kragmoor>" };
    }

    /** The framework's binary form: "VC2!", the text's length, the text, a zero byte. */
    juce::MemoryBlock binary() const
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }
};

std::string attribute (const char* name, const juce::String& value)
{
    return std::string (" ") + name + "=\"" + value.toStdString() + "\"";
}

/** The attributes an embedded file of `numBytes` random bytes gets, named `name`; the file
    itself is gone, as on another machine. */
std::string embeddedFile (const juce::String& name, int numBytes, int seed)
{
    const auto file = TestEnvironment::root().getChildFile ("embedded " + juce::String (seed)).getChildFile (name);
    file.getParentDirectory().createDirectory();

    juce::MemoryBlock bytes ((size_t) numBytes);
    juce::Random random (seed);
    random.fillBitsRandomly (bytes.getData(), bytes.getSize());
    file.replaceWithData (bytes.getData(), bytes.getSize());

    juce::ValueTree element ("Block");
    embedFile (file.getFullPathName(), element);
    file.getParentDirectory().deleteRecursively();

    return attribute ("file", "/old/machine/" + name) + attribute ("fileName", name)
           + attribute ("fileSize", element["fileSize"].toString()) + attribute ("fileHash", element["fileHash"].toString())
           + attribute ("fileData", element["fileData"].toString());
}

std::string block (int slot, const char* type, const char* lane, const std::string& more = {}, const std::string& bands = {})
{
    return "<Block" + attribute ("slot", juce::String (slot)) + attribute ("type", type) + attribute ("lane", lane) + more + ">" + bands + "</Block>";
}

std::string nestedDocument (int depth)
{
    std::string text = "<Kragmoor>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</Kragmoor>";
}

/** An equaliser block whose level, input, equaliser level and first band all read `value`
    (the band's frequency reads "nan"). */
Document runawayGain (const char* value)
{
    const auto band = "<Band on=\"1\" type=\"0\" freq=\"nan\"" + attribute ("gain", value) + " q=\"0\" slope=\"-7\"/>";
    return Document::withChain ({}, block (0, "eq", "0", attribute ("level", value) + attribute ("input", value) + attribute ("eqLevel", value), band));
}

//==============================================================================
enum class Outcome
{
    refused,    // the document is refused whole (no document of the program): nothing changes
    tooComplex, // refused whole for its nesting: nothing changes
    binaryData, // refused whole for an attribute the framework would decode as binary data
    quiet,    // read; no file to report
    missing,  // read; the status names missing files
    restored, // read; the status names restored files
};

struct HostileCase
{
    const char* name;
    std::function<Document()> document;
    Outcome outcome;
    int blocksKept;     // for documents that are read
    juce::String names; // the names the status lists
    int filesWritten;   // files below the folder of restored files afterwards
    float largestPeak;  // the loudest output the kept chain may give with legitimate values
};

const HostileCase hostileCases[] = {
    { "non-finite parameters and a block in branch B",
      []
      { return Document::withChain ("<PARAM id=\"panA\" value=\"nan\"/><PARAM id=\"panB\" value=\"inf\"/><PARAM id=\"levelB\" value=\"-inf\"/>"
                                    "<PARAM id=\"input\" value=\"1e308\"/><PARAM id=\"output\" value=\"-1e308\"/>",
                                    block (0, "eq", "2")); },
      Outcome::quiet,
      1,
      {},
      0,
      // input +24 dB, output -36 dB, branch B at its default 0 dB, both branches summed
      2.0f * inputPeak* decibels (24.0 - 36.0) },
    { "switches between on and off",
      []
      { return Document::withChain ("<PARAM id=\"calibrate\" value=\"0.11\"/><PARAM id=\"normalize\" value=\"0.9\"/>"
                                    "<PARAM id=\"gate\" value=\"-1e308\"/><PARAM id=\"interface\" value=\"nan\"/><PARAM id=\"output\" value=\"-36\"/>",
                                    block (0, "eq", "0")); },
      Outcome::quiet,
      1,
      {},
      0,
      inputPeak* decibels (-36.0) },
    { "levels of 100 dB", []
      { return runawayGain ("100"); },
      Outcome::quiet,
      1,
      {},
      0,
      inputPeak* decibels (12.0 + 24.0 + 24.0 + 24.0) },
    { "levels of 1e38 dB", []
      { return runawayGain ("1e38"); },
      Outcome::quiet,
      1,
      {},
      0,
      inputPeak* decibels (12.0 + 24.0 + 24.0 + 24.0) },
    { "nested 100000 deep", []
      { return Document { nestedDocument (100000) }; },
      Outcome::tooComplex,
      0,
      {},
      0,
      1.0f },
    { "nested 20000 deep", []
      { return Document { nestedDocument (20000) }; },
      Outcome::tooComplex,
      0,
      {},
      0,
      1.0f },
    { "ill-formed UTF-8 after the root tag", []
      { return Document { "<Kragmoor>\xf8" }; },
      Outcome::refused,
      0,
      {},
      0,
      1.0f },
    { "ill-formed UTF-8 in a value", []
      { return Document::withChain ("<PARAM id=\"output\" value=\"-36\xc0\xaf\"/>", block (0, "eq", "0")); },
      Outcome::refused,
      0,
      {},
      0,
      1.0f },
    // The framework decodes it as binary data, allocating the count in front of the dot first:
    // std::bad_alloc left the host's call, and a preset's status stayed "Lade …".
    { "a base64: attribute of a count of -1", []
      { return Document::withChain ("<PARAM id=\"output\" value=\"-36\" base64:x=\"-1.\"/>", block (0, "eq", "0")); },
      Outcome::binaryData,
      0,
      {},
      0,
      1.0f },
    { "a base64: attribute of a count of 256 MiB on a block", []
      { return Document::withChain ({}, block (0, "eq", "0", attribute ("base64:level", "268435456.AAAA"))); },
      Outcome::binaryData,
      0,
      {},
      0,
      1.0f },
    { "200 missing captures and a search folder with a whole system below it",
      []
      {
          std::string blocks;
          for (int slot = 0; slot < 200; ++slot)
              blocks += block (slot, "amp", "0", attribute ("file", "/old/machine/missing " + juce::String (slot) + ".nam"));
          return Document::withChain ({}, blocks, "<View browserRoot=\"/usr\"/>");
      },
      Outcome::missing,
      24,
      []
      {
          juce::StringArray names;
          for (int slot = 0; slot < 24; ++slot)
              names.add ("missing " + juce::String (slot) + ".nam");
          return names.joinIntoString (", "); }(),
      0,
      inputPeak* decibels (0.5) },
    { "embedded files in slots the chain does not have",
      []
      {
          std::string blocks;
          for (int slot = 100; slot < 108; ++slot)
              blocks += block (slot, "cab", "0", embeddedFile ("cab " + juce::String (slot) + ".wav", 65536, slot));
          return Document::withChain ({}, blocks);
      },
      Outcome::quiet,
      0,
      {},
      0,
      inputPeak* decibels (0.5) },
    { "forty embedded files for one slot",
      []
      {
          std::string blocks;
          for (int i = 0; i < 40; ++i)
              blocks += block (0, "cab", "0", embeddedFile ("cab " + juce::String (i) + ".wav", 65536, 1000 + i));
          return Document::withChain ({}, blocks);
      },
      Outcome::restored,
      1,
      "cab 0.wav",
      1,
      inputPeak* decibels (0.5) },
};

enum class Reader
{
    state,
    preset
};

void PrintTo (const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

void PrintTo (Reader reader, std::ostream* os)
{
    *os << (reader == Reader::state ? "state" : "preset");
}

class HostileStateTest : public ::testing::TestWithParam<std::tuple<HostileCase, Reader>>
{
protected:
    void SetUp() override
    {
        i18n::setLanguage ("en");
        kgmtest::freshMachine();
    }
};

INSTANTIATE_TEST_SUITE_P (Table,
                          HostileStateTest,
                          ::testing::Combine (::testing::ValuesIn (hostileCases), ::testing::Values (Reader::state, Reader::preset)),
                          [] (const auto& testInfo)
                          { return "case" + std::to_string (testInfo.index / 2) + (std::get<1> (testInfo.param) == Reader::state ? "_state" : "_preset"); });

int filesBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no).size();
}
} // namespace

TEST_P (HostileStateTest, LoadsAtMostWhatItLegitimatelyNames)
{
    const auto& [c, reader] = GetParam();
    SCOPED_TRACE (c.name);

    const auto document = c.document();
    KragmoorProcessor processor;
    const auto blocksBefore = processor.engine.getBlocks().size();
    processor.setStatus ("before", false);

    AudioThread audio (processor);
    ASSERT_TRUE (audio.waitForBlocks (20));

    const auto presetFile = TestEnvironment::home().getChildFile ("Presets/Shared.krag");

    const auto start = std::chrono::steady_clock::now();

    if (reader == Reader::state)
    {
        const auto state = document.binary();
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }
    else
    {
        presetFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (presetFile.replaceWithData (document.text.data(), document.text.size()));
        ASSERT_TRUE (kgmtest::loadPresetAndWait (processor, presetFile));
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (seconds, 10.0 * kgmtest::sanitizerSlowdown); // a generous bound: the search is bounded far below it

    // Let the new chain's ramps settle, then measure.
    ASSERT_TRUE (audio.waitForBlocks (100));
    audio.resetPeak();
    ASSERT_TRUE (audio.waitForBlocks (100));

    EXPECT_FALSE (audio.nonFinite.load());
    EXPECT_LE (audio.peak.load(), c.largestPeak * 1.05f);

    // Every parameter finite and inside its range; switches exactly off or on.
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto raw = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        SCOPED_TRACE (ranged->getParameterID().toStdString());

        EXPECT_TRUE (std::isfinite (raw));
        EXPECT_GE (raw, range.start);
        EXPECT_LE (raw, range.end);

        if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
        {
            EXPECT_TRUE (raw == 0.0f || raw == 1.0f) << raw;
            EXPECT_TRUE (ranged->getValue() == 0.0f || ranged->getValue() == 1.0f) << ranged->getValue();
        }
    }

    // Nothing written for blocks the chain does not keep, and no part file left behind.
    EXPECT_EQ (filesBelow (restoredFilesFolder()), c.filesWritten);
    EXPECT_EQ (restoredFilesFolder().findChildFiles (juce::File::findFiles, true, "*.part").size(), 0);

    // The status tells what happened, and only that.
    const auto presetName = presetFile.getFileNameWithoutExtension();

    switch (c.outcome)
    {
        case Outcome::refused:
        case Outcome::tooComplex:
        case Outcome::binaryData:
            EXPECT_EQ (processor.engine.getBlocks().size(), blocksBefore);

            if (reader == Reader::state)
            {
                EXPECT_EQ (processor.getStatus(), "before");
            }
            else
            {
                // A preset says what was wrong with it.
                const auto* key = c.outcome == Outcome::tooComplex   ? "Preset hat zu viele Elemente oder ist zu tief verschachtelt: {0}"
                                  : c.outcome == Outcome::binaryData ? "Preset enthält unzulässige base64-Attribute: {0}"
                                                                     : "Kein Kragmoor-Preset: {0}";
                EXPECT_EQ (processor.getStatus(), i18n::trFormat (key, { presetFile.getFileName() }));
                EXPECT_TRUE (processor.statusIsError);
            }
            break;

        case Outcome::quiet:
            EXPECT_EQ (processor.engine.getBlocks().size(), (size_t) c.blocksKept);
            // A host's state has no name: the status no longer speaks of the sound before it.
            EXPECT_EQ (processor.getStatus(), reader == Reader::state ? kgmtest::readyStatus() : i18n::trFormat ("Preset geladen: {0}", { presetName }));
            EXPECT_FALSE (processor.statusIsError);
            break;

        case Outcome::missing:
            EXPECT_EQ (processor.engine.getBlocks().size(), (size_t) c.blocksKept);
            EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { c.names }));
            EXPECT_TRUE (processor.statusIsError);
            break;

        case Outcome::restored:
            EXPECT_EQ (processor.engine.getBlocks().size(), (size_t) c.blocksKept);
            EXPECT_EQ (processor.getStatus(), reader == Reader::state ? i18n::trFormat ("Aus dem Projekt wiederhergestellt: {0}", { c.names }) : i18n::trFormat ("Preset geladen: {0}", { presetName }));
            EXPECT_FALSE (processor.statusIsError);

            for (const auto& kept : processor.engine.getBlocks())
                EXPECT_TRUE (kept.missingFile.isEmpty());
            break;
    }
}

TEST (ConcurrentRestore, TwoInstancesRestoringOneProjectAtOnceBothGetTheWholeFiles)
{
    i18n::setLanguage ("en");
    const auto folder = kgmtest::freshMachine().getChildFile ("Captures");
    juce::MemoryBlock state;
    juce::StringArray hashes;

    {
        KragmoorProcessor source;
        const auto model = kgmtest::copyModel ("lstm.nam", folder, "lead.nam");
        const auto ir = kgmtest::writeImpulseResponse (folder.getChildFile ("room.wav"));
        source.loadIntoBlock (0, model);
        source.loadIntoBlock (1, ir);
        ASSERT_TRUE (kgmtest::waitForLoads (source));
        source.getStateInformation (state);
        hashes = { fileSha256Hex (model), fileSha256Hex (ir) };
    }

    kgmtest::freshMachine (" second machine");
    folder.deleteRecursively();
    // Each instance writes a file back or finds the one the other has just written.
    const juce::StringArray honestMessages { i18n::trFormat ("Aus dem Projekt wiederhergestellt: {0}", { "lead.nam, room.wav" }),
                                             i18n::trFormat ("Aus dem Projekt wiederhergestellt: {0}", { "lead.nam" }),
                                             i18n::trFormat ("Aus dem Projekt wiederhergestellt: {0}", { "room.wav" }),
                                             i18n::trFormat ("Wiedergefunden: {0}", { "lead.nam, room.wav" }) };

    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE (round);
        restoredFilesFolder().deleteRecursively();

        KragmoorProcessor first, second;
        std::atomic<bool> go { false };
        auto restoreOn = [&] (KragmoorProcessor& processor)
        {
            return std::thread ([&]
                                {
                                    while (! go)
                                        std::this_thread::yield();
                                    processor.setStateInformation (state.getData(), (int) state.getSize()); });
        };

        auto a = restoreOn (first);
        auto b = restoreOn (second);
        go = true;
        a.join();
        b.join();

        for (auto* processor : { &first, &second })
        {
            ASSERT_TRUE (kgmtest::waitForLoads (*processor));
            EXPECT_TRUE (honestMessages.contains (processor->getStatus())) << processor->getStatus();
            EXPECT_FALSE (processor->statusIsError);

            for (int id = 0; id < 2; ++id)
            {
                const auto block = processor->engine.getBlocks()[(size_t) id];
                EXPECT_TRUE (block.missingFile.isEmpty());
                EXPECT_EQ (fileSha256Hex (juce::File (block.file)), hashes[id]);
                EXPECT_TRUE (processor->engine.hasFile (id));
            }
        }

        EXPECT_EQ (restoredFilesFolder().findChildFiles (juce::File::findFiles, true, "*").size(), 2);
    }
}
