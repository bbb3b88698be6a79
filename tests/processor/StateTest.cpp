/*
 * Tests how KragmoorProcessor saves and restores its state: getStateInformation writes a Kragmoor
 * root with Chain, View and PARAM children, and setStateInformation reads it back. stateOf and
 * restore wrap these two calls, the local StateDocument builds hand-made documents, and
 * ChangeCounter counts change broadcasts once messages are pumped. The tests cover round trips,
 * migration of unversioned chains, clamping and repair of view values, captures embedded in the
 * state, missing and moved files, presets, relinking, and reading the state from another thread
 * while the chain is edited. File loads finish later, so most tests wait with
 * kgmtest::waitForLoads before checking blocks or the status text.
 */
#include "ProcessorTestSupport.h"
#include "processor/EmbeddedFileRestore.h"
#include "services/Translation.h"
#include "support/RawFileName.h"
#include "tone3000/Library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace
{
using kgmtest::TestEnvironment;

// Collects into a fresh block whatever the processor writes, the same bytes a host would save with
// a project.
juce::MemoryBlock stateOf (KragmoorProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

using kgmtest::binaryOf;
using kgmtest::xmlOf;

void restore (KragmoorProcessor& processor, const juce::MemoryBlock& state)
{
    // The block size is passed as an int, as setStateInformation takes it.
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

/** A state document's root with a version-2 "Chain" element; blocks go in with addBlock(). */
struct StateDocument
{
    juce::XmlElement root { "Kragmoor" };
    // Members are initialised in the order they are declared, so chain must stay declared after
    // root: root has to exist before its child is created. The element is owned by root.
    juce::XmlElement* chain = root.createNewChildElement ("Chain");

    // With eqVersion 2 the reader takes the chain as current. Without it, the reader migrates the
    // chain, as ChainWithoutVersionIsMigrated shows.
    StateDocument() { chain->setAttribute ("eqVersion", 2); }

    // Writes a file attribute only for a non-empty name. The new element is returned so a test can
    // add further attributes such as t3kTitle or fileData.
    juce::XmlElement* addBlock (int slot, const char* type, const juce::String& file = {})
    {
        auto* block = chain->createNewChildElement ("Block");
        block->setAttribute ("slot", slot);
        block->setAttribute ("type", type);
        if (file.isNotEmpty())
            block->setAttribute ("file", file);
        return block;
    }

    juce::MemoryBlock binary() const { return binaryOf (root); }
};

// Looks a block up by its id, not by its position in the chain.
std::optional<kgm::Block> blockWithId (const KragmoorProcessor& processor, int id)
{
    return processor.engine.getBlock (id);
}

// ChangeBroadcaster delivers callbacks through the message loop, so a count is only meaningful
// after kgmtest::pumpMessages has run.
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};

class StateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected status texts are built with i18n::tr and trFormat under the same language,
        // so the comparisons do not depend on the machine's language.
        i18n::setLanguage ("en");
        // Each test gets a Captures folder below the directory that kgmtest::freshMachine returns,
        // so no test sees files left by another.
        folder = kgmtest::freshMachine().getChildFile ("Captures");
        folder.createDirectory();
    }

    juce::File folder;
};

