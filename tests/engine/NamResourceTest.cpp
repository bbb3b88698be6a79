/*
 * Tests two things: reading a .nam model's header into a NamInfo, and loading the model as a
 * playable resource. readNamInfo fills the NamInfo and returns an error text, which is empty on
 * success. loadNamResource returns a resource pointer together with an error text. When the
 * model's rate differs from the requested one, the resource also gets a resampler and a
 * resamplerLatency. Error checks compare only the prefix of the translated message, so they hold
 * whatever text the translation service supplies.
 */
#include "EngineFixtures.h"

#include "engine/MeasuredLatency.h"
#include "engine/NamInfo.h"
#include "engine/NamResource.h"
#include "services/Translation.h"

#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace
{
using enginetest::namFile;

// nlohmann::json::parse throws on malformed input, which fails the calling test rather than
// returning a null value.
nlohmann::json readJson (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return nlohmann::json::parse (in);
}

/** The text of a translated message with "{0}" left empty: what every such message starts with. */
juce::String prefixOf (const char* key)
{
    // Formatting with an empty argument turns "... ({0})" into "... ()", which is cut at "(" and
    // trimmed. A key with no "(" is kept whole and only loses its trailing space, so "...: {0}"
    // yields the text up to the colon.
    return i18n::trFormat (key, { "" }).upToFirstOccurrenceOf ("(", false, false).trimEnd();
}

TEST (NamInfo, RootThatIsNotAnObjectIsNoNamFile)
{
    // The name is preset so the test can check that a failed read leaves the NamInfo as it was.
    kgm::NamInfo info;
    info.name = "unchanged";
    const auto error = kgm::readNamInfo (enginetest::writeText ("array.nam", "[1, 2, 3]"), info);

    EXPECT_TRUE (error.startsWith (prefixOf ("Keine gültige .nam-Datei ({0})"))) << error;
    EXPECT_TRUE (error.contains ("array")) << error; // the JSON reader's own words
    EXPECT_EQ (info.name, "unchanged");
}

TEST (NamInfo, BrokenJsonAndMissingFileAreReported)
{
    kgm::NamInfo info;
    EXPECT_TRUE (kgm::readNamInfo (enginetest::writeText ("cut.nam", "{\"version\": \"0.5"), info).startsWith (prefixOf ("Keine gültige .nam-Datei ({0})")));
    // A missing file gives a fixed message with no reason appended, so it is compared whole.
    EXPECT_EQ (kgm::readNamInfo (enginetest::scratchFile ("nowhere.nam"), info), i18n::tr ("Datei nicht lesbar"));
}

TEST (NamInfo, NameFallsBackToTheFileNameWithoutExtension)
{
    // The dotted folder and the double extension check that only the file's last extension is
    // dropped: "Clean.Amp.nam" must give "Clean.Amp".
    auto folder = enginetest::scratchFile ("dotted.folder");
    folder.createDirectory();
    auto file = folder.getChildFile ("Clean.Amp.nam");
    file.replaceWithText (R"({"version": "0.5.4", "architecture": "Linear", "config": {}})");

    kgm::NamInfo info;
    ASSERT_EQ (kgm::readNamInfo (file, info), "");
    EXPECT_EQ (info.name, "Clean.Amp");
    EXPECT_EQ (info.path, file.getFullPathName());
    EXPECT_EQ (info.architecture, "Linear");
    // The header states no rate here, so this is the value reported when none is given.
    EXPECT_EQ (info.sampleRate, 48000.0);
    EXPECT_FALSE (info.hasLoudness);
    EXPECT_FALSE (info.hasInputLevel);
}

TEST (NamInfo, HeaderFieldsOfACapture)
{
    kgm::NamInfo info;
    ASSERT_EQ (kgm::readNamInfo (namFile ("lstm.nam"), info), "");

    EXPECT_EQ (info.name, "Test LSTM");
    EXPECT_EQ (info.version, "0.5.4");
    EXPECT_EQ (info.creator, "Steve");
    EXPECT_EQ (info.gear, "Darkglass Electronics Microtubes 900 v2");
    EXPECT_EQ (info.architecture, "LSTM");
    EXPECT_TRUE (info.hasLoudness);
    // The tolerance only absorbs double parsing; the loudness is read straight from the file's
    // metadata.
    EXPECT_NEAR (info.loudness, -37.8406867980957, 1e-9);
    EXPECT_TRUE (info.hasInputLevel);
    EXPECT_NEAR (info.inputLevelDbu, 18.3, 1e-9);
    EXPECT_FALSE (info.isA2);
}

TEST (NamInfo, ArchitectureTexts)
{
    // An A2-shaped WaveNet config, taken from the full-size model inside A2.nam.
    const auto a2 = readJson (namFile ("A2.nam"));
    // Every matching submodel overwrites a2Config, so the last WaveNet submodel that has a model
    // entry wins.
    nlohmann::json a2Config;
    for (const auto& sub : a2["config"]["submodels"])
        if (sub.contains ("model") && sub["model"]["architecture"] == "WaveNet")
            a2Config = sub["model"]["config"];
    ASSERT_FALSE (a2Config.is_null());

    nlohmann::json notA2Config = a2Config;
    // Changing one layer's channel count is enough for the config to stop counting as A2.
    notA2Config["layers"][0]["channels"] = 5;

    struct Case
    {
        const char* label;
        nlohmann::json root;
        const char* expected;
        bool isA2;
    };

    const Case cases[] = {
        { "A2-shaped WaveNet", { { "architecture", "WaveNet" }, { "config", a2Config } }, "A2", true },
        { "other WaveNet", { { "architecture", "WaveNet" }, { "config", notA2Config } }, "WaveNet (A1)", false },
        { "WaveNet without config", { { "architecture", "WaveNet" } }, "WaveNet (A1)", false },
        { "slimmable container", { { "architecture", "SlimmableContainer" } }, "A2", true },
        { "LSTM", { { "architecture", "LSTM" } }, "LSTM", false },
    };

    for (const auto& c : cases)
    {
        kgm::NamInfo info;
        ASSERT_EQ (kgm::readNamInfo (enginetest::writeText ("case.nam", c.root.dump()), info), "") << c.label;
        EXPECT_EQ (info.architecture, c.expected) << c.label;
        EXPECT_EQ (info.isA2, c.isA2) << c.label;
        // isA2 applied to the raw JSON root must agree with what readNamInfo reported for the same
        // root.
        EXPECT_EQ (kgm::isA2 (c.root), c.isA2) << c.label;
    }
}

TEST (NamResource, EveryTestModelLoadsAndPlaysFinite)
{
    const auto files = kgmtest::TestEnvironment::dataFolder().getChildFile ("nam").findChildFiles (juce::File::findFiles, false, "*.nam");
    // This guards against an empty or wrong data folder, which would let the loop below pass
    // without testing anything.
    ASSERT_GE (files.size(), 10);

    const auto input = enginetest::sine (220.0, 48000.0, 4800, 0.5f);

    for (const auto& file : files)
    {
        const auto load = kgm::loadNamResource (file, 1.0f, 48000.0, 256);
        ASSERT_NE (load.resource, nullptr) << file.getFileName() << ": " << load.error;
        EXPECT_EQ (load.error, "");

        auto& resource = *load.resource;
        EXPECT_EQ (resource.resampler, nullptr) << file.getFileName(); // every test model runs at 48 kHz
        EXPECT_EQ (resource.resamplerLatency, 0);
        EXPECT_EQ (resource.rate, 48000.0);
        EXPECT_EQ (resource.maxBlock, 256);

        std::vector<float> output (input.size());
        // The input is fed in blocks no larger than maxBlock; 4800 samples make 18 blocks of 256
        // and a last block of 192.
        for (size_t start = 0; start < input.size(); start += 256)
            resource.process (input.data() + start, output.data() + start, (int) std::min<size_t> (256, input.size() - start), true);

        EXPECT_TRUE (enginetest::allFinite (output)) << file.getFileName();
        // A peak above zero catches a model that loads but outputs only silence.
        EXPECT_GT (enginetest::peak (output), 0.0f) << file.getFileName();
    }
}

TEST (NamResource, ModelFactsWinOverTheHeader)
{
    // The file's metadata states a loudness, the header a rate of 48 kHz: the model's word counts.
    const auto load = kgm::loadNamResource (namFile ("A2.nam"), 0.0f, 48000.0, 128);
    ASSERT_NE (load.resource, nullptr) << load.error;
    const auto& info = load.resource->info;

    EXPECT_TRUE (info.isA2);
    EXPECT_EQ (info.architecture, "A2");
    EXPECT_TRUE (info.slimmable);
    ASSERT_GE (info.allowedSizes.size(), 2u);
    // allowedSizes starts at 0.0, the size this test loads with.
    EXPECT_EQ (info.allowedSizes.front(), 0.0);
    EXPECT_TRUE (info.hasLoudness);
    EXPECT_NEAR (info.loudness, -26.383899688720703, 1e-6);
    EXPECT_TRUE (info.hasInputLevel);
    EXPECT_NEAR (info.inputLevelDbu, 14.76, 1e-9);
    EXPECT_NE (load.resource->slimmable, nullptr);
}

TEST (NamResource, ModelAtAnotherRateRunsThroughItsOwnContainer)
{
    const auto file = enginetest::writeModelAtRate ("linear_100.nam", 44100.0, "linear_44k.nam");
    const auto load = kgm::loadNamResource (file, 1.0f, 48000.0, 512);
    ASSERT_NE (load.resource, nullptr) << load.error;

    auto& resource = *load.resource;
    EXPECT_EQ (resource.info.sampleRate, 44100.0);
    ASSERT_NE (resource.resampler, nullptr);
    EXPECT_EQ (resource.resampler->getInnerRate(), 44100.0);
    // The reported latency must be exactly what measuredLatency finds for the container with a 48
    // kHz outer rate and a 44.1 kHz inner rate.
    EXPECT_EQ (resource.resamplerLatency, (kgm::measuredLatency<kgm::NamResource::Container> (48000.0, 44100.0)));
    EXPECT_GT (resource.resamplerLatency, 0);

    // Back at the model's own rate the container goes away.
    resource.prepare (44100.0, 512);
    // Preparing at the model's own rate must drop the resampler and zero its latency, not merely
    // bypass it.
    EXPECT_EQ (resource.resampler, nullptr);
    EXPECT_EQ (resource.resamplerLatency, 0);
}

TEST (NamResource, LoadFailuresAreTranslatedTexts)
{
    struct Case
    {
        const char* label;
        std::string text;
        const char* prefixKey;
    };

    const Case cases[] = {
        { "not JSON", "not json at all", "Keine gültige .nam-Datei ({0})" },
        { "unknown architecture", R"({"version": "0.5.4", "architecture": "Mystery", "config": {}, "weights": []})", "Modell lässt sich nicht laden: {0}" },
        { "wrong weight count", R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 4, "bias": false}, "weights": [1.0]})", "Modell lässt sich nicht laden: {0}" },
    };

    for (const auto& c : cases)
    {
        const auto load = kgm::loadNamResource (enginetest::writeText ("broken.nam", c.text), 1.0f, 48000.0, 128);
        EXPECT_EQ (load.resource, nullptr) << c.label;
        EXPECT_TRUE (load.error.startsWith (prefixOf (c.prefixKey))) << c.label << ": " << load.error;
        // The error must be more than two characters longer than the prefix, so the reason has
        // text of its own after the separator.
        EXPECT_GT (load.error.length(), prefixOf (c.prefixKey).length() + 2) << c.label << ": the reason is missing";
    }
}

