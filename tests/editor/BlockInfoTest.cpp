/*
 * Checks what the editor's info area shows for the selected block: the card's title, lines, badge,
 * picture and placeholder state, the block and section titles, and which controls are visible.
 * Covered cases are no selection, effect and EQ blocks, a model while it loads and once loaded,
 * impulse responses, catalogue downloads, branch controls and the quality slider. The helpers
 * write test models whose metadata is replaced wholesale. `loadAndShow` then selects a block,
 * loads the file, waits for the background load, pumps messages and refreshes the card, so each
 * check sees the finished state. The last two tests call BlockCard's static formatting helpers
 * directly.
 */
#include "EditorTestSupport.h"

#include "editor/BlockCard.h"
#include "tone3000/CaptureInfo.h"
#include "tone3000/Library.h"
#include "tone3000/Tone.h"

using Access = KragmoorEditorTestAccess;

namespace kgmtest
{
namespace
{
// Creates the "info" folder under the test root on every call, so any file written there has a
// parent folder.
juce::File modelFolder()
{
    auto folder = TestEnvironment::root().getChildFile ("info");
    folder.createDirectory();
    return folder;
}

/** A copy of linear_100.nam whose metadata holds exactly the given entries. */
juce::File modelWithMetadata (const juce::String& name, const juce::NamedValueSet& metadata)
{
    const auto source = TestEnvironment::dataFolder().getChildFile ("nam/linear_100.nam");
    // Parses the source model so its network stays intact and only the metadata below is swapped.
    auto root = juce::JSON::parse (source);
    auto* object = root.getDynamicObject();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
    // void.
    EXPECT_NE (object, nullptr);

    // The whole metadata object is replaced, so no key of the source file survives; an empty set
    // gives an empty metadata object.
    auto entries = std::make_unique<juce::DynamicObject>();
    for (const auto& entry : metadata)
        entries->setProperty (entry.name, entry.value);
    // release() hands the object to the var, which then keeps it alive through reference counting.
    object->setProperty ("metadata", juce::var (entries.release()));

    const auto file = modelFolder().getChildFile (name);
    // Overwrites any earlier file of the same name, so tests can reuse a name.
    file.replaceWithText (juce::JSON::toString (root));
    return file;
}
} // namespace

class BlockInfoTest : public EditorTest
{
protected:
    // Forwards to the shared helper with this fixture's processor.
    int firstOfType (kgm::BlockType type) { return kgmtest::firstOfType (processor, type); }

    /** Loads a file into a block, selects it and waits until the window shows it. */
    void loadAndShow (int id, const juce::File& file)
    {
        // Selecting first makes the card follow this block once the load finishes.
        processor.editView ([&] (auto& view)
                            { view.selected = id; });
        processor.loadIntoBlock (id, file);
        // Loads run in the background; ASSERT stops the test here if they never finish, before the
        // card is read.
        ASSERT_TRUE (waitForLoads (processor));
        // Lets queued change messages reach the window before the explicit refresh below.
        pumpMessages (10);
        editor->updateInfo();
    }

