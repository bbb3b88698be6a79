/*
 * Tests the equaliser graph component in several areas. They cover its static text and colour
 * helpers, the computed response of every filter type against analytic formulae, and the pixel
 * mappings of the plot. They also cover mouse editing (press, drag, wheel, double click), the
 * per-band popup menu, and painted output, which is checked by scanning a snapshot's pixels. The
 * fixture adds an equaliser block to a processor's engine and points the graph at it through
 * `slot`; band state is always read back from the processor by block id. The graph's `onSelect`
 * and `onChange` callbacks are recorded, and the engine's own change callback is counted
 * separately so tests can tell the two apart.
 */
#include "editor/EqGraph.h"

#include "EqTestSupport.h"
#include "processor/KragmoorProcessor.h"
#include "services/Translation.h"

#include <gtest/gtest.h>

namespace
{
using kgm::EqBandType;

// Builds a band in one call; slope defaults to 1 and the band defaults to on, so most tests pass
// only type, frequency, gain and Q.
kgm::EqBand makeBand (EqBandType type, float freq, float gain, float q, int slope = 1, bool on = true)
{
    kgm::EqBand band;
    band.on = on;
    band.type = type;
    band.freq = freq;
    band.gain = gain;
    band.q = q;
    band.slope = slope;
    return band;
}

/** A graph of 500 x 300 px (plot area 462 x 272 from (30, 8)) showing a fresh equaliser
    block whose eight bands are all off. */
class EqGraphTest : public ::testing::Test
{
protected:
    // German is set first because the type-name and menu tests compare against German translation
    // keys. The ASSERT stops the test before a negative id could be used as the graph's slot.
    void SetUp() override
    {
        i18n::setLanguage ("de");
        blockId = processor.engine.addBlock (kgm::BlockType::eq, kgm::Lane::back, -1);
        ASSERT_GE (blockId, 0);

        // The bounds must be set before any mapping call, since `freqToX` and `gainToY` work
        // inside the plot area derived from them.
        graph.setBounds (0, 0, 500, 300);
        graph.slot = blockId;
        graph.onSelect = [this] (int band)
        { selections.add (band); };
        graph.onChange = [this]
        { ++changes; };
        processor.engine.onChange = [this]
        { ++engineChanges; };
    }

    // The engine callback captures `this`, so it is cleared to keep later engine activity from
    // reaching the fixture's counter.
    void TearDown() override
    {
        processor.engine.onChange = nullptr;
    }

    // Reads the band as the processor holds it now, not as the graph last saw it, so each check
    // sees what an edit actually stored.
    kgm::EqBand band (int index) const
    {
        return kgmtest::blockWithId (processor, blockId).eq.bands[(size_t) index];
    }

    void setBand (int index, const kgm::EqBand& settings)
    {
        processor.engine.setBand (blockId, index, settings);
    }

    // Turns a frequency and gain into the pixel where the graph draws them, so tests can aim at
    // band handles without hard-coded coordinates.
    juce::Point<float> at (double hertz, double decibels) const
    {
        return { graph.freqToX (hertz), graph.gainToY (decibels) };
    }

    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        graph.mouseDown (kgmtest::mouseEventAt (graph, p, mods));
    }

    void drag (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        graph.mouseDrag (kgmtest::mouseEventAt (graph, p, mods));
    }

    void doubleClick (juce::Point<float> p)
    {
        // The trailing 2 is the click count that makes the event a double click.
        graph.mouseDoubleClick (kgmtest::mouseEventAt (graph, p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2));
    }

    void wheel (juce::Point<float> p, float deltaY, bool reversed = false)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isReversed = reversed;
        // No modifier keys are held, so the wheel case is isolated from shift or button handling.
        graph.mouseWheelMove (kgmtest::mouseEventAt (graph, p, {}), details);
    }

    KragmoorProcessor processor;
    EqGraph graph { processor };
    int blockId = -1;
    juce::Array<int> selections;
    int changes = 0;
    int engineChanges = 0;
};

/** The vertical centre of the sum curve's pixels in one column of an image: the warm yellow
    to orange of its gradient, weighted by brightness; -1 when the column has none. */