TEST_F (StateTest, WritesEveryBlockWithEightBandsAndItsFileAttributes)
{
    KragmoorProcessor processor;
    // The processor starts with two blocks, an amp with id 0 and a cab with id 1 (see
    // NewPresetStartsOver). These three additions bring the chain to five.
    const int delay = processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::back);
    const int reverb = processor.addBlock ((int) kgm::BlockType::reverb, (int) kgm::Lane::branchA);
    const int eq = processor.addBlock ((int) kgm::BlockType::eq, (int) kgm::Lane::branchB);

    auto ir = kgmtest::writeImpulseResponse (folder.getChildFile ("room.wav"));
    // Id 1 is the default cab, so the impulse response is loaded there. It is the only block
    // expected to carry a path, a hash and embedded data.
    processor.loadIntoBlock (1, ir);

    const auto xml = xmlOf (stateOf (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Kragmoor");

    const auto* chain = xml->getChildByName ("Chain");
    ASSERT_NE (chain, nullptr);
    EXPECT_EQ (chain->getIntAttribute ("eqVersion"), 2);
    EXPECT_TRUE (chain->hasAttribute ("lowLatency"));
    // Five children: the two default blocks plus the delay, the reverb and the eq added above.
    EXPECT_EQ (chain->getNumChildElements(), 5);

    for (auto* block : chain->getChildIterator())
    {
        // Every block type writes all eight EQ bands, not only the delay and reverb.
        EXPECT_EQ (block->getNumChildElements(), 8);
        const int slot = block->getIntAttribute ("slot");
        int fxCount = 0;
        for (int i = 0; i < block->getNumAttributes(); ++i)
            fxCount += block->getAttributeName (i).startsWith ("fx_") ? 1 : 0;

        // Only effect blocks write fx_ attributes: 10 for the delay and 9 for the reverb. The amp,
        // the cab and the eq write none.
        EXPECT_EQ (fxCount, slot == delay ? 10 : (slot == reverb ? 9 : 0)) << slot;
        // The file attribute is written even when empty, as the else branch checks.
        EXPECT_TRUE (block->hasAttribute ("file"));

        if (slot == 1)
        {
            EXPECT_EQ (block->getStringAttribute ("file"), ir.getFullPathName());
            EXPECT_EQ (block->getStringAttribute ("fileName"), "room.wav");
            // The hash is expected as a 64-character string.
            EXPECT_EQ (block->getStringAttribute ("fileHash").length(), 64);
            EXPECT_TRUE (block->getStringAttribute ("fileData").isNotEmpty());
            // No t3kTitle is written for a file loaded straight from disk.
            EXPECT_FALSE (block->hasAttribute ("t3kTitle"));
        }
        else
        {
            EXPECT_EQ (block->getStringAttribute ("file"), "");
            EXPECT_FALSE (block->hasAttribute ("fileHash"));
        }
    }

    (void) eq;
    EXPECT_NE (xml->getChildByName ("View"), nullptr);
}

TEST_F (StateTest, RoundTripRestoresParametersChainAndView)
{
    KragmoorProcessor first;
    auto model = kgmtest::copyModel ("lstm.nam", folder, "lead.nam");
    // Model loads finish later, so the test waits before taking the state; otherwise block 0 might
    // not yet name the file.
    first.loadIntoBlock (0, model);
    ASSERT_TRUE (kgmtest::waitForLoads (first));
    const int delay = first.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::back);
    first.engine.setFxValue (delay, 0, 512.0f);
    first.engine.setLevel (1, -6.0f);
    kgm::EqBand band;
    band.on = true;
    band.type = kgm::EqBandType::highCut;
    band.freq = 7000.0f;
    band.slope = 3;
    // Band index 7 is the last of the eight bands, so the check covers the end of the band array.
    first.engine.setBand (1, 7, band);
    // The host sets a normalised value; the round trip is compared within 0.01 further down.
    first.parameters.getParameter ("output")->setValueNotifyingHost (0.25f);
    first.editView ([&] (auto& view)
                    { view.browser = true; view.tunerA4 = 442.0f; view.t3kGear = "pedal"; });
    // Selecting the delay checks that the selection, stored in the view, names a block id and not
    // a position.
    first.selectBlock (delay);

    KragmoorProcessor second;
    ChangeCounter changes;
    // The listener is attached before the restore, so the broadcasts the restore sends are
    // counted.
    second.addChangeListener (&changes);
    restore (second, stateOf (first));
    ASSERT_TRUE (kgmtest::waitForLoads (second));
    // Pumping messages delivers the queued change broadcasts before the listener is removed.
    kgmtest::pumpMessages (20);
    second.removeChangeListener (&changes);

    EXPECT_GT (changes.count, 0);
    // Three blocks: the two defaults plus the delay, restored with their original ids.
    ASSERT_EQ (second.engine.getBlocks().size(), 3u);
    EXPECT_EQ (blockWithId (second, 0)->file, model.getFullPathName());
    EXPECT_EQ (blockWithId (second, 1)->level, -6.0f);
    EXPECT_TRUE (blockWithId (second, 1)->eq.bands[7].on);
    EXPECT_EQ (blockWithId (second, 1)->eq.bands[7].type, kgm::EqBandType::highCut);
    EXPECT_EQ (blockWithId (second, 1)->eq.bands[7].slope, 3);
    EXPECT_EQ (blockWithId (second, delay)->fx[0], 512.0f);
    EXPECT_NEAR (second.parameters.getParameter ("output")->getValue(), 0.25f, 0.01f);
    EXPECT_TRUE (second.getView().browser);
    EXPECT_EQ (second.getView().tunerA4, 442.0f);
    EXPECT_EQ (second.getView().t3kGear, "pedal");
    EXPECT_EQ (second.getView().selected, delay);
}

// Neither unreadable bytes nor a well-formed document with a foreign root may change the chain or
// the view, or send a change message.
TEST_F (StateTest, ForeignOrBrokenBytesChangeNothing)
{
    KragmoorProcessor processor;
    processor.editView ([&] (auto& view)
                        { view.browser = true; });
    ChangeCounter changes;
    processor.addChangeListener (&changes);

    const char garbage[] = "not a state at all";
    // sizeof includes the closing zero, so the 19 characters go in as 19 bytes.
    processor.setStateInformation (garbage, (int) sizeof (garbage));

    juce::XmlElement other ("SomethingElse");
    other.createNewChildElement ("Chain");
    restore (processor, binaryOf (other));

    kgmtest::pumpMessages (30);
    processor.removeChangeListener (&changes);
    EXPECT_EQ (changes.count, 0);
    EXPECT_TRUE (processor.getView().browser);
    // The two default blocks remain, so neither restore replaced the chain.
    EXPECT_EQ (processor.engine.getBlocks().size(), 2u);
}

