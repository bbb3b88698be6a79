/*
 * Pins the plain records behind the signal chain: default values of a block, its equaliser bands,
 * the global settings and the atomic slot state, and that a block copies as a value. It also
 * checks the two equaliser layouts, reading the simple layout's three gains back, safe band lookup
 * by index, which blocks count as having an active equaliser, and that every value of the type and
 * lane enums, including out-of-range ones, maps to a name. Expected names are built through the
 * same `i18n::tr` call as the code, so the tests hold for any translation.
 */
#include "engine/Block.h"
#include "engine/Settings.h"
#include "engine/SlotState.h"

#include "services/Translation.h"

#include <gtest/gtest.h>

namespace
{
// Sets only on, type and gain; frequency, Q and slope keep the band's defaults, which the first
// test pins.
kgm::EqBand band (bool on, kgm::EqBandType type, float gain)
{
    kgm::EqBand b;
    b.on = on;
    b.type = type;
    b.gain = gain;
    return b;
}

TEST (ChainRecords, DefaultBlockHasTheDocumentedValues)
{
    const kgm::Block block;

    EXPECT_EQ (block.id, -1);
    EXPECT_EQ (block.type, kgm::BlockType::amp);
    EXPECT_EQ (block.lane, kgm::Lane::front);
    EXPECT_TRUE (block.on);
    EXPECT_EQ (block.level, 0.0f);
    EXPECT_EQ (block.quality, 1.0f);
    EXPECT_EQ (block.input, 0.0f);
    EXPECT_TRUE (block.eqOn);
    EXPECT_TRUE (block.eqPost);
    EXPECT_EQ (block.eqLevel, 0.0f);
    EXPECT_TRUE (block.eqSimple);
    EXPECT_TRUE (block.file.isEmpty());
    EXPECT_TRUE (block.missingFile.isEmpty());
    EXPECT_TRUE (block.missingTitle.isEmpty());

    for (const auto& b : block.eq.bands)
    {
        EXPECT_FALSE (b.on);
        EXPECT_EQ (b.type, kgm::EqBandType::bell);
        EXPECT_EQ (b.freq, 1000.0f);
        EXPECT_EQ (b.gain, 0.0f);
        EXPECT_FLOAT_EQ (b.q, 0.707f);
        EXPECT_EQ (b.slope, 1);
    }

    // Every effect parameter must start at zero.
    for (auto v : block.fx)
        EXPECT_EQ (v, 0.0f);
}

TEST (ChainRecords, CopyingABlockCopiesEverything)
{
    kgm::Block a;
    a.id = 4;
    // A non-ASCII path checks that the string content, not just its length, survives the copy.
    a.file = juce::String::fromUTF8 ("/tmp/Größe.wav");
    a.missingTitle = "Title";
    a.eq.bands[5].gain = 3.0f;
    a.fx[9] = 0.5f;

    auto b = a;
    // Changing the source after the copy proves that the copy does not share the file string with
    // it.
    a.file = "changed";

    EXPECT_EQ (b.id, 4);
    EXPECT_EQ (b.file, juce::String::fromUTF8 ("/tmp/Größe.wav"));
    EXPECT_EQ (b.missingTitle, "Title");
    EXPECT_EQ (b.eq.bands[5].gain, 3.0f);
    EXPECT_EQ (b.fx[9], 0.5f);
}

TEST (ChainRecords, ParametricLayout)
{
    const auto eq = kgm::EqSettings::parametric();
    // Centre frequencies for bands 0..7: cuts at both ends and six bells between them.
    const float freqs[] = { 80, 200, 500, 1000, 2000, 3500, 6000, 9000 };

    for (int i = 0; i < 8; ++i)
    {
        const auto& b = eq.bands[(size_t) i];
        EXPECT_FALSE (b.on) << i;
        EXPECT_EQ (b.freq, freqs[i]) << i;
        EXPECT_EQ (b.gain, 0.0f) << i;
        EXPECT_EQ (b.slope, 1) << i;
        // The two cut bands use Q 0.707; the six bells use 0.9.
        EXPECT_FLOAT_EQ (b.q, i == 0 || i == 7 ? 0.707f : 0.9f) << i;
        const auto expected = i == 0 ? kgm::EqBandType::lowCut : (i == 7 ? kgm::EqBandType::highCut : kgm::EqBandType::bell);
        EXPECT_EQ (b.type, expected) << i;
    }
}

TEST (ChainRecords, SimpleLayoutReplacesTheFirstFourBands)
{
    // Bass, mid and treble gains map to bands 0, 1 and 3; band 2 is present but off.
    const auto eq = kgm::EqSettings::simple (3.0f, -2.0f, 5.0f);
    const auto parametric = kgm::EqSettings::parametric();

    EXPECT_TRUE (eq.bands[0].on);
    EXPECT_EQ (eq.bands[0].type, kgm::EqBandType::lowShelf);
    EXPECT_EQ (eq.bands[0].freq, 120.0f);
    EXPECT_FLOAT_EQ (eq.bands[0].q, 0.707f);
    EXPECT_TRUE (eq.bands[1].on);
    EXPECT_EQ (eq.bands[1].type, kgm::EqBandType::bell);
    EXPECT_EQ (eq.bands[1].freq, 650.0f);
    EXPECT_FLOAT_EQ (eq.bands[1].q, 0.7f);
    EXPECT_FALSE (eq.bands[2].on);
    EXPECT_EQ (eq.bands[2].freq, 2000.0f);
    EXPECT_EQ (eq.bands[2].q, 1.0f);
    EXPECT_TRUE (eq.bands[3].on);
    EXPECT_EQ (eq.bands[3].type, kgm::EqBandType::highShelf);
    EXPECT_EQ (eq.bands[3].freq, 3200.0f);

    // Slopes stay at 1 for the four simple bands.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (eq.bands[(size_t) i].slope, 1);

    // Bands 4 to 7 must keep the parametric layout, and all of them stay off.
    for (int i = 4; i < 8; ++i)
    {
        EXPECT_EQ (eq.bands[(size_t) i].type, parametric.bands[(size_t) i].type);
        EXPECT_EQ (eq.bands[(size_t) i].freq, parametric.bands[(size_t) i].freq);
        EXPECT_FALSE (eq.bands[(size_t) i].on);
    }
}

TEST (ChainRecords, SimpleValuesReadBackOnlyMatchingBands)
{
    auto eq = kgm::EqSettings::simple (3.0f, -2.0f, 5.0f);
    auto values = eq.simpleValues();
    EXPECT_EQ (values.bass, 3.0f);
    EXPECT_EQ (values.mid, -2.0f);
    EXPECT_EQ (values.treble, 5.0f);

    eq.bands[0].on = false;
    // A band that is off reads back as 0 dB even though its stored gain remains 3.
    EXPECT_EQ (eq.simpleValues().bass, 0.0f);

    // Changing band 3's type makes it no longer count as treble, while the mid value is
    // unaffected.
    eq.bands[3].type = kgm::EqBandType::bell;
    EXPECT_EQ (eq.simpleValues().treble, 0.0f);
    EXPECT_EQ (eq.simpleValues().mid, -2.0f);
}

TEST (ChainRecords, GainOfNeverReadsOutsideTheBands)
{
    const auto eq = kgm::EqSettings::simple (3.0f, -2.0f, 5.0f);

    EXPECT_EQ (eq.gainOf (0, kgm::EqBandType::lowShelf), 3.0f);
    EXPECT_EQ (eq.gainOf (0, kgm::EqBandType::bell), 0.0f);

    // Large negative, just-outside and very large indices must all return 0 without reading
    // memory.
    for (int index : { -1000000, -1, 8, 9, 1 << 30 })
        EXPECT_EQ (eq.gainOf (index, kgm::EqBandType::bell), 0.0f) << index;
}

TEST (ChainRecords, DefaultEqDependsOnTheBlockType)
{
    // Only the eq block type starts with a low cut, and it starts off; the other block types start
    // with an active low shelf at 0 dB.
    EXPECT_EQ (kgm::defaultEqFor (kgm::BlockType::eq).bands[0].type, kgm::EqBandType::lowCut);
    EXPECT_FALSE (kgm::defaultEqFor (kgm::BlockType::eq).bands[0].on);

    for (auto type : { kgm::BlockType::amp, kgm::BlockType::cab, kgm::BlockType::delay, kgm::BlockType::reverb })
    {
        const auto eq = kgm::defaultEqFor (type);
        EXPECT_EQ (eq.bands[0].type, kgm::EqBandType::lowShelf);
        EXPECT_TRUE (eq.bands[0].on);
        EXPECT_EQ (eq.bands[0].gain, 0.0f);
    }
}

struct ActiveEqCase
{
    const char* name;
    kgm::BlockType type;
    bool eqOn;
    float eqLevel;
    kgm::EqBand onlyBand;
    bool expected;
};

void PrintTo (const ActiveEqCase& c, std::ostream* os)
{
    *os << c.name;
}

class ActiveEq : public ::testing::TestWithParam<ActiveEqCase>
{
};

TEST_P (ActiveEq, FollowsTheRules)
{
    const auto& c = GetParam();
    kgm::Block block;
    block.type = c.type;
    block.eqOn = c.eqOn;
    block.eqLevel = c.eqLevel;
    // Replaces the whole layout first, so band 2 is the only band whose settings vary between
    // cases.
    block.eq = kgm::EqSettings::parametric(); // every band off
    block.eq.bands[2] = c.onlyBand;

    EXPECT_EQ (block.hasActiveEq(), c.expected);
}

// For amp and cab blocks the eq level counts only when `eqOn` is set and its magnitude exceeds
// 0.05; for the eq type the bands decide, with any cut or notch counting even at zero gain; delay
// and reverb never count.
INSTANTIATE_TEST_SUITE_P (
    ChainRecords,
    ActiveEq,
    ::testing::Values (
        ActiveEqCase { "ampLevelBelowThreshold", kgm::BlockType::amp, true, 0.04f, band (false, kgm::EqBandType::bell, 0), false },
        ActiveEqCase { "ampLevelAboveThreshold", kgm::BlockType::amp, true, 0.06f, band (false, kgm::EqBandType::bell, 0), true },
        ActiveEqCase { "ampNegativeLevel", kgm::BlockType::cab, true, -0.06f, band (false, kgm::EqBandType::bell, 0), true },
        ActiveEqCase { "ampEqOffIgnoresLevel", kgm::BlockType::amp, false, 6.0f, band (true, kgm::EqBandType::bell, 6), false },
        ActiveEqCase { "cabBellWithGain", kgm::BlockType::cab, true, 0.0f, band (true, kgm::EqBandType::bell, 1), true },
        ActiveEqCase { "eqLowCutAtZeroGain", kgm::BlockType::eq, true, 0.0f, band (true, kgm::EqBandType::lowCut, 0), true },
        ActiveEqCase { "eqNotch", kgm::BlockType::eq, false, 0.0f, band (true, kgm::EqBandType::notch, 0), true },
        ActiveEqCase { "eqBellAtThreshold", kgm::BlockType::eq, true, 0.0f, band (true, kgm::EqBandType::bell, 0.05f), false },
        ActiveEqCase { "eqShelfAboveThreshold", kgm::BlockType::eq, true, 0.0f, band (true, kgm::EqBandType::highShelf, -0.06f), true },
        ActiveEqCase { "eqBandOff", kgm::BlockType::eq, true, 0.0f, band (false, kgm::EqBandType::bandPass, 0), false },
        ActiveEqCase { "eqIgnoresEqLevel", kgm::BlockType::eq, true, 6.0f, band (false, kgm::EqBandType::bell, 0), false },
        ActiveEqCase { "delayNever", kgm::BlockType::delay, true, 6.0f, band (true, kgm::EqBandType::lowCut, 0), false },
        ActiveEqCase { "reverbNever", kgm::BlockType::reverb, true, 6.0f, band (true, kgm::EqBandType::bell, 6), false }),
    [] (const auto& testInfo)
    { return std::string (testInfo.param.name); });

TEST (ChainRecords, BlockTypeNames)
{
    EXPECT_EQ (kgm::blockTypeName (kgm::BlockType::amp), i18n::tr ("Verstärker"));
    EXPECT_EQ (kgm::blockTypeName (kgm::BlockType::cab), i18n::tr ("Box"));
    EXPECT_EQ (kgm::blockTypeName (kgm::BlockType::eq), i18n::tr ("Profi-EQ"));
    EXPECT_EQ (kgm::blockTypeName (kgm::BlockType::delay), i18n::tr ("Delay"));
    EXPECT_EQ (kgm::blockTypeName (kgm::BlockType::reverb), i18n::tr ("Hall"));

    // Values a damaged state could hold never index outside the names.
    for (int value : { 7, 5, -1, -2147483647 - 1, 2147483647 })
        EXPECT_EQ (kgm::blockTypeName ((kgm::BlockType) value), i18n::tr ("Profi-EQ")) << value;
}

TEST (ChainRecords, LaneNames)
{
    EXPECT_EQ (kgm::laneName (kgm::Lane::front), i18n::tr ("Vorne"));
    EXPECT_EQ (kgm::laneName (kgm::Lane::branchA), i18n::tr ("Zweig A"));
    EXPECT_EQ (kgm::laneName (kgm::Lane::branchB), i18n::tr ("Zweig B"));
    EXPECT_EQ (kgm::laneName (kgm::Lane::back), i18n::tr ("Hinten"));

    // Out-of-range lanes, including both ends of int, must all map to the last lane's name.
    for (int value : { 9, 4, -1, -2147483647 - 1, 2147483647 })
        EXPECT_EQ (kgm::laneName ((kgm::Lane) value), i18n::tr ("Hinten")) << value;
}

TEST (ChainRecords, SettingsAndSlotStartAtTheirDefaults)
{
    const kgm::Settings s;
    EXPECT_EQ (s.gate, -100.0f);
    EXPECT_TRUE (s.normalize);
    EXPECT_FALSE (s.calibrate);
    EXPECT_EQ (s.interface, 12.0f);
    EXPECT_EQ (s.bpm, 120.0);

    const kgm::SlotState slot;
    // The slot's fields are atomics, so each default is read through `load`.
    EXPECT_EQ (slot.generation.load(), 0);
    EXPECT_TRUE (slot.on.load());
    EXPECT_EQ (slot.levelGain.load(), 1.0f);
    EXPECT_EQ (slot.inputGain.load(), 1.0f);
    EXPECT_EQ (slot.eqLevelGain.load(), 1.0f);
    EXPECT_TRUE (slot.eqActive.load());
    EXPECT_TRUE (slot.eqPost.load());
    EXPECT_FALSE (slot.eq.bands[0].on);

    for (const auto& v : slot.fx)
        EXPECT_EQ (v.load(), 0.0f);
}
} // namespace