    // Reaches the card through the test access class, because the editor does not expose it.
    const SlotView& card() { return Access::card (*editor); }
};

TEST_F (BlockInfoTest, WithoutBlocksTheCardAsksForOne)
{
    // Empties the chain and clears the selection before the window opens, so its first layout
    // already has no block.
    processor.engine.setChain ({});
    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
    auto& window = openEditor();

    EXPECT_EQ (Access::content (window).blockTitle, juce::String::fromUTF8 ("KEIN BLOCK GEWÄHLT"));
    EXPECT_EQ (card().getTitle(), "Block in der Signalkette anklicken");
    EXPECT_EQ (card().getLines(), juce::StringArray (juce::String::fromUTF8 ("Oder mit „+“ einen neuen anlegen.")));
    EXPECT_TRUE (card().isPlaceholder());
    EXPECT_TRUE (card().getBadge().isEmpty());
    EXPECT_EQ (Access::content (window).sectionTitle, "EQ DIESES BLOCKS");
    EXPECT_TRUE (Access::eq (window).isVisible());
    EXPECT_FALSE (Access::fx (window).isVisible());

    // Every per-block control is hidden while nothing is selected.
    for (juce::Component* control : { (juce::Component*) &Access::loadButton (window), (juce::Component*) &Access::previousButton (window), (juce::Component*) &Access::nextButton (window), (juce::Component*) &Access::unloadButton (window), (juce::Component*) &Access::onOffButton (window), (juce::Component*) &Access::blockInput (window), (juce::Component*) &Access::blockLevel (window), (juce::Component*) &Access::quality (window) })
        EXPECT_FALSE (control->isVisible());

    // An id that no block has counts as no selection.
    processor.editView ([&] (auto& view)
                        { view.selected = 7; });
    // Selection 7 names no block, so the refresh falls back to the no-block card and the effects
    // panel keeps id -1.
    window.updateInfo();
    EXPECT_EQ (card().getTitle(), "Block in der Signalkette anklicken");
    EXPECT_EQ (Access::fx (window).blockId, -1);
}

TEST_F (BlockInfoTest, DelayAndReverbBlocksShowTheEffectsPanel)
{
    auto& window = openEditor();
    // addBlock takes the type and lane as ints and returns the new block's id.
    const int delay = processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::back);
    const int reverb = processor.addBlock ((int) kgm::BlockType::reverb, (int) kgm::Lane::back);

    processor.selectBlock (delay);
    window.updateInfo();
    EXPECT_TRUE (Access::fx (window).isVisible());
    EXPECT_FALSE (Access::eq (window).isVisible());
    EXPECT_EQ (Access::content (window).sectionTitle, "DELAY");
    EXPECT_EQ (Access::fx (window).blockId, delay);
    EXPECT_EQ (Access::fx (window).kind, (int) kgm::BlockType::delay);
    EXPECT_EQ (card().getTitle(), "Delay");
    EXPECT_EQ (card().getBadge(), "FX");
    // An effect card has two text lines and the badge "FX" rather than file facts.
    EXPECT_EQ (card().getLines().size(), 2);
    EXPECT_EQ (Access::content (window).blockTitle, juce::String::fromUTF8 ("DELAY – HINTEN"));
    EXPECT_FALSE (Access::loadButton (window).isVisible());
    EXPECT_TRUE (Access::onOffButton (window).isVisible());

    processor.selectBlock (reverb);
    window.updateInfo();
    EXPECT_EQ (Access::content (window).sectionTitle, "HALL");
    EXPECT_EQ (Access::fx (window).kind, (int) kgm::BlockType::reverb);
    EXPECT_EQ (card().getTitle(), "Hall");

    // Switching back to an amp swaps the effects panel for the EQ panel and shows the empty-amp
    // placeholder with the load button.
    processor.selectBlock (firstOfType (kgm::BlockType::amp));
    window.updateInfo();
    EXPECT_TRUE (Access::eq (window).isVisible());
    EXPECT_FALSE (Access::fx (window).isVisible());
    EXPECT_EQ (Access::content (window).sectionTitle, "EQ DIESES BLOCKS");
    EXPECT_EQ (Access::content (window).blockTitle, juce::String::fromUTF8 ("VERSTÄRKER – VORNE"));
    EXPECT_EQ (card().getTitle(), juce::String::fromUTF8 ("Leer – .nam-Modell laden"));
    EXPECT_TRUE (card().isPlaceholder());
    EXPECT_TRUE (Access::loadButton (window).isVisible());
    EXPECT_FALSE (Access::unloadButton (window).isEnabled());

    // Adding a block through the processor selects it; the assert below guards the card checks
    // that follow.
    const int eq = processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::front);
    window.updateInfo();
    ASSERT_EQ (processor.getView().selected, eq);
    EXPECT_EQ (card().getTitle(), "Profi-EQ");
    EXPECT_EQ (card().getBadge(), "EQ");
    EXPECT_EQ (Access::fx (window).kind, (int) kgm::BlockType::eq);
}