float sumCurveYAt (const juce::Image& image, int x)
{
    // Brightness-weighted mean row of the matching pixels. For example, red 255 at y 100 and red
    // 127.5 at y 101 give weights 1 and 0.5, so the result is (100 + 50.5) / 1.5 ≈ 100.33.
    double weighted = 0.0;
    double total = 0.0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto c = image.getPixelAt (x, y);
        if (c.getRed() > 200 && c.getGreen() > 90 && c.getBlue() < 90)
        {
            const auto weight = (double) c.getRed() / 255.0;
            weighted += weight * y;
            total += weight;
        }
    }

    return total > 0.0 ? (float) (weighted / total) : -1.0f;
}
} // namespace

//==============================================================================
TEST (EqGraphTexts, FrequencyText)
{
    // Below 1 kHz the value is rounded to whole hertz (999.4 → "999 Hz"). Between 1 and 10 kHz two
    // decimals are shown, and from 10 kHz one. 9999 Hz still takes the two-decimal branch and
    // rounds to "10.00 kHz".
    const std::pair<double, const char*> cases[] = {
        { 80.0, "80 Hz" },
        { 999.4, "999 Hz" },
        { 1000.0, "1.00 kHz" },
        { 3500.0, "3.50 kHz" },
        { 9999.0, "10.00 kHz" },
        { 10000.0, "10.0 kHz" },
        { 12000.0, "12.0 kHz" },
        { 20.0, "20 Hz" },
    };

    for (const auto& [hertz, text] : cases)
        EXPECT_EQ (EqGraph::formatFrequency (hertz), juce::String (text)) << hertz;
}

TEST (EqGraphTexts, TypeNamesAndBandColours)
{
    i18n::setLanguage ("de");
    const char* names[] = { "Glocke", "Tiefen-Kuhschwanz", "Höhen-Kuhschwanz", "Low Cut", "High Cut", "Notch", "Bandpass" };
    for (int type = 0; type < 7; ++type)
        EXPECT_EQ (EqGraph::bandTypeName (type), juce::String::fromUTF8 (names[type])) << type;

    // Indices outside the seven types give an empty name rather than failing.
    EXPECT_TRUE (EqGraph::bandTypeName (-1).isEmpty());
    EXPECT_TRUE (EqGraph::bandTypeName (7).isEmpty());

    // In English the name must be the translation of the German key and differ from it. This
    // proves the names pass through `i18n::tr` rather than being fixed strings.
    i18n::setLanguage ("en");
    EXPECT_EQ (EqGraph::bandTypeName (0), i18n::tr ("Glocke"));
    EXPECT_NE (EqGraph::bandTypeName (0), juce::String ("Glocke"));

    const juce::uint32 colours[] = { 0xffff6b6b, 0xffffa94d, 0xffffd43b, 0xff69db7c, 0xff38d9a9, 0xff4dabf7, 0xff9775fa, 0xfff783ac };
    for (int band = 0; band < 8; ++band)
        EXPECT_EQ (bandColour (band).getARGB(), colours[band]) << band;

    // Band indices outside 0 to 7 clamp to the nearest end of the colour table.
    EXPECT_EQ (bandColour (-3).getARGB(), colours[0]);
    EXPECT_EQ (bandColour (12).getARGB(), colours[7]);
}

