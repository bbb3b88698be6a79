/*
 * Tests how kgm::AmpEngine edits its chain of blocks: lowest-free ids, lane-ordered insertion and
 * moves, duplication, whole-chain replacement with setChain, per-block setters and which edits
 * fire onChange. The chain is one flat vector ordered by lane, and most checks compare its ids in
 * order through idsOf, with makeBlock building blocks as a caller of setChain would. File loads
 * run in the background, so tests that load call enginetest::waitForLoad before reading hasFile,
 * file or the info getters. The last tests cover the two-step swap: decodeChain builds a chain's
 * effects in advance, setDecodedChain puts it in place, and the effects it replaces stay owned by
 * the caller's chain copy until that copy is released. kgm::AmpEngineTestAccess reaches the
 * engine's blocks and per-slot effects directly.
 */
#include "EngineFixtures.h"
#include "support/EngineAccess.h"

#include "engine/FxParams.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using kgm::BlockType;
using kgm::Lane;

// Collects the ids in the order the blocks stand, so a whole chain order compares against one
// vector literal.
std::vector<int> idsOf (const std::vector<kgm::Block>& blocks)
{
    std::vector<int> ids;
    for (const auto& block : blocks)
        ids.push_back (block.id);
    return ids;
}

// Builds a block for setChain or decodeChain; only id, type, lane and the type's default eq are
// set, every other field keeps kgm::Block's own default.
kgm::Block makeBlock (int id, BlockType type, Lane lane)
{
    kgm::Block block;
    block.id = id;
    block.type = type;
    block.lane = lane;
    block.eq = kgm::defaultEqFor (type);
    return block;
}

// Ids are handed out 0, 1, 2 … in order until 24 blocks stand; after that addBlock refuses, and
// removing a block makes its id the next one given, whatever the new block's type or lane.
TEST (AmpEngineChain, IdsAreTheLowestFree)
{
    kgm::AmpEngine engine;

    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (engine.addBlock (BlockType::eq, Lane::front, -1), i);

    // A full chain returns -1 and adds nothing, so the size stays at 24.
    EXPECT_EQ (engine.addBlock (BlockType::eq, Lane::front, -1), -1);
    EXPECT_EQ (engine.getBlocks().size(), 24u);
    EXPECT_EQ (engine.freeId(), -1);

    // With ids 0 to 23 taken except 5, the lowest free id is 5, not 24, and the next add takes it
    // even for another type in another lane.
    engine.removeBlock (5);
    EXPECT_EQ (engine.freeId(), 5);
    EXPECT_EQ (engine.addBlock (BlockType::cab, Lane::back, -1), 5);
}

// A new block carries its type's defaults: a delay has its equaliser off and the delay fx values
// (defaultFxValues(false); the reverb tests pass true), an eq block takes the parametric layout
// with band 0 off, and an amp takes the simple layout with band 0 on as a low shelf.
TEST (AmpEngineChain, NewBlocksCarryTheirTypesDefaults)
{
    kgm::AmpEngine engine;
    const auto delay = engine.addBlock (BlockType::delay, Lane::front, -1);
    const auto eq = engine.addBlock (BlockType::eq, Lane::front, -1);
    const auto amp = engine.addBlock (BlockType::amp, Lane::front, -1);

    const auto d = engine.getBlocks()[0];
    EXPECT_EQ (d.id, delay);
    EXPECT_FALSE (d.eqOn);
    EXPECT_EQ (d.fx, kgm::defaultFxValues (false));

    const auto e = engine.getBlocks()[1];
    EXPECT_EQ (e.id, eq);
    EXPECT_EQ (e.eq.bands[3].freq, kgm::EqSettings::parametric().bands[3].freq);
    EXPECT_FALSE (e.eq.bands[0].on);

    const auto a = engine.getBlocks()[2];
    EXPECT_EQ (a.id, amp);
    EXPECT_TRUE (a.eq.bands[0].on); // the flat three-knob layout
    EXPECT_EQ (a.eq.bands[0].type, kgm::EqBandType::lowShelf);
}