TEST_F (BlockInfoTest, AModelShowsLoadingThenItsFacts)
{
    auto& window = openEditor();
    const int amp = firstOfType (kgm::BlockType::amp);
    const auto model = modelFolder().getChildFile ("wavenet.nam");
    TestEnvironment::dataFolder().getChildFile ("nam/wavenet.nam").copyFileTo (model);

    processor.editView ([&] (auto& view)
                        { view.selected = amp; });
    // The load runs in the background, so an immediate refresh shows the loading placeholder with
    // no lines, badge or picture.
    processor.loadIntoBlock (amp, model);
    window.updateInfo();
    EXPECT_EQ (card().getTitle(), juce::String::fromUTF8 ("Lädt …"));
    EXPECT_TRUE (card().getLines().isEmpty());
    EXPECT_TRUE (card().getBadge().isEmpty());
    EXPECT_TRUE (card().isPlaceholder());
    EXPECT_FALSE (card().getPicture().isValid());

    // The processor's change message after the load refreshes the card.
    ASSERT_TRUE (waitForLoads (processor));
    EXPECT_TRUE (pumpUntil ([&]
                            { return card().getTitle() == "Test Model"; }));

    // The file is named wavenet.nam, yet the card shows another title; this title, the five lines
    // and the badge "A1" all come from the file's contents.
    const juce::StringArray expected {
        juce::String::fromUTF8 ("Architektur: WaveNet (A1) · Format 0.5.4"),
        juce::String::fromUTF8 ("Gerät: Darkglass Electronics Microtubes 900 v2"),
        "Von: Steve",
        "48.0 kHz",
        juce::String::fromUTF8 ("Lautheit -20.0 dB · 18.3 dBu"),
    };
    EXPECT_EQ (card().getLines(), expected);
    EXPECT_EQ (card().getBadge(), "A1");
    EXPECT_FALSE (card().isPlaceholder());
    EXPECT_TRUE (Access::unloadButton (window).isEnabled());
    // This model offers no sizes, so the quality slider stays hidden.
    EXPECT_FALSE (Access::quality (window).isVisible());
    snapshot (window, "editor-model");
}

TEST_F (BlockInfoTest, TheLoudnessLineShowsWhatTheFileStates)
{
    openEditor();
    const int amp = firstOfType (kgm::BlockType::amp);

    struct Case
    {
        const char* name;
        juce::NamedValueSet metadata;
        juce::String lastLine;
    };

    // `neither` stays empty, so its file has an empty metadata object.
    juce::NamedValueSet inputOnly, both, neither;
    inputOnly.set ("input_level_dbu", 12.5);
    both.set ("input_level_dbu", 12.5);
    both.set ("loudness", -18.0);

    // Input level alone gives "12.5 dBu"; both values are joined as "Lautheit -18.0 dB · 12.5
    // dBu"; with neither, the rate line becomes the last line.
    const Case cases[] = {
        { "input.nam", inputOnly, "12.5 dBu" },
        { "both.nam", both, juce::String::fromUTF8 ("Lautheit -18.0 dB · 12.5 dBu") },
        { "neither.nam", neither, "48.0 kHz" },
    };

    for (const auto& test : cases)
    {
        loadAndShow (amp, modelWithMetadata (test.name, test.metadata));
        EXPECT_EQ (card().getLines()[card().getLines().size() - 1], test.lastLine) << test.name;
        // Without a name in the metadata the title is the file name up to its last dot, e.g.
        // "both.nam" gives "both".
        EXPECT_EQ (card().getTitle(), juce::String (test.name).upToLastOccurrenceOf (".", false, false));
    }
}

TEST_F (BlockInfoTest, TheRateLineNamesTheChainLatency)
{
    openEditor();
    const int amp = firstOfType (kgm::BlockType::amp);
    // Preparing at 44.1 kHz with 512 samples gives the engine a chain latency; the assert makes
    // sure there is a number to show.
    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    const int latency = processor.engine.latency.load();
    ASSERT_GT (latency, 0);

    loadAndShow (amp, modelWithMetadata ("plain.nam", {}));
    // With empty metadata the rate line is the second line; it keeps the file's 48.0 kHz and
    // appends the chain latency, e.g. "48.0 kHz · Kette: 64 Samples Latenz" for 64 samples.
    EXPECT_EQ (card().getLines()[1], juce::String::fromUTF8 ("48.0 kHz · Kette: ") + juce::String (latency) + " Samples Latenz");
}