//==============================================================================
// Every filter type's curve against the analytic response of its analog prototype.
TEST (EqGraphResponse, EveryTypeMatchesTheAnalyticResponse)
{
    // Each shaped type is tried with boosts and cuts, broad and narrow Q, and low and high centre
    // frequencies.
    std::vector<kgm::EqBand> bands {
        makeBand (EqBandType::bell, 1000.0f, 9.0f, 1.4f),
        makeBand (EqBandType::bell, 150.0f, -12.0f, 0.5f),
        makeBand (EqBandType::bell, 8000.0f, 24.0f, 6.0f),
        makeBand (EqBandType::lowShelf, 120.0f, 6.0f, 0.707f),
        makeBand (EqBandType::lowShelf, 400.0f, -9.0f, 1.2f),
        makeBand (EqBandType::highShelf, 3200.0f, 4.5f, 0.707f),
        makeBand (EqBandType::highShelf, 6000.0f, -15.0f, 2.0f),
        makeBand (EqBandType::notch, 2500.0f, 0.0f, 3.0f),
        makeBand (EqBandType::notch, 60.0f, 0.0f, 0.8f),
        makeBand (EqBandType::bandPass, 700.0f, 0.0f, 0.9f),
        makeBand (EqBandType::bandPass, 12000.0f, 0.0f, 4.0f),
    };

    // Adds every slope from 0 to 5 with two Q values to both cut types, which is 24 more bands.
    for (auto type : { EqBandType::lowCut, EqBandType::highCut })
        for (int slope = 0; slope <= 5; ++slope)
            for (float q : { 0.707f, 1.8f })
                bands.push_back (makeBand (type, type == EqBandType::lowCut ? 90.0f : 7000.0f, 0.0f, q, slope));

    for (const auto& band : bands)
    {
        const auto filter = kgm::designBand (band, band.gain, EqGraph::curveSampleRate);

        for (int i = 0; i <= 40; ++i)
        {
            // Gives 41 log-spaced points: i = 0 is 20 Hz, i = 20 is 20·√1000 ≈ 632.5 Hz, and i =
            // 40 is 20 kHz.
            const auto hertz = 20.0 * std::pow (1000.0, i / 40.0);
            const auto expected = kgmtest::analyticResponseDecibels (band, hertz);
            // The analytic value is floored at -180 dB because a notch's exact response drops
            // towards minus infinity at its centre, and the graph's value is expected to stop at
            // that floor.
            EXPECT_NEAR (EqGraph::responseDecibels (filter, hertz), juce::jmax (expected, -180.0), 1.0e-6)
                << "type " << (int) band.type << " slope " << band.slope << " q " << band.q << " at " << hertz << " Hz";
        }
    }
}

TEST (EqGraphResponse, LandmarksOfTheCurves)
{
    // A few numbers any equaliser user knows, as a sanity check of the analytic side too.
    const auto at = [] (const kgm::EqBand& band, double hertz)
    { return EqGraph::responseDecibels (kgm::designBand (band, band.gain, EqGraph::curveSampleRate), hertz); };

    // At its centre a bell reaches its full gain. A shelf reaches half its gain at the corner (8
    // dB → 4 dB). A cut with Q 1/√2 is 3.01 dB down at its cutoff, whatever its slope.
    EXPECT_NEAR (at (makeBand (EqBandType::bell, 1000.0f, 6.0f, 1.0f), 1000.0), 6.0, 1.0e-9);
    EXPECT_NEAR (at (makeBand (EqBandType::lowShelf, 200.0f, 8.0f, 0.707f), 200.0), 4.0, 1.0e-9);
    EXPECT_NEAR (at (makeBand (EqBandType::lowCut, 100.0f, 0.0f, 0.70710678f, 1), 100.0), -3.0103, 1.0e-3);
    EXPECT_NEAR (at (makeBand (EqBandType::highCut, 5000.0f, 0.0f, 0.70710678f, 3), 5000.0), -3.0103, 1.0e-3);
    EXPECT_LT (at (makeBand (EqBandType::notch, 1000.0f, 0.0f, 2.0f), 1000.0), -150.0);
    EXPECT_NEAR (at (makeBand (EqBandType::bandPass, 1000.0f, 0.0f, 2.0f), 1000.0), 0.0, 1.0e-9);

    // A default-constructed filter must read as flat, 0 dB.
    kgm::BandFilter none;
    EXPECT_EQ (EqGraph::responseDecibels (none, 1000.0), 0.0);
}