TEST_F (StateTest, ReaderLimitsAndDefaults)
{
    juce::XmlElement root ("kragmoor"); // the root tag is compared ignoring case
    auto* chain = root.createNewChildElement ("Chain");
    chain->setAttribute ("eqVersion", 2);
    // The chain child's tag is not checked: a "Whatever" element is read as a block all the same.
    auto* block = chain->createNewChildElement ("Whatever");
    block->setAttribute ("slot", 4);
    // The test expects an eq block from "Amp", so the capitalised name does not select the amp
    // type.
    block->setAttribute ("type", "Amp");
    // Lane 7 is out of range and is expected to come back as the back lane.
    block->setAttribute ("lane", 7);
    auto* band = block->createNewChildElement ("Band");
    band->setAttribute ("on", 1);
    // Band type 9 is expected to be read as bandPass.
    band->setAttribute ("type", 9);
    auto* view = root.createNewChildElement ("View");
    // The reader clamps each view value: tunerA4 500 becomes 450, browserTab 5 becomes 1, t3kList
    // -3 becomes 0.
    view->setAttribute ("tunerA4", 500.0);
    view->setAttribute ("browserTab", 5);
    view->setAttribute ("t3kList", -3);
    view->setAttribute ("selected", 17);

    KragmoorProcessor processor;
    restore (processor, binaryOf (root));

    // The restored chain replaces both default blocks, leaving only slot 4.
    ASSERT_EQ (processor.engine.getBlocks().size(), 1u);
    const auto read = processor.engine.getBlocks()[0];
    EXPECT_EQ (read.id, 4);
    EXPECT_EQ (read.type, kgm::BlockType::eq);
    EXPECT_EQ (read.lane, kgm::Lane::back);
    EXPECT_EQ (read.eq.bands[0].type, kgm::EqBandType::bandPass);
    EXPECT_EQ (processor.getView().tunerA4, 450.0f);
    EXPECT_EQ (processor.getView().browserTab, 1);
    EXPECT_EQ (processor.getView().t3kList, 0);
    // A selected id that names no block is replaced by an existing block, here the only one, id 4.
    EXPECT_EQ (processor.getView().selected, 4); // repaired: 17 does not exist

    // The second pass checks the lower bound: tunerA4 400 is raised to 430.
    view->setAttribute ("tunerA4", 400.0);
    view->removeAttribute ("selected");
    // Without a Chain element the blocks from the first restore stay, and without a selected
    // attribute the selection stays at 4.
    root.removeChildElement (chain, true);
    restore (processor, binaryOf (root));
    EXPECT_EQ (processor.getView().tunerA4, 430.0f);
    EXPECT_EQ (processor.engine.getBlocks().size(), 1u); // no Chain: the chain stays
    EXPECT_EQ (processor.getView().selected, 4);
}

// A chain without eqVersion keeps its EQ inside the amp block. The reader moves that EQ into a
// separate eq block.
TEST_F (StateTest, ChainWithoutVersionIsMigrated)
{
    juce::XmlElement root ("Kragmoor");
    auto* chain = root.createNewChildElement ("Chain");
    auto* amp = chain->createNewChildElement ("Block");
    amp->setAttribute ("slot", 0);
    amp->setAttribute ("type", "amp");
    auto* lowCut = amp->createNewChildElement ("Band");
    lowCut->setAttribute ("on", 1);
    lowCut->setAttribute ("type", 3);
    // This band on the amp is the one expected to end up as band 0 of the new eq block.
    lowCut->setAttribute ("freq", 90.0);

    KragmoorProcessor processor;
    restore (processor, binaryOf (root));

    ASSERT_EQ (processor.engine.getBlocks().size(), 2u);
    EXPECT_EQ (processor.engine.getBlocks()[0].type, kgm::BlockType::amp);
    // After migration the amp keeps only eqSimple set, and its full EQ lives in the block after
    // it.
    EXPECT_TRUE (processor.engine.getBlocks()[0].eqSimple);
    EXPECT_EQ (processor.engine.getBlocks()[1].type, kgm::BlockType::eq);
    // The new eq block takes the next id, 1, after the amp's 0.
    EXPECT_EQ (processor.engine.getBlocks()[1].id, 1);
    EXPECT_TRUE (processor.engine.getBlocks()[1].eq.bands[0].on);
    EXPECT_EQ (processor.engine.getBlocks()[1].eq.bands[0].freq, 90.0f);
}