// Lanes stand in the flat vector in the order front, branch A, branch B, back. positionFor(lane,
// n) gives the flat index where the nth block of that lane would go; n of -1 or past the lane's
// count means the lane's end. Traced: front holds 0, 1 so front -1 is 2; branch A is empty so it
// starts and ends at 2; branch B holds block 2 at index 2, so its n 1 is 3; back holds the delay
// at 3, so back -1 is 4.
TEST (AmpEngineChain, PositionForAndInsertion)
{
    kgm::AmpEngine engine;
    engine.addBlock (BlockType::amp, Lane::front, -1);  // 0
    engine.addBlock (BlockType::cab, Lane::front, -1);  // 1
    engine.addBlock (BlockType::eq, Lane::branchB, -1); // 2
    engine.addBlock (BlockType::delay, Lane::back, -1); // 3
    ASSERT_EQ (idsOf (engine.getBlocks()), (std::vector<int> { 0, 1, 2, 3 }));

    // One query: lane and lane index n, and the flat index positionFor must return.
    struct Case
    {
        Lane lane;
        int n;
        int expected;
    };

    const Case cases[] = {
        { Lane::front, 0, 0 },
        { Lane::front, 1, 1 },
        { Lane::front, 2, 2 },
        { Lane::front, -1, 2 },
        { Lane::front, 9, 2 },
        { Lane::branchA, 0, 2 },
        { Lane::branchA, -1, 2 },
        { Lane::branchB, 0, 2 },
        { Lane::branchB, 1, 3 },
        { Lane::back, 0, 3 },
        { Lane::back, -1, 4 },
        { Lane::back, 1, 4 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (engine.positionFor (c.lane, c.n), c.expected) << "lane " << (int) c.lane << " n " << c.n;

    // A cab at index 0 of the back lane goes before the delay; an amp at index 0 of the front first.
    EXPECT_EQ (engine.addBlock (BlockType::cab, Lane::back, 0), 4);
    // The cab took id 4, so the amp gets 5; it goes to flat index 0, and the cab went to 4 ahead
    // of the delay, giving 5, 0, 1, 2, 4, 3.
    EXPECT_EQ (engine.addBlock (BlockType::amp, Lane::front, 0), 5);
    EXPECT_EQ (idsOf (engine.getBlocks()), (std::vector<int> { 5, 0, 1, 2, 4, 3 }));
    // blocksInLane returns only that lane's blocks, in chain order.
    EXPECT_EQ (idsOf (engine.blocksInLane (Lane::back)), (std::vector<int> { 4, 3 }));
}

// With both branches empty the back lane starts right after the front blocks, so index 0 of the
// back lane is the end of the chain and the cab is appended.
TEST (AmpEngineChain, AddingBehindFrontBlocksAppends)
{
    kgm::AmpEngine engine;
    engine.addBlock (BlockType::amp, Lane::front, -1);
    engine.addBlock (BlockType::eq, Lane::front, -1);
    EXPECT_EQ (engine.addBlock (BlockType::cab, Lane::back, 0), 2);
    EXPECT_EQ (idsOf (engine.getBlocks()), (std::vector<int> { 0, 1, 2 }));
}

// moveBlock's index counts places in the target lane as it stood before the block was taken out.
// For "first before the third", index 2 of front 0, 1, 2 is the place before block 2, giving 1, 0,
// 2; index 3 or -1 is after block 2. A move into another lane also sets the block's lane, and an
// unknown id changes nothing.
TEST (AmpEngineChain, MovesCountTheLaneAsItStoodBefore)
{
    struct Case
    {
        const char* label;
        int id;
        Lane lane;
        int index;
        std::vector<int> expected;
    };

    // Front lane 0, 1, 2; branch B holds 3; back holds 4.
    const Case cases[] = {
        { "first before the third", 0, Lane::front, 2, { 1, 0, 2, 3, 4 } },
        { "first past the end", 0, Lane::front, 3, { 1, 2, 0, 3, 4 } },
        { "first to the end", 0, Lane::front, -1, { 1, 2, 0, 3, 4 } },
        { "last to the start", 2, Lane::front, 0, { 2, 0, 1, 3, 4 } },
        { "middle onto itself", 1, Lane::front, 1, { 0, 1, 2, 3, 4 } },
        { "to the end of branch B", 0, Lane::branchB, -1, { 1, 2, 3, 0, 4 } },
        { "to the start of branch B", 1, Lane::branchB, 0, { 0, 2, 1, 3, 4 } },
        { "back block to the front", 4, Lane::front, 1, { 0, 4, 1, 2, 3 } },
        { "unknown id", 17, Lane::front, 0, { 0, 1, 2, 3, 4 } },
    };

    // Each case starts from a fresh engine holding five eq blocks, ids 0 to 4, laid out as the
    // comment above the cases says.
    for (const auto& c : cases)
    {
        kgm::AmpEngine engine;
        engine.addBlock (BlockType::eq, Lane::front, -1);
        engine.addBlock (BlockType::eq, Lane::front, -1);
        engine.addBlock (BlockType::eq, Lane::front, -1);
        engine.addBlock (BlockType::eq, Lane::branchB, -1);
        engine.addBlock (BlockType::eq, Lane::back, -1);

        engine.moveBlock (c.id, c.lane, c.index);
        const auto blocks = engine.getBlocks();
        EXPECT_EQ (idsOf (blocks), c.expected) << c.label;

        // The lane is checked only for a moved block found in the chain; the unknown id 17 is
        // skipped.
        if (auto it = std::find_if (blocks.begin(), blocks.end(), [&] (const kgm::Block& b)
                                    { return b.id == c.id; });
            it != blocks.end() && c.id != 17)
        {
            EXPECT_EQ (it->lane, c.lane) << c.label;
        }
    }
}

// duplicateBlock takes the lowest free id, 3, puts the copy directly after its source, and copies
// level, on state, fx values and the missing-file record; file stays empty because the source had
// no file loaded.
TEST (AmpEngineChain, DuplicateCopiesSettingsRightAfterTheSource)
{
    kgm::AmpEngine engine;
    engine.addBlock (BlockType::amp, Lane::front, -1);   // 0
    engine.addBlock (BlockType::delay, Lane::front, -1); // 1
    engine.addBlock (BlockType::cab, Lane::front, -1);   // 2

    engine.setLevel (1, -7.5f);
    engine.setFxValue (1, kgm::Delay::feedback, 0.6f);
    engine.setOn (1, false);
    // Test access writes the stored block directly to give it a missing-file record.
    kgm::AmpEngineTestAccess::blocks (engine)[1].missingFile = "/gone/echo.wav";
    kgm::AmpEngineTestAccess::blocks (engine)[1].missingTitle = "Echo";

    const auto copy = engine.duplicateBlock (1);
    ASSERT_EQ (copy, 3);
    ASSERT_EQ (idsOf (engine.getBlocks()), (std::vector<int> { 0, 1, 3, 2 }));

    const auto d = engine.getBlocks()[2];
    EXPECT_EQ (d.type, BlockType::delay);
    EXPECT_EQ (d.lane, Lane::front);
    EXPECT_FLOAT_EQ (d.level, -7.5f);
    EXPECT_FALSE (d.on);
    EXPECT_FLOAT_EQ (d.fx[kgm::Delay::feedback], 0.6f);
    EXPECT_EQ (d.missingFile, "/gone/echo.wav");
    EXPECT_EQ (d.missingTitle, "Echo");
    EXPECT_EQ (d.file, "");

    // An unknown source id duplicates nothing and returns -1.
    EXPECT_EQ (engine.duplicateBlock (42), -1);
}

// When the source has a loaded file, the copy does not share it but starts its own background load
// of the same path: isLoading is true and pendingFile names the path until the load ends, after
// which file and irInfo report it.
TEST (AmpEngineChain, DuplicateLoadsTheSourcesFileAgain)
{
    kgm::AmpEngine engine;
    const auto ir = enginetest::writeImpulseResponse ("dup.wav");
    engine.addBlock (BlockType::cab, Lane::front, -1);
    engine.addBlock (BlockType::eq, Lane::front, -1);
    engine.loadFile (0, ir);
    ASSERT_TRUE (enginetest::waitForLoad (engine, 0));
    ASSERT_TRUE (engine.hasFile (0));

    // The copy reads the file again in the background, as any load does.
    const auto copy = engine.duplicateBlock (0);
    // Ids 0 and 1 are taken, so the copy gets 2 and stands after the cab 0, before the eq 1.
    ASSERT_EQ (copy, 2);
    EXPECT_EQ (idsOf (engine.getBlocks()), (std::vector<int> { 0, 2, 1 }));
    EXPECT_TRUE (engine.isLoading (copy));
    EXPECT_EQ (engine.pendingFile (copy), ir.getFullPathName());
    ASSERT_TRUE (enginetest::waitForLoad (engine, copy));
    EXPECT_TRUE (engine.hasFile (copy));
    EXPECT_EQ (engine.getBlocks()[1].file, ir.getFullPathName());
    EXPECT_EQ (engine.irInfo (copy).path, ir.getFullPathName());

    // An amp copy loads its model in the background.
    engine.addBlock (BlockType::amp, Lane::back, -1); // 3
    bool loaded = false;
    // The callback receives the LoadResult; loaded is set only when the outcome is loaded, so the
    // next assert fails on any other outcome.
    engine.loadFile (3, enginetest::namFile ("lstm.nam"), [&] (const kgm::LoadResult& r)
                     { loaded = r.outcome == kgm::LoadResult::Outcome::loaded; });
    ASSERT_TRUE (enginetest::waitForLoad (engine, 3));
    ASSERT_TRUE (loaded);

    const auto ampCopy = engine.duplicateBlock (3);
    EXPECT_TRUE (engine.isLoading (ampCopy));
    EXPECT_EQ (engine.pendingFile (ampCopy), enginetest::namFile ("lstm.nam").getFullPathName());
    ASSERT_TRUE (enginetest::waitForLoad (engine, ampCopy));
    EXPECT_TRUE (engine.hasFile (ampCopy));
    // The copy's model info carries the name read from the same model file as its source.
    EXPECT_EQ (engine.namInfo (ampCopy).name, "Test LSTM");
}

// setChain keeps only the first block seen for each id, drops bad ids (-1 and 30 here), then
// orders by lane, keeping the given order within a lane. Traced: front keeps 3 (the cab at -3 dB,
// not the eq at -9 dB) then 0; branch A holds 1; back holds 7; the lowest id left free is 2.
TEST (AmpEngineChain, SetChainDropsBadAndRepeatedIdsAndOrdersByLane)
{
    kgm::AmpEngine engine;
    auto first3 = makeBlock (3, BlockType::cab, Lane::front);
    first3.level = -3.0f;
    auto second3 = makeBlock (3, BlockType::eq, Lane::front);
    second3.level = -9.0f;

    engine.setChain ({ makeBlock (7, BlockType::delay, Lane::back),
                       first3,
                       makeBlock (30, BlockType::amp, Lane::front),
                       makeBlock (-1, BlockType::amp, Lane::front),
                       second3,
                       makeBlock (1, BlockType::eq, Lane::branchA),
                       makeBlock (0, BlockType::amp, Lane::front) });

    EXPECT_EQ (idsOf (engine.getBlocks()), (std::vector<int> { 3, 0, 1, 7 }));
    EXPECT_EQ (engine.getBlocks()[0].type, BlockType::cab);
    EXPECT_FLOAT_EQ (engine.getBlocks()[0].level, -3.0f);
    EXPECT_EQ (engine.freeId(), 2);
}

// Only the kept block's file is loaded: the repeated id 3 with the other file is dropped before
// any load, so irInfo(3) names the kept path, read here right after setChain returns.
TEST (AmpEngineChain, SetChainLoadsOnlyTheKeptBlocksFiles)
{
    kgm::AmpEngine engine;
    const auto kept = enginetest::writeImpulseResponse ("kept.wav");
    const auto dropped = enginetest::writeImpulseResponse ("dropped.wav", 48000.0, 512);

    auto first = makeBlock (3, BlockType::cab, Lane::front);
    first.file = kept.getFullPathName();
    first.missingTitle = "From the catalogue";
    auto repeated = makeBlock (3, BlockType::cab, Lane::front);
    repeated.file = dropped.getFullPathName();

    engine.setChain ({ first, repeated });

    ASSERT_EQ (engine.getBlocks().size(), 1u);
    EXPECT_EQ (engine.getBlocks()[0].file, kept.getFullPathName());
    EXPECT_EQ (engine.irInfo (3).path, kept.getFullPathName());
}

// setChain drops every slot's loaded file, even where an id stays in use: block 0 turns from a cab
// into an amp, so the old impulse response must not stay with it.
TEST (AmpEngineChain, SetChainStartsWithoutFilesAndLoadsThemAgain)
{
    kgm::AmpEngine engine;
    engine.prepare (48000.0, 256);
    const auto ir = enginetest::writeImpulseResponse ("chain.wav");
    engine.addBlock (BlockType::cab, Lane::front, -1);
    engine.loadFile (0, ir);
    ASSERT_TRUE (enginetest::waitForLoad (engine, 0));
    ASSERT_TRUE (engine.hasFile (0));

    // The new block 0 names a model file, so it starts loading; block 1 names only a missing file
    // and gets no load.
    auto amp = makeBlock (0, BlockType::amp, Lane::front);
    amp.file = enginetest::namFile ("wavenet.nam").getFullPathName();
    auto missing = makeBlock (1, BlockType::cab, Lane::front);
    missing.missingFile = "/somewhere/else.wav";

    engine.setChain ({ amp, missing });

    // The impulse response of the old block 0 is gone; the model is still loading.
    EXPECT_FALSE (engine.hasFile (0));
    EXPECT_FALSE (engine.hasFile (1));
    EXPECT_TRUE (engine.isLoading (0));
    EXPECT_EQ (engine.getBlocks()[0].file, "");
    // file stays empty until the load finishes, while the missing-file record is carried over as
    // given.
    EXPECT_EQ (engine.getBlocks()[1].missingFile, "/somewhere/else.wav");

    ASSERT_TRUE (enginetest::waitForLoad (engine, 0));
    EXPECT_TRUE (engine.hasFile (0));
    EXPECT_EQ (engine.getBlocks()[0].file, amp.file);
}

// Value setters write the stored block without firing onChange, while setOn and setEqOptions fire
// it on every call, even for the unknown id 99. Quality is clamped, so 1.7 is stored as 1.0, and
// fx values sent to an amp are not stored, leaving all ten at zero.
TEST (AmpEngineChain, SettersWriteTheBlockAndOnlySomeAnnounce)
{
    kgm::AmpEngine engine;
    int changes = 0;
    engine.onChange = [&changes]
    { ++changes; };
    engine.addBlock (BlockType::amp, Lane::front, -1);
    engine.addBlock (BlockType::reverb, Lane::front, -1);
    // Each addBlock fired onChange, so the count is reset before the setters are checked.
    changes = 0;

    engine.setLevel (0, -6.0f);
    engine.setInputGain (0, 3.0f);
    engine.setQuality (0, 1.7f);
    engine.setEqSimple (0, false);
    engine.setBand (0, 2, kgm::EqBand { true, kgm::EqBandType::notch, 440.0f, 0.0f, 4.0f, 1 });
    engine.setBand (0, 8, kgm::EqBand { true });
    engine.setFxValue (1, kgm::Reverb::mix, 0.9f);
    engine.setFxValue (1, 10, 0.9f);
    engine.setFxValue (0, 0, 0.9f); // not an effect
    EXPECT_EQ (changes, 0);

    const auto amp = engine.getBlocks()[0];
    EXPECT_FLOAT_EQ (amp.level, -6.0f);
    EXPECT_FLOAT_EQ (amp.input, 3.0f);
    EXPECT_FLOAT_EQ (amp.quality, 1.0f);
    EXPECT_FALSE (amp.eqSimple);
    EXPECT_EQ (amp.eq.bands[2].type, kgm::EqBandType::notch);
    EXPECT_FLOAT_EQ (amp.eq.bands[2].freq, 440.0f);
    EXPECT_EQ (amp.fx, (std::array<float, 10> {}));
    EXPECT_FLOAT_EQ (engine.getBlocks()[1].fx[kgm::Reverb::mix], 0.9f);

    engine.setOn (0, false);
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (engine.getBlocks()[0].on);
    engine.setOn (99, true);
    EXPECT_EQ (changes, 2);
    engine.setEqOptions (99, true, true, 0.0f);
    EXPECT_EQ (changes, 3);
    engine.setEqOptions (0, false, false, -2.0f);
    EXPECT_EQ (changes, 4);
    EXPECT_FALSE (engine.getBlocks()[0].eqOn);
    EXPECT_FALSE (engine.getBlocks()[0].eqPost);
    EXPECT_FLOAT_EQ (engine.getBlocks()[0].eqLevel, -2.0f);
}

// resetControls puts fx values, equaliser bands and values and eqLevel back to the type's
// defaults, but leaves the eqOn, eqPost and eqSimple flags as they were set.
TEST (AmpEngineChain, ResetControlsRestoresDefaultsButKeepsFlags)
{
    kgm::AmpEngine engine;
    engine.addBlock (BlockType::delay, Lane::front, -1);
    engine.addBlock (BlockType::eq, Lane::front, -1);
    engine.addBlock (BlockType::cab, Lane::front, -1);

    engine.setFxValue (0, kgm::Delay::time, 900.0f);
    engine.setBand (1, 0, kgm::EqBand { true, kgm::EqBandType::lowCut, 150.0f });
    engine.setEqOptions (2, false, false, 4.0f);
    engine.setEqSimple (2, false);
    engine.setEq (2, kgm::EqSettings::simple (3.0f, -2.0f, 1.0f));

    for (int id = 0; id < 3; ++id)
        engine.resetControls (id);

    EXPECT_EQ (engine.getBlocks()[0].fx, kgm::defaultFxValues (false));
    EXPECT_FALSE (engine.getBlocks()[1].eq.bands[0].on);
    // Band 0 of an eq block goes back to off at 80 Hz, undoing the 150 Hz low cut set above.
    EXPECT_FLOAT_EQ (engine.getBlocks()[1].eq.bands[0].freq, 80.0f);

    const auto cab = engine.getBlocks()[2];
    EXPECT_FLOAT_EQ (cab.eqLevel, 0.0f);
    // The cab's simple values are read with simpleValues even though eqSimple stays false.
    EXPECT_FLOAT_EQ (cab.eq.simpleValues().bass, 0.0f);
    EXPECT_FLOAT_EQ (cab.eq.simpleValues().mid, 0.0f);
    EXPECT_FALSE (cab.eqOn);
    EXPECT_FALSE (cab.eqPost);
    EXPECT_FALSE (cab.eqSimple);
}

// Each structural edit fires onChange once: two adds, one move, one remove and setChain, even one
// that empties the chain, make five.
TEST (AmpEngineChain, StructuralEditsAnnounceThemselves)
{
    kgm::AmpEngine engine;
    int changes = 0;
    engine.onChange = [&changes]
    { ++changes; };

    engine.addBlock (BlockType::eq, Lane::front, -1);
    engine.addBlock (BlockType::eq, Lane::front, -1);
    engine.moveBlock (0, Lane::back, -1);
    engine.removeBlock (1);
    engine.setChain ({});
    EXPECT_EQ (changes, 5);
}

TEST (AmpEngineChain, OnlyAWholeChainChangesTheWholeChainNumber)
{
    // The window starts a chain put in place at its left end, and keeps its place after edits
    // to single blocks, however many.
    kgm::AmpEngine engine;
    engine.prepare (48000.0, 256);
    // wholeChain is an identifying number of the chain as a whole, read from the engine's chain
    // copy.
    const auto start = engine.copyChain().wholeChain;

    // Filling every slot with cabs, moving, removing and failed file loads are edits to single
    // blocks, so none of them may change the number.
    for (int i = 0; i < kgm::AmpEngine::maxBlocks; ++i)
        engine.addBlock (BlockType::cab, Lane::front, -1);

    engine.moveBlock (3, Lane::back, -1);
    engine.removeBlock (5);

    for (int id = 0; id < kgm::AmpEngine::maxBlocks; ++id)
        engine.loadFile (id, juce::File ("/nonexistent/response.wav"));

    EXPECT_EQ (engine.copyChain().wholeChain, start);

    // A new chain, even one whose slots all keep their live blocks' files.
    engine.setChain ({ makeBlock (0, BlockType::eq, Lane::front) });
    const auto afterOne = engine.copyChain().wholeChain;
    EXPECT_NE (afterOne, start);

    // Putting a decoded chain in place changes the number too, even though the returned origins
    // map every slot to its own live block.
    auto same = kgm::AmpEngine::decodeChain (engine.getBlocks(), engine.getModelRate());
    (void) engine.setDecodedChain (same, [] (const kgm::AmpEngine::ChainCopy&, std::vector<kgm::Block>&)
                                   {
                                       // LiveOrigins is indexed by slot id; each entry names the
                                       // live block whose effect the new block carries on, and the
                                       // later test fills it with -1 for none.
                                       kgm::AmpEngine::LiveOrigins origin;
                                       for (int id = 0; id < kgm::AmpEngine::maxBlocks; ++id)
                                           origin[(size_t) id] = id;
                                       return origin; });
    EXPECT_NE (engine.copyChain().wholeChain, afterOne);
}
} // namespace

// decodeChain builds each block's effect ahead of the swap, in effects indexed by slot id;
// setDecodedChain installs those same objects, and the live delay it replaces is kept alive by the
// caller's chain copy, not freed inside the swap.
TEST (AmpEngineChain, PuttingADecodedChainInPlaceSwapsEffectsMadeBeforeAndHandsBackTheOldOnes)
{
    kgm::AmpEngine engine;
    engine.prepare (48000.0, 256);
    const auto oldDelay = engine.addBlock (BlockType::delay, Lane::front, -1);
    // A weak_ptr keeps no ownership, so expired() shows when the last owner lets the old delay go.
    const std::weak_ptr<kgm::FxResource> replaced = kgm::AmpEngineTestAccess::effect (engine, oldDelay);
    ASSERT_FALSE (replaced.expired());

    auto delay = makeBlock (0, BlockType::delay, Lane::front);
    delay.fx = kgm::defaultFxValues (false);
    auto reverb = makeBlock (1, BlockType::reverb, Lane::back);
    reverb.fx = kgm::defaultFxValues (true);

    // The lines are made with the read, not in the short step that puts the chain in place.
    auto chain = kgm::AmpEngine::decodeChain ({ delay, reverb }, engine.getModelRate());
    ASSERT_NE (chain.effects[0], nullptr);
    ASSERT_NE (chain.effects[1], nullptr);
    EXPECT_EQ (chain.effects[0]->type, BlockType::delay);
    EXPECT_EQ (chain.effects[1]->type, BlockType::reverb);
    // The delay line, longer than six seconds at 48 kHz, is already allocated by decodeChain.
    EXPECT_GT (chain.effects[0]->delay.getLineLength(), 6 * 48000);
    const auto* madeDelay = chain.effects[0].get();
    const auto* madeReverb = chain.effects[1].get();

    (void) engine.setDecodedChain (chain);

    EXPECT_EQ (kgm::AmpEngineTestAccess::effect (engine, 0).get(), madeDelay);
    EXPECT_EQ (kgm::AmpEngineTestAccess::effect (engine, 1).get(), madeReverb);

    // What the new chain replaced is freed where the caller lets the chain go, not inside.
    EXPECT_FALSE (replaced.expired());
    chain = {};
    // Releasing the caller's copy releases the replaced delay, so its weak_ptr expires only now.
    EXPECT_TRUE (replaced.expired());
}

TEST (AmpEngineChain, ADecodedChainFitsAProcessingRateChosenAfterItWasRead)
{
    // One case: the host rate when the chain is decoded, the host rate when it is put in place,
    // and whether the effect must be rebuilt because the processing rate moved between the two.
    struct Case
    {
        double rateAtTheRead, rateAtTheSwap;
        bool madeAgain;
    };

    // Within 0.5 Hz of 48 kHz the chain runs at the host's rate: 0.8 Hz apart, an effect made
    // for the other rate would stay silent. Any other host rate keeps the chain at 48 kHz.
    const Case cases[] = {
        { 47999.6, 48000.4, true },
        { 44100.0, 96000.0, false },
    };

    for (const auto& c : cases)
    {
        // Names the rate pair in any failure message, since both cases share the loop body.
        SCOPED_TRACE (juce::String (c.rateAtTheRead) + " -> " + juce::String (c.rateAtTheSwap));

        kgm::AmpEngine engine;
        engine.prepare (c.rateAtTheRead, 256);

        auto delay = makeBlock (0, BlockType::delay, Lane::front);
        delay.fx = kgm::defaultFxValues (false);
        delay.fx[(size_t) kgm::Delay::time] = 100.0f;
        delay.fx[(size_t) kgm::Delay::mode] = (float) kgm::Delay::stereo;
        delay.fx[(size_t) kgm::Delay::feedback] = 0.0f;
        delay.fx[(size_t) kgm::Delay::wow] = 0.0f;
        delay.fx[(size_t) kgm::Delay::mix] = 1.0f;

        auto chain = kgm::AmpEngine::decodeChain ({ delay }, engine.getModelRate());
        const auto* madeAtTheRead = chain.effects[0].get();

        // Preparing again between read and swap changes the processing rate the decoded effects
        // were made for in the first case only.
        engine.prepare (c.rateAtTheSwap, 256);
        (void) engine.setDecodedChain (chain);

        const auto effect = kgm::AmpEngineTestAccess::effect (engine, 0);
        ASSERT_NE (effect, nullptr);
        // Whether rebuilt or not, the effect in place runs at the engine's current processing
        // rate.
        EXPECT_EQ (effect->rate, engine.getModelRate());
        EXPECT_EQ (effect.get() != madeAtTheRead, c.madeAgain);

        // A 2 ms burst comes back 100 ms later.
        const auto hostRate = c.rateAtTheSwap;
        const auto burst = enginetest::sine (1000.0, hostRate, (int) (hostRate * 0.002));
        std::vector<float> input ((size_t) (hostRate * 0.3), 0.0f);
        std::copy (burst.begin(), burst.end(), input.begin());
        const auto out = enginetest::render (engine, input, 256);
        // The echo is sought 100 ms after the burst begins, shifted by the engine's reported
        // latency, across one burst length.
        const auto echoAt = (size_t) (hostRate * 0.1) + (size_t) engine.latency.load();
        float echo = 0.0f;

        for (auto i = echoAt; i < echoAt + burst.size(); ++i)
            echo = std::max (echo, std::abs (out.left[i]));

        // A peak above 0.1 shows the delay produced its echo at the processing rate now in use.
        EXPECT_GT (echo, 0.1f) << "the delay stayed silent";
    }
}

// setDecodedChain's callback sees the live chain and the next block list, may append blocks to
// that list, and returns which live block each slot carries on; the returned chain copy shows the
// blocks now in place.
TEST (AmpEngineChain, ALiveEffectTheNewChainCarriesOnKeepsRunningAndWhatWasMadeInItsPlaceIsHandedBack)
{
    kgm::AmpEngine engine;
    engine.prepare (48000.0, 256);
    ASSERT_EQ (engine.addBlock (BlockType::delay, Lane::front, -1), 0);
    ASSERT_EQ (engine.addBlock (BlockType::reverb, Lane::back, -1), 1);
    const auto liveDelay = kgm::AmpEngineTestAccess::effect (engine, 0);
    const auto liveReverb = kgm::AmpEngineTestAccess::effect (engine, 1);

    // The new chain: a delay in slot 0 and a delay in slot 1, where the live reverb stands.
    auto delay = makeBlock (0, BlockType::delay, Lane::front);
    delay.fx = kgm::defaultFxValues (false);
    auto otherDelay = makeBlock (1, BlockType::delay, Lane::front);
    otherDelay.fx = kgm::defaultFxValues (false);
    auto chain = kgm::AmpEngine::decodeChain ({ delay, otherDelay }, engine.getModelRate());
    // A weak_ptr to the effect decoded for slot 0, to watch when it is freed.
    const std::weak_ptr<kgm::FxResource> madeForSlot0 = chain.effects[0];
    const auto* madeForSlot1 = chain.effects[1].get();

    // Slot 0 keeps its live delay; the live reverb goes along into slot 2, which the read left
    // free; an ill-formed answer names a live block twice and one of another type.
    const auto after = engine.setDecodedChain (chain, [] (const kgm::AmpEngine::ChainCopy& live, std::vector<kgm::Block>& next)
                                               {
                                                   const auto reverb = std::find_if (live.blocks.begin(), live.blocks.end(), [] (const kgm::Block& b)
                                                                                     { return b.id == 1; });
                                                   EXPECT_NE (reverb, live.blocks.end());
                                                   auto moved = *reverb;
                                                   moved.id = 2;
                                                   next.push_back (moved);
                                                   moved.id = 3;
                                                   next.push_back (moved);
                                                   next.push_back (makeBlock (4, BlockType::delay, Lane::back));

                                                   kgm::AmpEngine::LiveOrigins origin;
                                                   origin.fill (-1);
                                                   origin[0] = 0;
                                                   origin[2] = 1;
                                                   origin[3] = 1;
                                                   origin[4] = 1;
                                                   return origin; });

    // Slots 2 to 4 appended by the callback are kept with the decoded ones, in id order.
    ASSERT_EQ (idsOf (after.blocks), (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ (kgm::AmpEngineTestAccess::effect (engine, 0), liveDelay);
    // Slot 1 no longer carries on the live reverb, so it takes the delay decoded for it.
    EXPECT_EQ (kgm::AmpEngineTestAccess::effect (engine, 1).get(), madeForSlot1);
    EXPECT_EQ (kgm::AmpEngineTestAccess::effect (engine, 2), liveReverb);

    // A live effect runs in one slot only; a block carrying on none still gets its own.
    for (const auto id : { 3, 4 })
    {
        const auto effect = kgm::AmpEngineTestAccess::effect (engine, id);
        ASSERT_NE (effect, nullptr) << id;
        EXPECT_NE (effect, liveReverb) << id;
        EXPECT_EQ (effect->type, engine.getBlock (id)->type) << id;
    }

    // The delay made for slot 0 was not used: it is freed where the caller lets the chain go.
    EXPECT_FALSE (madeForSlot0.expired());
    chain = {};
    EXPECT_TRUE (madeForSlot0.expired());
}