//==============================================================================
TEST_F (EqGraphTest, MappingsFollowThePlotArea)
{
    // 632.455 Hz is the geometric mean of 20 Hz and 20 kHz, so on the log axis it lands halfway:
    // 30 + 462 / 2 = 261. 0 dB maps to the vertical centre 8 + 272 / 2 = 144, and ±24 dB to the
    // top and bottom edges.
    EXPECT_EQ (graph.plotArea(), juce::Rectangle<float> (30.0f, 8.0f, 462.0f, 272.0f));
    EXPECT_FLOAT_EQ (graph.freqToX (20.0), 30.0f);
    EXPECT_FLOAT_EQ (graph.freqToX (20000.0), 492.0f);
    EXPECT_NEAR (graph.freqToX (632.455532), 261.0f, 1.0e-3);
    EXPECT_FLOAT_EQ (graph.gainToY (0.0), 144.0f);
    EXPECT_FLOAT_EQ (graph.gainToY (24.0), 8.0f);
    EXPECT_FLOAT_EQ (graph.gainToY (-24.0), 280.0f);

    for (double hertz : { 20.0, 55.0, 1000.0, 7321.0, 20000.0 })
        EXPECT_NEAR (graph.xToFreq (graph.freqToX (hertz)), hertz, hertz * 1.0e-5);

    // Positions outside the plot clamp to the axis ends: left gives 20 Hz, right gives 20 kHz,
    // above gives +24 dB and below gives -24 dB.
    EXPECT_DOUBLE_EQ (graph.xToFreq (-50.0f), 20.0);
    EXPECT_NEAR (graph.xToFreq (900.0f), 20000.0, 1.0e-6);
    EXPECT_DOUBLE_EQ (graph.yToGain (-40.0f), 24.0);
    EXPECT_DOUBLE_EQ (graph.yToGain (400.0f), -24.0);
    EXPECT_NEAR (graph.yToGain (graph.gainToY (-7.5)), -7.5, 1.0e-4);

    // A graph too small for a plot maps to the axes' ends, never to NaN.
    graph.setBounds (0, 0, 20, 20);
    // With 20 × 20 px there is no room for the plot margins; the expected values show frequency
    // falling back to 20 Hz and gain to 0 dB.
    EXPECT_DOUBLE_EQ (graph.xToFreq (10.0f), 20.0);
    EXPECT_DOUBLE_EQ (graph.yToGain (10.0f), 0.0);
}

TEST_F (EqGraphTest, HandlesAreFoundByTheNearestEnabledBand)
{
    setBand (1, makeBand (EqBandType::bell, 1000.0f, 6.0f, 1.0f));
    setBand (2, makeBand (EqBandType::bell, 1000.0f, 6.0f, 2.0f));  // same spot as band 1
    setBand (3, makeBand (EqBandType::lowCut, 100.0f, 9.0f, 0.7f)); // a cut sits on the 0 dB line
    setBand (4, makeBand (EqBandType::bell, 5000.0f, -6.0f, 1.0f, 1, false));
    setBand (6, makeBand (EqBandType::bell, 10000.0f, 0.0f, 1.0f));

    // A cut's handle is drawn on the 0 dB line at its frequency, whatever its stored gain (9 dB
    // here).
    EXPECT_EQ (graph.bandPosition (3), at (100.0, 0.0));
    EXPECT_EQ (graph.bandAt (at (1000.0, 6.0)), 1);
    // The hit radius lies between these two offsets: (8, 8) is √128 ≈ 11.3 px away and is found,
    // 12 px is not. Bands 1 and 2 share a spot, and the lower index wins.
    EXPECT_EQ (graph.bandAt (at (1000.0, 6.0) + juce::Point<float> (8.0f, 8.0f)), 1);   // 11.3 px away
    EXPECT_EQ (graph.bandAt (at (1000.0, 6.0) + juce::Point<float> (0.0f, 12.0f)), -1); // 12 px away
    EXPECT_EQ (graph.bandAt (at (100.0, 0.0)), 3);
    EXPECT_EQ (graph.bandAt (at (100.0, 9.0)), -1);
    EXPECT_EQ (graph.bandAt (at (5000.0, -6.0)), -1); // band 4 is off
    EXPECT_EQ (graph.bandAt (at (10000.0, 0.0)), 6);

    // Only the first `bandCount` bands are searched, so band 6 is ignored.
    graph.bandCount = 4;
    EXPECT_EQ (graph.bandAt (at (10000.0, 0.0)), -1);

    // A slot that names no block finds no handle at all.
    graph.slot = 23;
    EXPECT_EQ (graph.bandAt (at (1000.0, 6.0)), -1);
}

