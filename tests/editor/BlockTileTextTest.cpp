/*
 * Checks the title and subtitle that BlockTileText writes for a block's tile, read from a live
 * engine. It covers empty amp and cab blocks, delay, reverb and EQ summaries built from their
 * settings, missing files, files still loading, loaded models and impulse responses, and captures
 * with catalogue data. Each test starts in German from a cleared chain. The fixture's helpers look
 * a block up by id so a test can change its fields directly and then read the text again.
 */
#include "BlockBarTestSupport.h"
#include "support/EngineAccess.h"

#include "editor/BlockTileText.h"
#include "services/Translation.h"
#include "tone3000/CaptureInfo.h"
#include "tone3000/Library.h"

#include <gtest/gtest.h>

namespace
{
using kgmtest::TestEnvironment;

class BlockTileTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // German is set before every test, so the expected strings below are German unless a test
        // switches the language itself.
        i18n::setLanguage ("de");
        kgmtest::clearChain (processor);
        folder = TestEnvironment::root().getChildFile ("files");
    }

    // Gives a writable reference into the engine's own block list, so tests can set fx values, EQ
    // bands or missing-file fields and see the text change. An unknown id records a failure and
    // returns a shared static block, so the caller's write still has a target.
    kgm::Block& block (int id)
    {
        for (auto& b : kgm::AmpEngineTestAccess::blocks (processor.engine))
            if (b.id == id)
                return b;
        ADD_FAILURE() << "no block " << id;
        static kgm::Block none;
        return none;
    }

    juce::String title (int id) const { return BlockTileText::title (processor.engine, id); }

    juce::String subtitle (int id) const
    {
        // The subtitle needs the block's type, which is read from the block with the same id.
        return BlockTileText::subtitle (processor.engine, id, kgmtest::blockWithId (processor, id).type);
    }

    // The expected texts hold umlauts, the middle dot and the ellipsis, so literals are read as
    // UTF-8 before they are compared.
    static juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    KragmoorProcessor processor;
    juce::File folder;
};
} // namespace

TEST_F (BlockTileTextTest, EmptyBlocksAndEffectSummaries)
{
    const int amp = processor.engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
    const int cab = processor.engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1);
    const int delay = processor.engine.addBlock (kgm::BlockType::delay, kgm::Lane::back, -1);
    const int reverb = processor.engine.addBlock (kgm::BlockType::reverb, kgm::Lane::back, -1);
    const int eq = processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::back, -1);

    // An empty amp or cab shows "leer" as its title and only the kind of block as its subtitle.
    EXPECT_EQ (title (amp), "leer");
    EXPECT_EQ (subtitle (amp), utf8 ("Verstärker"));
    EXPECT_EQ (title (cab), "leer");
    EXPECT_EQ (subtitle (cab), "Box");

    // Schema defaults: ping-pong at 375 ms; the middle reverb type with 2 s decay.
    EXPECT_EQ (title (delay), utf8 ("Ping-Pong · 375 ms"));
    EXPECT_EQ (subtitle (delay), "Delay");
    EXPECT_EQ (title (reverb), utf8 ("Halle · 2.00 s"));
    EXPECT_EQ (subtitle (reverb), "Hall");

    // A synced delay names its note value instead of the time.
    block (delay).fx[1] = 6.2f;
    block (delay).fx[2] = 2.0f;
    EXPECT_EQ (title (delay), utf8 ("Mono · 1/8"));
    // Leaving sync again makes the title fall back to the time in fx[0], shown with one decimal:
    // 82.5 gives "82.5 ms".
    block (delay).fx[1] = 0.4f;
    block (delay).fx[0] = 82.5f;
    EXPECT_EQ (title (delay), utf8 ("Mono · 82.5 ms"));

    struct Row
    {
        int bandsOn;
        const char* expected;
    };
    // No band on reads "flach", one band takes the singular, and two or more give the plural with
    // the count.
    const Row rows[] = { { 0, "flach" }, { 1, "1 Band" }, { 2, "2 Bänder" }, { 8, "8 Bänder" } };
    for (const auto& row : rows)
    {
        // Every band is set on or off for each row, so bands switched on by an earlier row don't
        // carry over.
        for (int band = 0; band < kgm::EqSettings::numBands; ++band)
            block (eq).eq.bands[(size_t) band].on = band < row.bandsOn;
        EXPECT_EQ (title (eq), utf8 (row.expected));
    }
    EXPECT_EQ (subtitle (eq), "Profi-EQ");

    // An id with no block behind it gives an empty title.
    EXPECT_TRUE (title (17).isEmpty());
}