TEST_F (StateTest, ProjectOpensOnAnotherMachineWithItsEmbeddedCaptures)
{
    KragmoorProcessor first;
    auto model = kgmtest::copyModel ("lstm.nam", folder, "lead.nam");
    auto ir = kgmtest::writeImpulseResponse (folder.getChildFile ("room.wav"));
    first.loadIntoBlock (0, model);
    first.loadIntoBlock (1, ir);
    ASSERT_TRUE (kgmtest::waitForLoads (first));
    // The state is taken only after both loads have finished, so it holds the file data of both
    // captures.
    const auto state = stateOf (first);

    // The fresh machine and the deleted folder leave the restored processor without the original
    // files, so only the embedded bytes can bring them back.
    kgmtest::freshMachine (" second machine");
    folder.deleteRecursively();

    KragmoorProcessor second;
    restore (second, state);
    ASSERT_TRUE (kgmtest::waitForLoads (second));

    const auto restoredModel = juce::File (blockWithId (second, 0)->file);
    const auto restoredIr = juce::File (blockWithId (second, 1)->file);
    EXPECT_TRUE (restoredModel.existsAsFile());
    EXPECT_TRUE (restoredIr.existsAsFile());
    // Restored files are written below restoredFilesFolder() and keep the file name they had when
    // saved.
    EXPECT_TRUE (restoredModel.isAChildOf (restoredFilesFolder()));
    EXPECT_EQ (restoredModel.getFileName(), "lead.nam");
    // The status names both restored files in chain order, joined by ", ", and is not an error.
    EXPECT_EQ (second.getStatus(), i18n::trFormat ("Aus dem Projekt wiederhergestellt: {0}", { "lead.nam, room.wav" }));
    EXPECT_FALSE (second.statusIsError);
    EXPECT_TRUE (second.engine.hasFile (0));
}

TEST_F (StateTest, MissingFilesAreNamedAndWrittenBack)
{
    StateDocument document;
    // Block 0's name on the status is gone.nam, taken from a path written with backslashes.
    document.addBlock (0, "amp", "C:\\Users\\jo\\Captures\\gone.nam");
    // A block with a t3kTitle is named by that title on the status, not by its file name.
    document.addBlock (1, "cab", "/nowhere/cab.wav")->setAttribute ("t3kTitle", "Big Cab");
    // An eq block takes no file: its file attribute is neither looked for nor reported missing.
    document.addBlock (2, "eq", "/nowhere/ignored.wav");

    KragmoorProcessor processor;
    restore (processor, document.binary());

    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { "gone.nam, Big Cab" }));
    EXPECT_TRUE (processor.statusIsError);
    EXPECT_EQ (blockWithId (processor, 1)->missingTitle, "Big Cab");
    EXPECT_TRUE (blockWithId (processor, 2)->missingFile.isEmpty());

    // Writing the state again keeps each missing block's path and title, so a later save still
    // names the lost file.
    const auto written = xmlOf (stateOf (processor));
    const auto* writtenCab = written->getChildByName ("Chain")->getChildElement (1);
    EXPECT_EQ (writtenCab->getStringAttribute ("file"), "/nowhere/cab.wav");
    EXPECT_EQ (writtenCab->getStringAttribute ("t3kTitle"), "Big Cab");
    // Nothing is embedded, because no bytes were ever loaded for the missing cab.
    EXPECT_FALSE (writtenCab->hasAttribute ("fileData"));
}

TEST_F (StateTest, BlocksThatShareMissingFilesNameEachFileOnce)
{
    StateDocument document;

    // Even slots name A.nam and odd slots name B.nam, so two file names are shared by six blocks.
    for (int slot = 0; slot < 6; ++slot)
        document.addBlock (slot, "amp", slot % 2 == 0 ? "/gone/A.nam" : "/gone/B.nam");

    KragmoorProcessor processor;
    restore (processor, document.binary());

    // Each missing file is named once, in the order first met: "A.nam, B.nam", not six names.
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { "A.nam, B.nam" }));
    EXPECT_TRUE (processor.statusIsError);

    // Each block still knows what it misses.
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ (blockWithId (processor, slot)->missingFile, slot % 2 == 0 ? "/gone/A.nam" : "/gone/B.nam") << slot;
}