TEST_F (EqGraphTest, DraggingMovesFrequencyAndGainWithinLimits)
{
    setBand (1, makeBand (EqBandType::bell, 1000.0f, 0.0f, 1.0f));
    setBand (0, makeBand (EqBandType::lowCut, 80.0f, 3.0f, 0.707f, 2));

    // Pressing a handle both selects it and starts dragging it, and `onSelect` fires exactly once.
    press (at (1000.0, 0.0));
    EXPECT_EQ (graph.selected, 1);
    EXPECT_EQ (graph.dragging, 1);
    EXPECT_EQ (selections, juce::Array<int> ({ 1 }));

    // 6.04 dB is stored as 6.0, and the drag leaves Q alone. One drag step gives one `onChange`.
    drag (at (2000.0, 6.04));
    EXPECT_NEAR (band (1).freq, 2000.0f, 0.5f);
    EXPECT_FLOAT_EQ (band (1).gain, 6.0f); // rounded to 0.1 dB
    EXPECT_FLOAT_EQ (band (1).q, 1.0f);
    EXPECT_EQ (changes, 1);

    struct Case
    {
        juce::Point<float> to;
        float freq, gain;
    };
    // Points far outside the plot clamp. (-200, -200) gives 20 Hz and +24 dB, and (900, 900) gives
    // 20 kHz and -24 dB. (0, 144) is left of the plot on the 0 dB row, giving 20 Hz and 0 dB.
    const Case cases[] = { { { -200.0f, -200.0f }, 20.0f, 24.0f }, { { 900.0f, 900.0f }, 20000.0f, -24.0f }, { { 0.0f, 144.0f }, 20.0f, 0.0f } };
    for (const auto& c : cases)
    {
        drag (c.to);
        EXPECT_NEAR (band (1).freq, c.freq, 1.0e-3f) << c.to.toString();
        EXPECT_FLOAT_EQ (band (1).gain, c.gain) << c.to.toString();
    }

    // Shift keeps the gain.
    drag (at (500.0, 12.0), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (band (1).freq, 500.0f, 0.5f);
    EXPECT_FLOAT_EQ (band (1).gain, 0.0f);

    // Releasing the button ends the drag, so later drags would need a new press.
    graph.mouseUp (kgmtest::mouseEventAt (graph, at (500.0, 12.0)));
    EXPECT_EQ (graph.dragging, -1);

    // A cut's handle moves sideways only.
    press (at (80.0, 0.0));
    EXPECT_EQ (graph.dragging, 0);
    drag (at (150.0, -10.0));
    EXPECT_NEAR (band (0).freq, 150.0f, 0.5f);
    EXPECT_FLOAT_EQ (band (0).gain, 3.0f);
    EXPECT_EQ (band (0).slope, 2);

    // Band edits never go through the engine's change callback.
    EXPECT_EQ (engineChanges, 0);
}

TEST_F (EqGraphTest, PressingEmptySpaceOrANonEditableGraphDoesNothing)
{
    setBand (1, makeBand (EqBandType::bell, 1000.0f, 0.0f, 1.0f));

    // A press on empty space neither selects nor starts a drag, so the following drag has nothing
    // to move.
    press (at (100.0, 12.0));
    EXPECT_EQ (graph.selected, -1);
    EXPECT_EQ (graph.dragging, -1);
    drag (at (300.0, 12.0));
    EXPECT_EQ (changes, 0);

    // With editing off, press, drag, double click and wheel all leave the bands untouched; the
    // double click would otherwise have switched on a free band such as band 2.
    graph.editable = false;
    press (at (1000.0, 0.0));
    EXPECT_EQ (graph.selected, -1);
    drag (at (300.0, 12.0));
    doubleClick (at (300.0, 12.0));
    wheel (at (1000.0, 0.0), 1.0f);
    EXPECT_EQ (changes, 0);
    EXPECT_FLOAT_EQ (band (1).q, 1.0f);
    EXPECT_FALSE (band (2).on);

    // Hovering still works.
    graph.mouseMove (kgmtest::mouseEventAt (graph, at (1000.0, 0.0), {}));
    EXPECT_EQ (graph.hovered, 1);
    graph.mouseExit (kgmtest::mouseEventAt (graph, at (1000.0, 0.0), {}));
    EXPECT_EQ (graph.hovered, -1);
}

TEST_F (EqGraphTest, WheelChangesQ)
{
    struct Case
    {
        float q, delta;
        bool reversed;
        float expected;
    };
    // The expected values follow Q × 1.25^(4·delta): 0.25 gives × 1.25, and -0.5 gives ÷ 1.5625,
    // so 2 becomes 1.28. Reversed scrolling flips the sign (1 → 0.8). Results clamp to the range
    // 0.1 to 10, so 8 → 19.5 becomes 10 and 0.12 → 0.049 becomes 0.1.
    const Case cases[] = {
        { 1.0f, 0.25f, false, 1.25f },
        { 1.0f, 0.25f, true, 0.8f },
        { 2.0f, -0.5f, false, 1.28f },
        { 8.0f, 1.0f, false, 10.0f },
        { 0.12f, -1.0f, false, 0.1f },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh band so earlier wheel steps do not accumulate.
        setBand (5, makeBand (EqBandType::notch, 3000.0f, 0.0f, c.q));
        wheel (at (3000.0, 0.0), c.delta, c.reversed);
        EXPECT_NEAR (band (5).q, c.expected, 1.0e-4f) << c.q << " " << c.delta;
    }

    // On empty space the wheel works on the selected band, and only on one that is on.
    setBand (5, makeBand (EqBandType::bell, 3000.0f, 0.0f, 1.0f));
    // With nothing selected, a wheel step off any handle changes nothing.
    const auto before = changes;
    wheel (at (100.0, 10.0), 0.25f);
    EXPECT_EQ (changes, before);

    graph.selected = 5;
    wheel (at (100.0, 10.0), 0.25f);
    EXPECT_NEAR (band (5).q, 1.25f, 1.0e-4f);

    // A selected band that is off ignores the wheel.
    setBand (5, makeBand (EqBandType::bell, 3000.0f, 0.0f, 1.0f, 1, false));
    wheel (at (100.0, 10.0), 0.25f);
    EXPECT_FLOAT_EQ (band (5).q, 1.0f);
}

TEST_F (EqGraphTest, DoubleClickOnEmptySpaceSwitchesOnTheFirstFreeBand)
{
    // Band 0 of a fresh equaliser is a low cut: a boost makes it a bell with Q 1.
    doubleClick (at (500.0, 6.0));
    EXPECT_TRUE (band (0).on);
    EXPECT_EQ (band (0).type, EqBandType::bell);
    EXPECT_NEAR (band (0).freq, 500.0f, 0.5f);
    EXPECT_FLOAT_EQ (band (0).gain, 6.0f);
    EXPECT_FLOAT_EQ (band (0).q, 1.0f);
    EXPECT_EQ (graph.selected, 0);
    EXPECT_EQ (selections, juce::Array<int> ({ 0 }));

    // Band 7 is a high cut; with the others taken, a click near 0 dB keeps it a cut.
    for (int i = 1; i < 7; ++i)
        setBand (i, makeBand (EqBandType::bell, 1000.0f, 0.0f, 1.0f));
    // 0.4 dB counts as near zero, so band 7 stays a high cut with gain 0 and Q 0.707. The looser 2
    // Hz tolerance allows for the wider span of hertz per pixel near 8 kHz.
    doubleClick (at (8000.0, 0.4));
    EXPECT_TRUE (band (7).on);
    EXPECT_EQ (band (7).type, EqBandType::highCut);
    EXPECT_NEAR (band (7).freq, 8000.0f, 2.0f);
    EXPECT_FLOAT_EQ (band (7).gain, 0.0f);
    EXPECT_FLOAT_EQ (band (7).q, 0.707f);
    EXPECT_EQ (graph.selected, 7);

    // Every band is on: nothing happens.
    const auto before = changes;
    // With every band on, `addBandAt` reports -1 and a double click makes no change.
    EXPECT_EQ (graph.addBandAt (300.0, 3.0), -1);
    doubleClick (at (300.0, -3.0));
    EXPECT_EQ (changes, before);
}

TEST_F (EqGraphTest, DoubleClickNearZeroKeepsACut)
{
    doubleClick (at (300.0, 0.4));
    EXPECT_TRUE (band (0).on);
    EXPECT_EQ (band (0).type, EqBandType::lowCut);
    EXPECT_NEAR (band (0).freq, 300.0f, 0.5f);
    EXPECT_FLOAT_EQ (band (0).gain, 0.0f);
    EXPECT_FLOAT_EQ (band (0).q, 0.707f);
}

TEST_F (EqGraphTest, DoubleClickSkipsBandsThatMayNotTakeTheType)
{
    // The built-in equaliser of an amp: four bands, band 0 only cut or low shelf.
    graph.bandCount = 4;
    graph.allowedTypes = [] (int b) -> juce::Array<int>
    {
        if (b == 0)
            return { (int) EqBandType::lowCut, (int) EqBandType::lowShelf };
        if (b == 3)
            return { (int) EqBandType::highCut, (int) EqBandType::highShelf };
        return { (int) EqBandType::bell };
    };
    setBand (1, makeBand (EqBandType::bell, 650.0f, 0.0f, 0.7f));
    setBand (3, makeBand (EqBandType::highShelf, 3200.0f, 0.0f, 0.7f));
    setBand (4, makeBand (EqBandType::bell, 1000.0f, 0.0f, 1.0f, 1, false));

    doubleClick (at (400.0, 6.0));
    EXPECT_FALSE (band (0).on);
    EXPECT_TRUE (band (2).on);
    EXPECT_EQ (band (2).type, EqBandType::bell);
    EXPECT_FLOAT_EQ (band (2).gain, 6.0f);
    EXPECT_FALSE (band (4).on); // beyond the four shown bands

    // A cut near 0 dB is allowed in band 0.
    doubleClick (at (60.0, 0.2));
    EXPECT_TRUE (band (0).on);
    EXPECT_EQ (band (0).type, EqBandType::lowCut);

    // No free band left among the four.
    EXPECT_EQ (graph.addBandAt (2000.0, 3.0), -1);
    EXPECT_FALSE (band (4).on);
}

TEST_F (EqGraphTest, DoubleClickOnAHandleSetsItsGainToZero)
{
    setBand (2, makeBand (EqBandType::bell, 700.0f, 9.0f, 2.0f));
    setBand (0, makeBand (EqBandType::lowCut, 80.0f, 4.0f, 0.707f, 3));
    // The selection is set to a different band to show that zeroing a handle's gain does not
    // select it.
    graph.selected = 5;

    doubleClick (at (700.0, 9.0));
    EXPECT_FLOAT_EQ (band (2).gain, 0.0f);
    EXPECT_FLOAT_EQ (band (2).freq, 700.0f);
    EXPECT_FLOAT_EQ (band (2).q, 2.0f);

    // A cut is hit at 0 dB, and its stored 4 dB gain is still reset, with its type and slope kept.
    doubleClick (at (80.0, 0.0));
    EXPECT_FLOAT_EQ (band (0).gain, 0.0f);
    EXPECT_EQ (band (0).type, EqBandType::lowCut);
    EXPECT_EQ (band (0).slope, 3);

    EXPECT_EQ (graph.selected, 5);
    // Exactly one change per double click, and no new band is switched on by them.
    EXPECT_EQ (changes, 2);
    EXPECT_FALSE (band (1).on);
}

TEST_F (EqGraphTest, BandMenuOffersTypesSlopesAndOff)
{
    struct Item
    {
        int id;
        bool ticked;
    };
    // Items with id 0 (separators and the section header) are skipped, leaving only choosable
    // entries.
    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (const auto& item = it.getItem(); item.itemID != 0)
                items.push_back ({ item.itemID, item.isTicked });
        return items;
    };
    const auto ids = [] (const std::vector<Item>& items)
    {
        std::vector<int> result;
        for (const auto& item : items)
            result.push_back (item.id);
        return result;
    };

    setBand (1, makeBand (EqBandType::bell, 650.0f, 3.0f, 0.7f));
    auto items = itemsOf (graph.bandMenu (1));
    // Type ids are type index + 1 (bell = 1 to band pass = 7) and 30 is off. The current bell's
    // entry is ticked and the others are not; a bell gets no slope entries.
    EXPECT_EQ (ids (items), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 30 }));
    EXPECT_TRUE (items[0].ticked);
    EXPECT_FALSE (items[3].ticked);

    graph.allowedTypes = [] (int)
    { return juce::Array<int> { (int) EqBandType::lowCut, (int) EqBandType::lowShelf }; };
    setBand (0, makeBand (EqBandType::lowCut, 80.0f, 0.0f, 0.707f, 3));
    items = itemsOf (graph.bandMenu (0));
    // Only the allowed types appear (low shelf = 2, low cut = 4). A cut adds slope ids 20 to 25
    // for slopes 0 to 5.
    EXPECT_EQ (ids (items), (std::vector<int> { 2, 4, 20, 21, 22, 23, 24, 25, 30 }));
    EXPECT_TRUE (items[1].ticked);
    EXPECT_TRUE (items[5].ticked); // 24 dB per octave

    int headers = 0;
    const auto menu = graph.bandMenu (0); // the iterator borrows the menu: keep it alive
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isSectionHeader)
        {
            ++headers;
            EXPECT_EQ (it.getItem().text, i18n::tr ("Steilheit"));
        }
    EXPECT_EQ (headers, 1);

    // The results: a new type keeps the rest, a slope, off; dismissing changes nothing.
    graph.allowedTypes = nullptr;
    // Result 0 means the menu was dismissed, so nothing changes.
    graph.applyBandMenuResult (0, 0);
    EXPECT_EQ (changes, 0);

    // Ids 20 to 25 set the slope to id − 20, so 22 gives slope 2.
    graph.applyBandMenuResult (0, 22);
    EXPECT_EQ (band (0).slope, 2);

    // Id 6 is type index 5, the notch. Frequency, Q and slope are kept.
    graph.applyBandMenuResult (0, 6);
    EXPECT_EQ (band (0).type, EqBandType::notch);
    EXPECT_FLOAT_EQ (band (0).freq, 80.0f);
    EXPECT_FLOAT_EQ (band (0).q, 0.707f);
    EXPECT_EQ (band (0).slope, 2);

    graph.applyBandMenuResult (0, 30);
    EXPECT_FALSE (band (0).on);
    EXPECT_EQ (changes, 3);

    // With a slot that names no block, menu results are ignored and band 1 stays on.
    graph.slot = 23;
    graph.applyBandMenuResult (1, 30);
    EXPECT_TRUE (band (1).on);
}