TEST_F (BlockTileTextTest, TitlesFollowTheLanguage)
{
    const int amp = processor.engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
    i18n::setLanguage ("en");
    // The text follows the language chosen after the block was added, so it is built when asked
    // for and not kept from earlier.
    EXPECT_EQ (title (amp), "empty");
    EXPECT_EQ (subtitle (amp), "Amp");
}

TEST_F (BlockTileTextTest, MissingFilesNameTheFileOrItsCatalogueTitle)
{
    const int amp = processor.engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
    const int cab = processor.engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1);

    // Only the file name is shown, even from a Windows path with backslashes.
    block (amp).missingFile = "C:\\Users\\Kim\\Captures\\Plexi Lead.nam";
    EXPECT_EQ (title (amp), "fehlt: Plexi Lead.nam");

    // A catalogue title, when set, is shown in place of the file name.
    block (amp).missingTitle = "Plexi Lead (TONE3000)";
    EXPECT_EQ (title (amp), "fehlt: Plexi Lead (TONE3000)");

    block (cab).missingFile = "/home/kim/irs/4x12.wav";
    EXPECT_EQ (title (cab), "fehlt: 4x12.wav");

    block (cab).missingFile = "4x12 V30.wav";
    EXPECT_EQ (title (cab), "fehlt: 4x12 V30.wav");
    // fileNameOf cuts at whichever separator comes last, whether it is '/' or '\'.
    EXPECT_EQ (BlockTileText::fileNameOf ("a/b\\c.nam"), "c.nam");
}

TEST_F (BlockTileTextTest, LoadedFilesNameTheirModelGenerationAndEqualiser)
{
    const int amp = processor.engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
    const int cab = processor.engine.addBlock (kgm::BlockType::cab, kgm::Lane::front, -1);

    processor.loadIntoBlock (amp, kgmtest::copyModel ("A2.nam", folder, "Crunch A2.nam"));
    // Right after loadIntoBlock, and before the load has finished, the title reads "lädt …".
    EXPECT_EQ (title (amp), utf8 ("lädt …"));
    ASSERT_TRUE (kgmtest::waitForLoads (processor));

    EXPECT_EQ (title (amp), processor.engine.namInfo (amp).name);
    EXPECT_FALSE (title (amp).isEmpty());
    // Once loaded, the title is the model's name and the subtitle adds its generation: "A2" for
    // this file, "A1" for the lstm file below.
    EXPECT_EQ (subtitle (amp), utf8 ("Verstärker · A2"));

    processor.loadIntoBlock (amp, kgmtest::copyModel ("lstm.nam", folder, "Clean.nam"));
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    EXPECT_EQ (subtitle (amp), utf8 ("Verstärker · A1"));

    // A missing file that has since been replaced is no longer reported.
    block (amp).missingFile = "/gone/Old.nam";
    EXPECT_EQ (title (amp), processor.engine.namInfo (amp).name);

    processor.loadIntoBlock (cab, kgmtest::writeImpulseResponse (folder.getChildFile ("Greenback 4x12.wav")));
    EXPECT_EQ (title (cab), utf8 ("lädt …"));
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    // An impulse response is titled by its file name without the extension.
    EXPECT_EQ (title (cab), "Greenback 4x12");
    EXPECT_EQ (subtitle (cab), "Box");

    // An equaliser that changes the sound is marked with where it sits.
    processor.engine.setEqOptions (cab, true, true, 3.0f);
    EXPECT_EQ (subtitle (cab), utf8 ("Box · EQ"));
    processor.engine.setEqOptions (cab, true, false, 3.0f);
    EXPECT_EQ (subtitle (cab), utf8 ("Box · Pre-EQ"));
    processor.engine.setEqOptions (cab, false, false, 3.0f);
    EXPECT_EQ (subtitle (cab), "Box");
    processor.engine.setEqOptions (amp, true, false, -2.0f);
    EXPECT_EQ (subtitle (amp), utf8 ("Verstärker · A1 · Pre-EQ"));
}

TEST_F (BlockTileTextTest, CatalogueCapturesShowTheirTitle)
{
    const int amp = processor.engine.addBlock (kgm::BlockType::amp, kgm::Lane::front, -1);
    // The model sits in a numbered folder of the catalogue's download folder, next to a
    // capture.json that names it. The sidecar caches are cleared so the file just written is read,
    // and the title then comes from it rather than from the file name.
    const auto toneFolder = t3k::downloadFolder().getChildFile ("41 Plexi");
    const auto model = kgmtest::copyModel ("lstm.nam", toneFolder, "Plexi #77.nam");
    toneFolder.getChildFile ("capture.json").replaceWithText (R"({"id": 41, "title": "Plexi at Noon", "creator": "kim"})");
    t3k::clearSidecarCaches();

    processor.loadIntoBlock (amp, model);
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    EXPECT_EQ (title (amp), "Plexi at Noon");
}