TEST_F (StateTest, AFileOfAnotherKindIsNeitherLoadedNorEmbedded)
{
    // A document may name any existing file; only captures go into amps and impulse
    // responses into cabs, so no other file's bytes ever reach a later saved state.
    auto secret = folder.getChildFile ("keys.txt");
    ASSERT_TRUE (secret.replaceWithText ("private"));
    auto model = kgmtest::copyModel ("lstm.nam", folder, "lead.nam");

    StateDocument document;
    document.addBlock (0, "amp", secret.getFullPathName());
    // The cab is given a capture file and the amp a text file; each file is refused by the block
    // it is given to.
    document.addBlock (1, "cab", model.getFullPathName());
    auto* renamed = document.addBlock (2, "amp", "/nowhere/lead.nam");
    // The embedded name and data do not fit an amp. The status names this block by its path,
    // lead.nam, not by run.sh.
    renamed->setAttribute ("fileName", "run.sh");
    renamed->setAttribute ("fileData", "4.ABCD");

    KragmoorProcessor processor;
    restore (processor, document.binary());
    ASSERT_TRUE (kgmtest::waitForLoads (processor));

    // All three are reported missing: the text file by its name, the capture given to the cab, and
    // the block whose embedded data was refused.
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { "keys.txt, lead.nam, lead.nam" }));
    for (int id = 0; id < 3; ++id)
    {
        EXPECT_TRUE (blockWithId (processor, id)->file.isEmpty()) << id;
        EXPECT_FALSE (processor.engine.hasFile (id)) << id;
    }

    const auto written = xmlOf (stateOf (processor));
    // No block writes fileData, because none of the refused files was ever loaded.
    for (auto* block : written->getChildByName ("Chain")->getChildIterator())
        EXPECT_FALSE (block->hasAttribute ("fileData"));
}