TEST_F (BlockInfoTest, AnImpulseResponseShowsChannelsRateAndUsedLength)
{
    openEditor();
    const int cab = firstOfType (kgm::BlockType::cab);

    // 8820 samples at 44.1 kHz last 0.2 s, shown as "Länge 200 ms".
    loadAndShow (cab, writeImpulseResponse (modelFolder().getChildFile ("Short Cab.wav"), 44100.0, 8820));
    EXPECT_EQ (card().getTitle(), "Short Cab");
    EXPECT_EQ (card().getBadge(), "IR");
    ASSERT_EQ (card().getLines().size(), 2);
    EXPECT_EQ (card().getLines()[0], juce::String::fromUTF8 ("Mono · 44.1 kHz"));
    EXPECT_EQ (card().getLines()[1], juce::String::fromUTF8 ("Länge 200 ms, Pegel angeglichen"));
    // The block title joins the upper-cased type and lane names: cab in the front lane gives "BOX
    // – VORNE".
    EXPECT_EQ (Access::content (*editor).blockTitle, juce::String::fromUTF8 ("BOX – VORNE"));

    // 72000 samples at 48 kHz last 1500 ms, yet the card reports 1000 ms: it shows the length the
    // block uses, not the file's full length.
    loadAndShow (cab, writeImpulseResponse (modelFolder().getChildFile ("Long.wav"), 48000.0, 72000));
    EXPECT_EQ (card().getLines()[1], juce::String::fromUTF8 ("Länge 1000 ms, Pegel angeglichen"));
}

TEST_F (BlockInfoTest, ACatalogueDownloadShowsItsTitleCreatorAndPicture)
{
    openEditor();
    const int amp = firstOfType (kgm::BlockType::amp);

    t3k::Tone tone;
    tone.id = 4711;
    tone.title = "Plexi Crunch Deluxe";
    tone.creator = "Dido";
    // The download folder name is the tone id followed by the title, and the model file ends in "
    // #" plus the id.
    const auto folder = t3k::downloadFolder().getChildFile ("4711 Plexi Crunch Deluxe");
    folder.createDirectory();
    // Writes the capture sidecar (capture.json) with the title and creator that the card reads.
    tone.writeCaptureInfo (folder);
    const auto model = folder.getChildFile ("Plexi Crunch #4711.nam");
    TestEnvironment::dataFolder().getChildFile ("nam/wavenet.nam").copyFileTo (model);

    // A blank 64×64 PNG saved as bild.png next to the model becomes the card's picture.
    juce::Image picture (juce::Image::RGB, 64, 64, true);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, png));
    folder.getChildFile ("bild.png").replaceWithData (png.getData(), png.getDataSize());
    // Clears the cached sidecars so the files just written are read.
    t3k::clearSidecarCaches();

    loadAndShow (amp, model);
    EXPECT_EQ (card().getTitle(), "Plexi Crunch Deluxe");
    // The catalogue line takes the file name without " #4711" and adds the creator; the
    // architecture line moves down to second place.
    EXPECT_EQ (card().getLines()[0], juce::String::fromUTF8 ("Plexi Crunch · von Dido (TONE3000)"));
    EXPECT_TRUE (card().getLines()[1].startsWith ("Architektur: "));
    EXPECT_TRUE (card().getPicture().isValid());

    tone.creator = {};
    tone.writeCaptureInfo (folder);
    // Moves the sidecar's modification time 5 s ahead so the rewrite differs in time from the
    // first write; the caches are also cleared.
    folder.getChildFile ("capture.json").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    t3k::clearSidecarCaches();
    editor->updateInfo();
    // Without a creator the line ends in "· TONE3000" with no "von".
    EXPECT_EQ (card().getLines()[0], juce::String::fromUTF8 ("Plexi Crunch · TONE3000"));

    // Unloaded: no picture.
    processor.loadIntoBlock (amp, {});
    editor->updateInfo();
    EXPECT_FALSE (card().getPicture().isValid());
}

