/*
 * Checks that migrateChain moves each amp or cab block's sound-shaping equaliser bands into a new
 * eq block placed right after it, and leaves the source block with a flat, simple equaliser. New
 * ids come from firstFreeSlot, which hands out the lowest unused slot and marks it taken. When no
 * slot is free, the source keeps its bands and shows the full equaliser instead. Eq, delay and
 * reverb blocks pass through unchanged, and ids outside the slots reserve nothing.
 */
#include "processor/ChainMigration.h"

#include <gtest/gtest.h>

namespace
{
// Every block starts with a parametric equaliser and eqSimple false, so a flat simple equaliser in
// the output can only come from the migration.
kgm::Block makeBlock (int id, kgm::BlockType type, kgm::Lane lane = kgm::Lane::front)
{
    kgm::Block block;
    block.id = id;
    block.type = type;
    block.lane = lane;
    block.eq = kgm::EqSettings::parametric();
    block.eqSimple = false;
    return block;
}

// Frequency and Q are fixed, so cases differ only in on, type and gain.
kgm::EqBand band (bool on, kgm::EqBandType type, float gain = 0.0f)
{
    kgm::EqBand b;
    b.on = on;
    b.type = type;
    b.gain = gain;
    b.freq = 440.0f;
    b.q = 2.0f;
    return b;
}

// Compares band by band over a's bands, so b must hold at least as many.
bool sameBands (const kgm::EqSettings& a, const kgm::EqSettings& b)
{
    for (size_t i = 0; i < a.bands.size(); ++i)
    {
        const auto &x = a.bands[i], &y = b.bands[i];

        if (x.on != y.on || x.type != y.type || x.freq != y.freq || x.gain != y.gain || x.q != y.q || x.slope != y.slope)
            return false;
    }

    return true;
}

// The form a source block takes once its bands have moved out: the simple equaliser with all three
// gains at zero.
bool isFlatSimple (const kgm::Block& block)
{
    return block.eqSimple && sameBands (block.eq, kgm::EqSettings::simple (0.0f, 0.0f, 0.0f));
}
} // namespace

TEST (ChainMigration, FirstFreeSlotTakesTheLowestFreeId)
{
    // Slots 0 and 2 are taken. The first call takes 1 and marks it, so the second skips to 3. Once
    // every slot is set, the call returns -1.
    UsedSlots used {};
    used[0] = used[2] = true;
    EXPECT_EQ (firstFreeSlot (used), 1);
    EXPECT_EQ (firstFreeSlot (used), 3);
    EXPECT_TRUE (used[1] && used[3]);

    used.fill (true);
    EXPECT_EQ (firstFreeSlot (used), -1);
}

TEST (ChainMigration, OnlyBandsThatShapeTheSoundMakeAnEqBlock)
{
    struct Case
    {
        kgm::EqBand band;
        bool makesEqBlock;
    };

    // An off band never counts, whatever its gain. A bell at 0 gain and shelves at 0.04 or -0.05
    // do not count, while bells at ±0.06 do. Cuts, notch and band pass count at any gain.
    const Case cases[] = {
        { band (false, kgm::EqBandType::lowCut), false },
        { band (false, kgm::EqBandType::bell, 12.0f), false },
        { band (true, kgm::EqBandType::bell, 0.0f), false },
        { band (true, kgm::EqBandType::lowShelf, 0.04f), false },
        { band (true, kgm::EqBandType::highShelf, -0.05f), false },
        { band (true, kgm::EqBandType::bell, 0.06f), true },
        { band (true, kgm::EqBandType::bell, -0.06f), true },
        { band (true, kgm::EqBandType::lowCut), true },
        { band (true, kgm::EqBandType::highCut), true },
        { band (true, kgm::EqBandType::notch), true },
        { band (true, kgm::EqBandType::bandPass), true },
    };

    for (const auto& c : cases)
    {
        auto cab = makeBlock (0, kgm::BlockType::cab);
        cab.eq.bands[4] = c.band;
        cab.eqOn = false; // the block's own switch and level are not looked at
        cab.eqLevel = 6.0f;

        // migrated[0] is the source: flattened whether or not a new block follows, with its own
        // switch and level kept.
        const auto migrated = migrateChain ({ cab });
        ASSERT_EQ (migrated.size(), c.makesEqBlock ? 2u : 1u) << (int) c.band.type << " " << c.band.gain;
        EXPECT_TRUE (isFlatSimple (migrated[0]));
        EXPECT_FALSE (migrated[0].eqOn);
        EXPECT_EQ (migrated[0].eqLevel, 6.0f);
    }
}