TEST_F (StateTest, PipesNamedAsBlockFilesAreNeverOpened)
{
    // Opening a named pipe waits for a writer that never comes: the restore, the search and
    // the loaders must pass such names by.
    const auto amp = folder.getChildFile ("pipe.nam");
    const auto cab = folder.getChildFile ("pipe.wav");
    // mkfifo creates named pipes readable and writable by the owner only; a return of 0 means each
    // was made.
    ASSERT_EQ (::mkfifo (amp.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::mkfifo (cab.getFullPathName().toRawUTF8(), 0600), 0);

    StateDocument document;
    document.addBlock (0, "amp", amp.getFullPathName());
    document.addBlock (1, "cab", cab.getFullPathName());
    // This path does not exist, but pipe.nam lies in the browser folder set below, so the search
    // for moved files meets the pipe and must pass it by.
    document.addBlock (2, "amp", "/elsewhere/pipe.nam");
    document.root.createNewChildElement ("View")->setAttribute ("browserRoot", folder.getFullPathName());

    KragmoorProcessor processor;
    restore (processor, document.binary());
    ASSERT_TRUE (kgmtest::waitForLoads (processor));

    // All three blocks are reported missing, each under its file name.
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Fehlt: {0} – Rechtsklick auf den Block: neu verknüpfen", { "pipe.nam, pipe.wav, pipe.nam" }));
    for (int id = 0; id < 3; ++id)
        EXPECT_FALSE (processor.engine.hasFile (id)) << id;

    // Loading a pipe directly must also end in an error status without attaching a file to either
    // block.
    processor.loadIntoBlock (1, cab);
    processor.loadIntoBlock (0, amp);
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    EXPECT_TRUE (processor.statusIsError);
    EXPECT_FALSE (processor.engine.hasFile (0));
    EXPECT_FALSE (processor.engine.hasFile (1));
}

TEST_F (StateTest, MovedFileIsFoundAgainInTheBrowserFolder)
{
    auto elsewhere = TestEnvironment::home().getChildFile ("Elsewhere");
    // The capture lies one folder below the browser root, so the search has to go into subfolders.
    auto model = kgmtest::copyModel ("lstm.nam", elsewhere.getChildFile ("deep"), "lead.nam");

    StateDocument document;
    document.addBlock (0, "amp", "/old/place/lead.nam");
    document.root.createNewChildElement ("View")->setAttribute ("browserRoot", elsewhere.getFullPathName());

    KragmoorProcessor processor;
    restore (processor, document.binary());
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    EXPECT_EQ (blockWithId (processor, 0)->file, model.getFullPathName());
    // A file found by name gets the found-again status, naming only the file.
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Wiedergefunden: {0}", { "lead.nam" }));
}

TEST_F (StateTest, AMovedFileIsFoundPastNamesThatAreNotUtf8)
{
    auto elsewhere = TestEnvironment::home().getChildFile ("Elsewhere");
    auto model = kgmtest::copyModel ("lstm.nam", elsewhere.getChildFile ("deep"), "lead.nam");
    // Entries whose names are not valid UTF-8 sit at the top of the search and beside the capture
    // in the subfolder. The search must go past both and still find lead.nam.
    const kgmtest::EntryNamedByBytes odd (elsewhere, kgmtest::nameThatIsNotUtf8 (".nam"));
    const kgmtest::EntryNamedByBytes oddBelow (elsewhere.getChildFile ("deep"), kgmtest::nameThatIsNotUtf8 ("lead.nam"));
    ASSERT_TRUE (odd.exists() && oddBelow.exists());

    StateDocument document;
    document.addBlock (0, "amp", "/old/place/lead.nam");
    document.root.createNewChildElement ("View")->setAttribute ("browserRoot", elsewhere.getFullPathName());

    KragmoorProcessor processor;
    restore (processor, document.binary());
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    EXPECT_EQ (blockWithId (processor, 0)->file, model.getFullPathName());
}

TEST_F (StateTest, PresetKeepsTheWindowsViewAndLowLatency)
{
    KragmoorProcessor source;
    source.addBlock ((int) kgm::BlockType::reverb, (int) kgm::Lane::back);
    auto presetFile = TestEnvironment::home().getChildFile ("Presets/My Sound.krag");
    // savePresetAndWait returns an empty string when the save succeeds.
    ASSERT_EQ (kgmtest::savePresetAndWait (source, presetFile), "");
    EXPECT_EQ (source.getStatus(), i18n::trFormat ("Preset gespeichert: {0}", { "My Sound" }));
    EXPECT_EQ (source.getView().preset, presetFile.getFullPathName());

    const auto xml = juce::XmlDocument::parse (presetFile);
    ASSERT_NE (xml, nullptr);
    // A preset marks its root with kragmoorPreset="1" and leaves out the View element.
    EXPECT_EQ (xml->getStringAttribute ("kragmoorPreset"), "1");
    EXPECT_EQ (xml->getChildByName ("View"), nullptr);

    KragmoorProcessor target;
    target.editView ([&] (auto& view)
                     { view.browser = true; view.browserTab = 1; view.tunerTuning = "Drop D"; });
    target.engine.setLowLatency (true);
    // Removing block 0 makes the target's chain differ from the preset's, so the block count
    // afterwards shows the chain was replaced.
    target.removeBlock (0);

    ASSERT_TRUE (kgmtest::loadPresetAndWait (target, presetFile));
    EXPECT_TRUE (target.getView().browser);
    EXPECT_EQ (target.getView().browserTab, 1);
    EXPECT_EQ (target.getView().tunerTuning, "Drop D");
    EXPECT_TRUE (target.engine.isLowLatency());
    // Three blocks: the preset source's two defaults plus its reverb.
    EXPECT_EQ (target.engine.getBlocks().size(), 3u);
    // After a preset load the first amp is selected, here id 0.
    EXPECT_EQ (target.getView().selected, 0); // the first amp
    EXPECT_EQ (target.getView().preset, presetFile.getFullPathName());
    EXPECT_EQ (target.getStatus(), i18n::trFormat ("Preset geladen: {0}", { "My Sound" }));
}

TEST_F (StateTest, NotAPresetIsRefused)
{
    auto file = TestEnvironment::home().getChildFile (".krag");
    // The root Other is refused as a preset, leaving the chain, the preset path and the selection
    // as they were.
    file.replaceWithText ("<Other><Chain/></Other>");

    KragmoorProcessor processor;
    const auto viewBefore = processor.getView();
    ASSERT_TRUE (kgmtest::loadPresetAndWait (processor, file));
    // The status names the file as ".krag" and is an error.
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Kein Kragmoor-Preset: {0}", { ".krag" }));
    EXPECT_TRUE (processor.statusIsError);
    EXPECT_EQ (processor.engine.getBlocks().size(), 2u);
    EXPECT_EQ (processor.getView().preset, viewBefore.preset);
    EXPECT_EQ (processor.getView().selected, viewBefore.selected);
}

TEST_F (StateTest, StateSavedAsXmlTextLoadsAsAPreset)
{
    KragmoorProcessor source;
    source.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::front);
    // A state written out as XML text carries no kragmoorPreset attribute, yet it still loads as a
    // preset.
    auto xml = xmlOf (stateOf (source));
    auto file = TestEnvironment::home().getChildFile (".hidden");
    ASSERT_TRUE (xml->writeTo (file));

    KragmoorProcessor target;
    ASSERT_TRUE (kgmtest::loadPresetAndWait (target, file));
    // Three blocks: the source's two defaults plus its delay.
    EXPECT_EQ (target.engine.getBlocks().size(), 3u);
    EXPECT_EQ (target.getStatus(), i18n::trFormat ("Preset geladen: {0}", { ".hidden" }));
}

TEST_F (StateTest, NewPresetStartsOver)
{
    KragmoorProcessor processor;
    processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::front);
    processor.parameters.getParameter ("gate")->setValueNotifyingHost (0.9f);
    processor.editView ([&] (auto& view)
                        { view.preset = "/x/y.krag"; });

    // A new preset resets the chain to the two default blocks, selects the amp, clears the preset
    // path and restores parameter defaults.
    processor.newPreset();
    ASSERT_EQ (processor.engine.getBlocks().size(), 2u);
    EXPECT_EQ (processor.engine.getBlocks()[0].type, kgm::BlockType::amp);
    EXPECT_EQ (processor.engine.getBlocks()[1].type, kgm::BlockType::cab);
    EXPECT_EQ (processor.getView().selected, processor.engine.getBlocks()[0].id);
    EXPECT_TRUE (processor.getView().preset.isEmpty());
    // The raw default of "gate" is -100, the same value
    // ParametersTakeExactlyTheStoredValueOrTheirDefault expects.
    EXPECT_EQ (processor.parameters.getRawParameterValue ("gate")->load(), -100.0f);
    EXPECT_EQ (processor.getStatus(), i18n::tr ("Neues Preset"));
}