//==============================================================================
TEST_F (EqGraphTest, PaintsTheSumOfTheBandsWhereTheAnalyticResponseLies)
{
    // A different size from the fixture's shows that the mappings follow the bounds.
    graph.setBounds (0, 0, 640, 320);
    const auto low = makeBand (EqBandType::lowShelf, 150.0f, -8.0f, 0.707f);
    const auto mid = makeBand (EqBandType::bell, 1000.0f, 12.0f, 1.0f);
    const auto top = makeBand (EqBandType::highCut, 9000.0f, 0.0f, 0.707f, 3);
    setBand (0, low);
    setBand (2, mid);
    setBand (5, top);

    const auto image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);

    for (double hertz : { 40.0, 90.0, 300.0, 500.0, 2500.0, 4000.0, 6000.0 })
    {
        // The column is rounded to a whole pixel and mapped back to its exact frequency. The
        // analytic sum is then taken exactly where the pixels were sampled, so only drawing error
        // is left within the 1.5 px tolerance.
        const auto x = juce::roundToInt (graph.freqToX (hertz));
        const auto f = graph.xToFreq ((float) x);
        const auto expected = kgmtest::analyticResponseDecibels (low, f) + kgmtest::analyticResponseDecibels (mid, f)
                              + kgmtest::analyticResponseDecibels (top, f);
        EXPECT_NEAR (sumCurveYAt (image, x), graph.gainToY (expected), 1.5f) << hertz << " Hz, " << expected << " dB";
    }

    // Band 5 and beyond are neither drawn nor summed with four bands.
    graph.bandCount = 4;
    const auto four = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    const auto x = juce::roundToInt (graph.freqToX (4000.0));
    const auto f = graph.xToFreq ((float) x);
    EXPECT_NEAR (sumCurveYAt (four, x), graph.gainToY (kgmtest::analyticResponseDecibels (low, f) + kgmtest::analyticResponseDecibels (mid, f)), 1.5f);
}

TEST_F (EqGraphTest, PaintsAHintWithoutABlock)
{
    // A slot of -1 means the graph shows no block.
    graph.slot = -1;
    const auto image = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);

    // The flat sum line is not drawn; the hint's text is.
    EXPECT_LT (sumCurveYAt (image, 250), 0.0f);

    // Counts bright pixels in a 16 px strip across the plot's centre, 100 px in from each side.
    // More than 30 shows that text was drawn there.
    int hintPixels = 0;
    const auto plot = graph.plotArea().toNearestInt();
    for (int y = plot.getCentreY() - 8; y < plot.getCentreY() + 8; ++y)
        for (int x = plot.getX() + 100; x < plot.getRight() - 100; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.7f)
                ++hintPixels;
    EXPECT_GT (hintPixels, 30);
}