TEST (NamResource, ACancelledLoadGivesNothing)
{
    // keepGoing is false before the load begins. The result is then a null resource with an empty
    // error, which tells a cancelled load apart from a failed one.
    std::atomic<bool> keepGoing { false };
    const auto load = kgm::loadNamResource (namFile ("wavenet.nam"), 1.0f, 48000.0, 128, &keepGoing);
    EXPECT_EQ (load.resource, nullptr);
    EXPECT_EQ (load.error, "");
}

TEST (NamResource, ProcessAllocatesNothing)
{
    // The model is written at 44.1 kHz so that process also runs through the resampler.
    const auto file = enginetest::writeModelAtRate ("wavenet.nam", 44100.0, "wavenet_44k.nam");
    const auto load = kgm::loadNamResource (file, 1.0f, 48000.0, 512);
    ASSERT_NE (load.resource, nullptr) << load.error;

    const auto input = enginetest::sine (220.0, 48000.0, 512);
    std::vector<float> output (512);
    // This warm-up runs outside the counter, so allocations made on the first call do not count.
    load.resource->process (input.data(), output.data(), 512, true); // warm up

    // The skip comes after the warm-up, so the load and first call still run when no counter is
    // available.
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;
    for (int i = 0; i < 8; ++i)
    {
        load.resource->process (input.data(), output.data(), 512, true);
        // Alternating a full and a partial block, with the last flag set both ways, covers both
        // paths through process.
        load.resource->process (input.data(), output.data(), 300, false);
    }
    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