TEST_F (StateTest, RelinkFindsTheOtherMissingFilesInTheSameFolder)
{
    StateDocument document;
    document.addBlock (0, "amp", "/old/a.nam");
    document.addBlock (1, "amp", "/old/b.nam");
    document.addBlock (2, "cab", "/old/c.wav");

    KragmoorProcessor processor;
    restore (processor, document.binary());
    ASSERT_TRUE (processor.statusIsError);

    auto newFolder = TestEnvironment::home().getChildFile ("New");
    auto a = kgmtest::copyModel ("lstm.nam", newFolder, "a.nam");
    // B.NAM in upper case, one folder down, must still match the missing b.nam.
    auto b = kgmtest::copyModel ("lstm.nam", newFolder.getChildFile ("sub"), "B.NAM");
    kgmtest::writeImpulseResponse (newFolder.getChildFile ("c.wav"));

    // Relinking block 0 to a.nam makes the processor search the picked file's folder for the other
    // missing names. Here it finds B.NAM and c.wav, so the status reports "2" more.
    ASSERT_TRUE (kgmtest::relinkAndWait (processor, 0, a));
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Neu verknüpft: {0} und {1} weitere aus demselben Ordner", { "a.nam", "2" }));
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    EXPECT_EQ (blockWithId (processor, 1)->file, b.getFullPathName());
    // The cab relinked by the search loads its impulse response as well.
    EXPECT_TRUE (processor.engine.hasFile (2));
}

TEST_F (StateTest, RelinkPassesByNamesThatAreNotUtf8)
{
    StateDocument document;
    document.addBlock (0, "amp", "/old/a.nam");
    document.addBlock (1, "amp", "/old/b.nam");

    KragmoorProcessor processor;
    restore (processor, document.binary());

    // Files whose names the framework cannot read as text, in the picked file's folder and
    // below it.
    auto newFolder = TestEnvironment::home().getChildFile ("New");
    auto a = kgmtest::copyModel ("lstm.nam", newFolder, "a.nam");
    auto b = kgmtest::copyModel ("lstm.nam", newFolder.getChildFile ("sub"), "b.nam");
    const kgmtest::EntryNamedByBytes odd (newFolder, kgmtest::nameThatIsNotUtf8 (".nam"));
    const kgmtest::EntryNamedByBytes oddBelow (newFolder.getChildFile ("sub"), kgmtest::nameThatIsNotUtf8 (".nam"));
    ASSERT_TRUE (odd.exists() && oddBelow.exists());

    ASSERT_TRUE (kgmtest::relinkAndWait (processor, 0, a));
    // Only b.nam is found past the entries with unreadable names, so the status reports "1" more.
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Neu verknüpft: {0} und {1} weitere aus demselben Ordner", { "a.nam", "1" }));
    ASSERT_TRUE (kgmtest::waitForLoads (processor));
    EXPECT_EQ (blockWithId (processor, 1)->file, b.getFullPathName());
}