TEST_F (BlockInfoTest, BranchControlsShowOnlyWithASecondBranch)
{
    auto& window = openEditor();
    // Without a block in branch B all four branch knobs are hidden.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (Access::branchKnob (window, i).isVisible());

    // The window learns of the new branch through messages, so the test polls until the first knob
    // appears.
    const int branch = processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::branchB);
    EXPECT_TRUE (pumpUntil ([&]
                            { return Access::branchKnob (window, 0).isVisible(); }));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (Access::branchKnob (window, i).isVisible()) << i;
        EXPECT_TRUE (Access::branchLabel (window, i).isVisible()) << i;
    }

    // Removing the only branch B block hides the branch controls again.
    processor.removeBlock (branch);
    EXPECT_TRUE (pumpUntil ([&]
                            { return ! Access::branchKnob (window, 0).isVisible(); }));
}

TEST_F (BlockInfoTest, TheQualitySliderShowsForModelsWithSizes)
{
    auto& window = openEditor();
    const int amp = firstOfType (kgm::BlockType::amp);
    const auto model = modelFolder().getChildFile ("slim.nam");
    TestEnvironment::dataFolder().getChildFile ("nam/slimmable_container.nam").copyFileTo (model);

    // The quality is set before loading; 0.5 shows on the slider as 50.
    processor.engine.setQuality (amp, 0.5f);
    loadAndShow (amp, model);
    ASSERT_TRUE (processor.engine.namInfo (amp).slimmable);
    EXPECT_TRUE (Access::quality (window).isVisible());
    EXPECT_TRUE (Access::qualityLabel (window).isVisible());
    EXPECT_DOUBLE_EQ (Access::quality (window).getValue(), 50.0);
    // This model gets the badge "A2" instead of the "A1" of the wavenet model.
    EXPECT_EQ (card().getBadge(), "A2");

    // A model without sizes hides the slider again.
    loadAndShow (amp, modelWithMetadata ("fixed.nam", {}));
    EXPECT_FALSE (Access::quality (window).isVisible());
}

TEST (BlockCard, CapitalsOfTheInterfaceLanguages)
{
    struct Case
    {
        const char* text;
        const char* capitals;
    };
    // Accented letters are upper-cased, while ß, ë, the dash and digits stay as they are.
    const Case cases[] = {
        { "Verstärker – Vorne", "VERSTÄRKER – VORNE" },
        { "Caja – Rama B", "CAJA – RAMA B" },
        { "äöüáéíóúñçèàêâ", "ÄÖÜÁÉÍÓÚÑÇÈÀÊÂ" },
        { "Baffle – Arrière ß 1/2 ë", "BAFFLE – ARRIÈRE ß 1/2 ë" },
    };

    for (const auto& test : cases)
        EXPECT_EQ (BlockCard::toCapitals (juce::String::fromUTF8 (test.text)), juce::String::fromUTF8 (test.capitals)) << test.text;
}

TEST (BlockCard, CatalogueLineDropsTheModelNumber)
{
    t3k::CaptureInfo capture;
    capture.id = 1;
    capture.creator = "Dido";

    // The creator form is built through the translation helper, so the expectation follows the
    // active language.
    EXPECT_EQ (BlockCard::catalogueLine (juce::File ("/lib/Plexi Crunch #4711.nam"), capture), i18n::trFormat ("{0} · von {1} (TONE3000)", { "Plexi Crunch", "Dido" }));
    capture.creator.clear();
    // Only the last " #number" is removed: "Plexi #1 #9" keeps "#1"; a name with no number stays
    // whole, and an empty creator gives "· TONE3000".
    EXPECT_EQ (BlockCard::catalogueLine (juce::File ("/lib/Plexi #1 #9.nam"), capture), juce::String::fromUTF8 ("Plexi #1 · TONE3000"));
    EXPECT_EQ (BlockCard::catalogueLine (juce::File ("/lib/Plain.wav"), capture), juce::String::fromUTF8 ("Plain · TONE3000"));

    // oneDecimal always prints one decimal: 48.0 keeps ".0" and -18.04 rounds to "-18.0".
    EXPECT_EQ (BlockCard::oneDecimal (48.0), "48.0");
    EXPECT_EQ (BlockCard::oneDecimal (-18.04), "-18.0");
    EXPECT_EQ (BlockCard::oneDecimal (44.1), "44.1");
}
} // namespace kgmtest