TEST (ChainMigration, AnActiveEqualiserMovesIntoANewBlockRightAfterItsSource)
{
    auto amp = makeBlock (0, kgm::BlockType::amp, kgm::Lane::branchB);
    amp.on = false;
    amp.eqPost = false;
    amp.eqLevel = -3.0f;
    amp.file = "/caps/Lead.nam";
    amp.eq.bands[0] = band (true, kgm::EqBandType::lowCut);
    const auto bands = amp.eq;

    // The amp holds slot 0 and the cab slot 1, so the new eq block takes 2. It is inserted between
    // them, in the amp's lane, and is off like the amp.
    const auto migrated = migrateChain ({ amp, makeBlock (1, kgm::BlockType::cab, kgm::Lane::back) });
    ASSERT_EQ (migrated.size(), 3u);

    const auto& source = migrated[0];
    EXPECT_EQ (source.id, 0);
    EXPECT_TRUE (isFlatSimple (source));
    EXPECT_FALSE (source.eqPost);
    EXPECT_EQ (source.eqLevel, -3.0f);
    EXPECT_EQ (source.file, "/caps/Lead.nam");

    const auto& eq = migrated[1];
    // The new block's level and quality come from a default block, not from its source.
    const kgm::Block defaults;
    EXPECT_EQ (eq.id, 2);
    EXPECT_EQ (eq.type, kgm::BlockType::eq);
    EXPECT_EQ (eq.lane, kgm::Lane::branchB);
    EXPECT_FALSE (eq.on);
    EXPECT_TRUE (sameBands (eq.eq, bands));
    EXPECT_TRUE (eq.eqOn && eq.eqPost && eq.eqSimple);
    EXPECT_EQ (eq.eqLevel, 0.0f);
    EXPECT_EQ (eq.level, defaults.level);
    EXPECT_EQ (eq.quality, defaults.quality);
    EXPECT_TRUE (eq.file.isEmpty() && eq.missingFile.isEmpty());

    EXPECT_EQ (migrated[2].id, 1);
    EXPECT_TRUE (isFlatSimple (migrated[2]));
}

TEST (ChainMigration, NewIdsAreTakenInChainOrder)
{
    auto a = makeBlock (1, kgm::BlockType::amp);
    auto b = makeBlock (0, kgm::BlockType::amp);
    a.eq.bands[3] = band (true, kgm::EqBandType::bell, 2.0f);
    b.eq.bands[7] = band (true, kgm::EqBandType::highCut);

    // Both existing ids (1 and 0) are reserved first. The new blocks then take 2 and 3 in chain
    // order, each right after its source, giving ids 1, 2, 0, 3.
    const auto migrated = migrateChain ({ a, b });
    ASSERT_EQ (migrated.size(), 4u);
    EXPECT_EQ (migrated[0].id, 1);
    EXPECT_EQ (migrated[1].id, 2);
    EXPECT_EQ (migrated[2].id, 0);
    EXPECT_EQ (migrated[3].id, 3);
}

TEST (ChainMigration, AFullChainKeepsTheBandsAndShowsTheFullEqualiser)
{
    std::vector<kgm::Block> chain;

    // Twenty-four blocks fill every slot, leaving none for the amp's bands at index 5.
    for (int id = 0; id < 24; ++id)
        chain.push_back (makeBlock (id, kgm::BlockType::eq));

    chain[5] = makeBlock (5, kgm::BlockType::amp);
    chain[5].eqSimple = true;
    chain[5].eq.bands[2] = band (true, kgm::EqBandType::notch);

    const auto migrated = migrateChain (chain);
    ASSERT_EQ (migrated.size(), 24u);
    // Without a free slot the amp keeps its notch band, and eqSimple turns false so the full
    // equaliser shows it.
    EXPECT_FALSE (migrated[5].eqSimple);
    EXPECT_TRUE (sameBands (migrated[5].eq, chain[5].eq));
}

TEST (ChainMigration, EqDelayAndReverbBlocksPassUnchanged)
{
    auto eq = makeBlock (0, kgm::BlockType::eq);
    eq.eq.bands[1] = band (true, kgm::EqBandType::bell, 5.0f);
    auto delay = makeBlock (1, kgm::BlockType::delay);
    delay.fx[0] = 350.0f;
    delay.eq.bands[0] = band (true, kgm::EqBandType::lowCut);
    auto reverb = makeBlock (2, kgm::BlockType::reverb);

    const std::vector<kgm::Block> chain { eq, delay, reverb };
    // These types are never split: ids, bands and fx values stay as they were, and eqSimple stays
    // false.
    const auto migrated = migrateChain (chain);
    ASSERT_EQ (migrated.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
    {
        const auto& original = chain[i];
        EXPECT_EQ (migrated[i].id, original.id);
        EXPECT_EQ (migrated[i].type, original.type);
        EXPECT_FALSE (migrated[i].eqSimple);
        EXPECT_TRUE (sameBands (migrated[i].eq, original.eq));
        EXPECT_EQ (migrated[i].fx, original.fx);
    }
}

TEST (ChainMigration, IdsOutsideTheSlotsMarkNothing)
{
    // Ids -1 and 30 fall outside the slots and mark none. Slot 0 therefore stays free for the
    // amp's new eq block, and the stray cab keeps 30.
    auto amp = makeBlock (-1, kgm::BlockType::amp);
    amp.eq.bands[0] = band (true, kgm::EqBandType::lowCut);
    auto stray = makeBlock (30, kgm::BlockType::cab);

    const auto migrated = migrateChain ({ amp, stray });
    ASSERT_EQ (migrated.size(), 3u);
    EXPECT_EQ (migrated[1].id, 0);
    EXPECT_EQ (migrated[2].id, 30);
}