TEST_F (StateTest, RedownloadNeedsASignIn)
{
    StateDocument document;
    // A path inside t3k::downloadFolder() is what makes hasToneModel true for block 0. Id 5 names
    // no block and gives false.
    document.addBlock (0, "amp", t3k::downloadFolder().getChildFile ("77 Plexi").getChildFile ("Plexi #901.nam").getFullPathName());

    KragmoorProcessor processor;
    restore (processor, document.binary());
    EXPECT_TRUE (processor.hasToneModel (0));
    EXPECT_FALSE (processor.hasToneModel (5));

    // Without a sign-in the redownload only sets an error status.
    processor.redownload (0);
    EXPECT_EQ (processor.getStatus(), i18n::tr ("Zum Herunterladen bei TONE3000 anmelden (Browser > TONE3000)"));
    EXPECT_TRUE (processor.statusIsError);
}
TEST_F (StateTest, ParametersTakeExactlyTheStoredValueOrTheirDefault)
{
    KragmoorProcessor processor;
    // Setting gate first shows that a parameter missing from the document goes back to its default
    // and does not keep its current value.
    processor.parameters.getParameter ("gate")->setValueNotifyingHost (0.5f);
    processor.parameters.getParameter ("calibrate")->setValueNotifyingHost (1.0f);

    // "gate" has no entry: its default. "calibrate" rounds to its current value, off.
    StateDocument document;
    auto* calibrate = document.root.createNewChildElement ("PARAM");
    calibrate->setAttribute ("id", "calibrate");
    // Values are stored raw: output's -6.04 is in its own units and is compared against raw values
    // below.
    calibrate->setAttribute ("value", 0.11);
    auto* output = document.root.createNewChildElement ("PARAM");
    output->setAttribute ("id", "output");
    output->setAttribute ("value", -6.04);
    restore (processor, document.binary());

    EXPECT_EQ (processor.parameters.getRawParameterValue ("gate")->load(), -100.0f);
    // Calibrate's stored 0.11 ends as 0 and 0.9 as 1, so the switch takes the nearer of its two
    // states.
    EXPECT_EQ (processor.parameters.getRawParameterValue ("calibrate")->load(), 0.0f);
    EXPECT_EQ (processor.parameters.getParameter ("calibrate")->getValue(), 0.0f);
    // -6.04 snaps to the nearest 0.1 step, -6.0.
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("output")->load(), -6.0f, 1.0e-5f); // snapped to 0.1 dB

    calibrate->setAttribute ("value", 0.9);
    restore (processor, document.binary());
    EXPECT_EQ (processor.parameters.getParameter ("calibrate")->getValue(), 1.0f);
}
TEST_F (StateTest, WhatAStateCarriesBesideItsParametersIsNotWrittenAgain)
{
    // A damaged or hostile state carries elements of no meaning: a second chain in another
    // letter case, a parameter that does not exist, a second entry of one that does, an
    // attribute on the root. None of it may travel on into every later save of the project.
    StateDocument document;
    document.addBlock (0, "eq");
    document.root.setAttribute ("junk", "1");
    // A lower-case "chain" is a second, unknown element. Its selected attribute is neither read
    // nor written back.
    document.root.createNewChildElement ("chain")->setAttribute ("selected", 3);
    document.root.createNewChildElement ("Anything")->createNewChildElement ("Deeper");

    const auto addParameter = [&] (const char* id, double value)
    {
        auto* element = document.root.createNewChildElement ("PARAM");
        element->setAttribute ("id", id);
        element->setAttribute ("value", value);
    };

    addParameter ("output", -3.0);
    // Two entries for one id: only the first, -3, is applied.
    addParameter ("output", 6.0);
    addParameter ("noSuchParameter", 1.0);

    KragmoorProcessor processor;
    restore (processor, document.binary());
    EXPECT_EQ (processor.parameters.getRawParameterValue ("output")->load(), -3.0f); // the first entry

    const auto written = xmlOf (stateOf (processor));
    ASSERT_NE (written, nullptr);
    // The root written back carries none of the attributes it was given.
    EXPECT_EQ (written->getNumAttributes(), 0);

    juce::StringArray tags, parameterIds;
    for (const auto* child : written->getChildIterator())
    {
        tags.add (child->getTagName());
        if (child->getTagName() == "PARAM")
            parameterIds.add (child->getStringAttribute ("id"));
    }

    // removeString drops every PARAM entry, so only the other tags, in written order, stay for the
    // comparison.
    tags.removeString ("PARAM");
    EXPECT_EQ (tags, juce::StringArray ("Chain", "View"));
    // One PARAM per processor parameter: neither the duplicate nor the unknown id is written back.
    EXPECT_EQ (parameterIds.size(), processor.getParameters().size());
    EXPECT_FALSE (parameterIds.contains ("noSuchParameter"));
}

TEST_F (StateTest, TheStateIsWholeWhileTheChainIsEdited)
{
    KragmoorProcessor processor;
    std::atomic<bool> editing { true };
    // These three values are shared between the host thread and the test thread, so they are
    // atomics.
    std::atomic<int> states { 0 };
    std::atomic<bool> broken { false };

    // A host may ask for the state on its own thread while the window edits the chain.
    std::thread host ([&]
                      {
                          // The loop runs until editing has stopped and at least 20 states were
                          // read, so some states are taken even if the edits finish first.
                          while (editing || states < 20)
                          {
                              juce::MemoryBlock state;
                              processor.getStateInformation (state);
                              const auto xml = xmlOf (state);
                              const auto* chain = xml != nullptr ? xml->getChildByName ("Chain") : nullptr;

                              // A missing Chain, or more blocks than the engine allows, would mean
                              // the state was taken halfway through an edit.
                              if (chain == nullptr || chain->getNumChildElements() > kgm::AmpEngine::maxBlocks)
                                  broken = true;

                              ++states;
                          } });

    for (int round = 0; round < 200; ++round)
    {
        const int id = processor.addBlock ((int) kgm::BlockType::delay, (int) kgm::Lane::back);
        // Each round adds, moves and removes a block, so the host thread can meet the chain in any
        // of these steps.
        processor.engine.moveBlock (id, kgm::Lane::front, 0);
        processor.removeBlock (id);
    }

    editing = false;
    // Joining before the checks ensures the host thread has finished writing to broken and states.
    host.join();
    EXPECT_FALSE (broken);
    EXPECT_GE (states.load(), 20);
}
} // namespace
