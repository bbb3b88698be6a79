/*
 * Tests the pitch detector by feeding it rendered plucked tones, noise, silence and square waves
 * the way the tuner panel polls it. The tests then check the note, string, cents, frequency,
 * visibility, in-tune flag and level that each step reports. A helper repeats process calls with a
 * sample clock that advances 45 ms of audio per step, while each window stays 4096 decimated
 * samples long, so successive calls see overlapping audio of one continuing tone. Accuracy cases
 * are checked against an independent equal-tempered computation. Other tests trace the median
 * history, smoothing, hold and in-tune timing, string choice in every tuning, decimation factors,
 * the shortest search, reset, and that warm steps allocate nothing.
 */
#include "editor/PitchDetector.h"
#include "ToneSignals.h"
#include "editor/Tunings.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The step interval. It is both the increment of the time stamps passed to process and, converted
// to samples, the distance the tone advances between steps.
constexpr double tickMs = 45.0;

/** Runs the detector as the tuner panel does: every 45 ms the newest 4096 x D samples of a
    continuing tone. Returns the result of the last of `steps` steps. */
PitchDetector::Result listen (PitchDetector& detector, const kgmtest::PluckedTone& tone, int steps, double startMs = 0.0, juce::int64* clock = nullptr)
{
    // Raw samples per step, chosen so the detector sees 4096 samples after decimation: at 48 kHz
    // the factor is 2, so each block is 8192 samples.
    const auto count = PitchDetector::decimationFactor (tone.sampleRate) * 4096;
    // Samples the tone moves on per step: 48000 × 45 / 1000 = 2160, and 22050 gives 992.25,
    // rounded to 992. The hop is far shorter than the block, so consecutive windows overlap.
    const auto hop = (juce::int64) std::llround (tone.sampleRate * tickMs / 1000.0);
    // Starting from the caller's clock lets several listen calls continue one tone without
    // restarting it; without a clock, every call renders from sample 0.
    juce::int64 position = clock != nullptr ? *clock : 0;
    PitchDetector::Result result;

    for (int s = 0; s < steps; ++s)
    {
        const auto block = tone.render (position, count);
        // The detector's hold and in-tune timing read only these time stamps, so the tests control
        // time exactly.
        result = detector.process (block.data(), count, tone.sampleRate, startMs + s * tickMs);
        position += hop;
    }

    // Writing the advanced position back lets the next call pick up where this one stopped.
    if (clock != nullptr)
        *clock = position;

    return result;
}

// One step of a constant-valued block, sized like listen's block at 48 kHz (factor 2 × 4096).
PitchDetector::Result silentStep (PitchDetector& detector, double nowMs, float level = 0.0f)
{
    std::vector<float> block (8192, level);
    return detector.process (block.data(), (int) block.size(), 48000.0, nowMs);
}

// Tuning 0 is the entry listed with no strings in expectedStrings, so results carry a note but a
// string index of -1.
PitchDetector chromatic()
{
    PitchDetector detector;
    detector.tuningIndex = 0;
    return detector;
}
} // namespace

//==============================================================================
struct AccuracyCase
{
    // The tone's pitch in Hz, the truth the result is measured against.
    double frequency;
    double sampleRate;
    bool harmonics;
    float noise;
    double toleranceCents; ///< the parabolic refinement over a short period is coarser up high
};

class PitchAccuracy : public ::testing::TestWithParam<AccuracyCase>
{
};

TEST_P (PitchAccuracy, ChromaticNoteAndCentsMatchTheTone)
{
    const auto c = GetParam();
    auto detector = chromatic();
    kgmtest::PluckedTone tone;
    tone.frequency = c.frequency;
    tone.sampleRate = c.sampleRate;
    tone.harmonics = c.harmonics;
    tone.noise = c.noise;

    // Six steps let the history and smoothing settle on one steady tone before the result is read.
    const auto result = listen (detector, tone, 6);

    // Independent truth: the nearest equal-tempered semitone and the distance to it.
    const auto exactNote = 12.0 * std::log2 (c.frequency / 440.0) + 69.0;
    // Example: 111.2 Hz gives 12 × log2(0.25273) + 69 ≈ 45.19, so the note is 45 and the cents are
    // +18.8.
    const auto note = (int) std::lround (exactNote);
    const auto cents = 100.0 * (exactNote - note);

    ASSERT_TRUE (result.detected) << c.frequency << " Hz at " << c.sampleRate;
    EXPECT_EQ (result.note, note) << c.frequency;
    EXPECT_EQ (result.stringIndex, -1);
    EXPECT_NEAR (result.cents, cents, c.toleranceCents) << c.frequency << " Hz at " << c.sampleRate;
    // The frequency error is expressed in cents, so one tolerance fits low and high tones alike.
    EXPECT_NEAR (1200.0 * std::log2 (result.frequency / c.frequency), 0.0, c.toleranceCents) << c.frequency;
}

// From the low B of a five-string bass to the top of the guitar's neck, pure and with
// overtones, with noise about 30 dB down, at the common host rates.
INSTANTIATE_TEST_SUITE_P (GuitarAndBassRange,
                          PitchAccuracy,
                          ::testing::Values (AccuracyCase { 30.87, 48000.0, true, 0.0f, 0.5 },
                                             AccuracyCase { 30.87, 48000.0, true, 0.01f, 0.5 },
                                             AccuracyCase { 41.20, 44100.0, true, 0.01f, 0.5 },
                                             AccuracyCase { 55.0, 48000.0, false, 0.0f, 0.5 },
                                             AccuracyCase { 73.42, 96000.0, true, 0.01f, 0.5 },
                                             AccuracyCase { 82.41, 48000.0, true, 0.01f, 0.5 },
                                             AccuracyCase { 111.2, 48000.0, true, 0.01f, 0.5 },
                                             AccuracyCase { 146.83, 22050.0, true, 0.01f, 0.5 },
                                             AccuracyCase { 196.0, 192000.0, true, 0.01f, 0.5 },
                                             AccuracyCase { 248.0, 48000.0, true, 0.01f, 0.5 },
                                             AccuracyCase { 329.63, 44100.0, true, 0.01f, 0.5 },
                                             AccuracyCase { 440.0, 48000.0, false, 0.0f, 0.5 },
                                             AccuracyCase { 523.25, 48000.0, true, 0.01f, 2.5 },
                                             AccuracyCase { 659.26, 88200.0, true, 0.01f, 2.5 },
                                             AccuracyCase { 880.0, 48000.0, true, 0.01f, 2.5 },
                                             AccuracyCase { 1046.5, 48000.0, false, 0.01f, 2.5 },
                                             AccuracyCase { 1318.5, 44100.0, true, 0.01f, 2.5 }),
                          [] (const ::testing::TestParamInfo<AccuracyCase>& testInfo)
                          {
                              // Builds a gtest-legal name, e.g.
                              // "30_87Hz_at_48000_overtones_noise". The dot is replaced because
                              // names allow only letters, digits and underscores, and the noise
                              // flag keeps the first two cases apart.
                              const auto& c = testInfo.param;
                              return (juce::String (c.frequency, 2).replaceCharacter ('.', '_') + "Hz_at_" + juce::String ((int) c.sampleRate)
                                      + (c.harmonics ? "_overtones" : "_sine") + (c.noise > 0.0f ? "_noise" : ""))
                                  .toStdString();
                          });

//==============================================================================
TEST (PitchDetector, SilenceQuietNoiseAndLoudNoiseGiveNoNote)
{
    auto detector = chromatic();
    // 8192 samples at 48 kHz is one full 4096-sample decimated window.
    std::vector<float> block (8192);

    // Digital silence, hiss just under the gate, and loud white noise with no pitch in it.
    const std::vector<float> noisePeaks { 0.0f, 0.0025f, 0.3f, 0.8f };
    for (size_t n = 0; n < noisePeaks.size(); ++n)
    {
        for (int step = 0; step < 20; ++step)
        {
            // The seed depends on both the level and the step, so each block is different noise,
            // yet every run repeats it exactly.
            juce::Random random ((juce::int64) (n * 1000 + (size_t) step));
            for (auto& sample : block)
                sample = noisePeaks[n] * (2.0f * random.nextFloat() - 1.0f);

            const auto result = detector.process (block.data(), (int) block.size(), 48000.0, step * tickMs);
            EXPECT_FALSE (result.detected) << noisePeaks[n] << " step " << step;
            EXPECT_FALSE (result.visible) << noisePeaks[n] << " step " << step;
            EXPECT_EQ (result.note, -1);
        }
    }

    // The level is measured either way: RMS of uniform noise is peak / sqrt 3.
    EXPECT_NEAR (detector.lastResult().level, 0.8f / std::sqrt (3.0f), 0.01f);
}

TEST (PitchDetector, LevelAtTheGatePassesItAndBelowDoesNot)
{
    // A square wave of amplitude a has an RMS of exactly a.
    auto squareAt = [] (float amplitude)
    {
        std::vector<float> block (8192);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = (i / 100) % 2 == 0 ? amplitude : -amplitude;
        return block;
    };

    auto detector = chromatic();
    // Between these two levels the test bounds the gate: 0.0014 RMS is rejected and 0.002 RMS is
    // accepted.
    auto below = squareAt (0.0014f);
    EXPECT_FALSE (detector.process (below.data(), (int) below.size(), 48000.0, 0.0).detected);

    auto above = squareAt (0.002f);
    // The second call is stamped one tick later, as listen would do.
    const auto result = detector.process (above.data(), (int) above.size(), 48000.0, 45.0);
    EXPECT_TRUE (result.detected);
    EXPECT_NEAR (result.frequency, 240.0, 0.5); // 48000 / 200-sample period
}

TEST (PitchDetector, NoteStaysVisibleFor700MsAfterTheLastPitch)
{
    auto detector = chromatic();
    kgmtest::PluckedTone tone;
    tone.frequency = 196.0;
    // 196 Hz is G3, MIDI note 55, detected once at 1000 ms.
    ASSERT_TRUE (listen (detector, tone, 1, 1000.0).detected);

    // A failed step still shows the last note while within the hold time, but never as in tune.
    auto result = silentStep (detector, 1045.0);
    EXPECT_FALSE (result.detected);
    EXPECT_TRUE (result.visible);
    EXPECT_EQ (result.note, 55);
    EXPECT_FALSE (result.inTune);

    // 1700 ms is exactly 700 ms after the last detection and still shows; half a millisecond later
    // it does not, so the hold includes its end point.
    EXPECT_TRUE (silentStep (detector, 1700.0).visible);
    result = silentStep (detector, 1700.5);
    EXPECT_FALSE (result.visible);
    EXPECT_EQ (result.note, 55) << "the last values are kept";
}

TEST (PitchDetector, ReferencePitchAndExamples)
{
    auto detector = chromatic();
    kgmtest::PluckedTone tone;
    tone.frequency = 440.0;
    tone.harmonics = false;
    // A pure 440 Hz tone is A4, note 69 in the chromatic tuning.
    auto result = listen (detector, tone, 3);
    EXPECT_EQ (result.note, 69);
    EXPECT_NEAR (result.cents, 0.0, 0.3);

    PitchDetector standard; // "Standard (E)" by default
    tone.frequency = 110.0;
    // 110 Hz is A2, note 45, the second string (index 1) of standard tuning.
    result = listen (standard, tone, 3);
    EXPECT_EQ (result.stringIndex, 1);
    EXPECT_EQ (result.note, 45);
    EXPECT_NEAR (result.cents, 0.0, 0.3);

    // With A4 = 432 Hz the same tone is 31.8 cents sharp of that A.
    standard.a4 = 432.0;
    // Reset empties the history, so estimates taken against 440 Hz do not mix with the new
    // reference.
    standard.reset();
    result = listen (standard, tone, 3);
    // The note is still 45 because the tone lies nearest the A of a 432 Hz scale; 1200 × log2(440
    // / 432) ≈ 31.8 cents.
    EXPECT_EQ (result.note, 45);
    EXPECT_NEAR (result.cents, 1200.0 * std::log2 (440.0 / 432.0), 0.3);
}

//==============================================================================
namespace
{
/** The strings of each tuning as MIDI notes, written out by hand from the note names (C4 = 60). */
const std::vector<std::vector<int>> expectedStrings {
    {},
    { 40, 45, 50, 55, 59, 64 },
    { 39, 44, 49, 54, 58, 63 },
    { 38, 43, 48, 53, 57, 62 },
    { 37, 42, 47, 52, 56, 61 },
    { 36, 41, 46, 51, 55, 60 },
    { 35, 40, 45, 50, 54, 59 },
    { 38, 45, 50, 55, 59, 64 },
    { 37, 44, 49, 54, 58, 63 },
    { 36, 43, 48, 53, 57, 62 },
    { 35, 42, 47, 52, 56, 61 },
    { 33, 40, 45, 50, 54, 59 },
    { 38, 45, 50, 55, 59, 62 },
    { 38, 45, 50, 55, 57, 62 },
    { 38, 45, 50, 54, 57, 62 },
    { 38, 43, 50, 55, 59, 62 },
    { 40, 47, 52, 56, 59, 64 },
    { 40, 45, 52, 57, 61, 64 },
    { 36, 43, 48, 55, 60, 64 },
    { 35, 40, 45, 50, 55, 59, 64 },
    { 33, 38, 43, 48, 53, 57, 62 },
    { 33, 40, 45, 50, 55, 59, 64 },
    { 30, 35, 40, 45, 50, 55, 59, 64 },
    { 28, 35, 40, 45, 50, 55, 59, 64 },
    { 28, 33, 38, 43 },
    { 26, 33, 38, 43 },
    { 23, 28, 33, 38, 43 },
};
} // namespace

TEST (PitchDetector, EveryStringOfEveryTuningIsFound)
{
    // The table's indices must line up with tunings() one for one, index 0 being the chromatic
    // entry.
    ASSERT_EQ (tunings().size(), expectedStrings.size());

    // Starts at 1 because the chromatic entry has no strings.
    for (int t = 1; t < (int) expectedStrings.size(); ++t)
    {
        for (int s = 0; s < (int) expectedStrings[(size_t) t].size(); ++s)
        {
            // Played 12 cents flat: still this string, and the deviation shows.
            PitchDetector detector;
            detector.tuningIndex = t;
            kgmtest::PluckedTone tone;
            tone.frequency = kgmtest::detuned (kgmtest::equalTemperedHz (expectedStrings[(size_t) t][(size_t) s]), -12.0);
            tone.noise = 0.005f;

            // Two steps per string are enough for detection with this light noise.
            const auto result = listen (detector, tone, 2);
            ASSERT_TRUE (result.detected) << t << "/" << s;
            EXPECT_EQ (result.stringIndex, s) << tunings()[(size_t) t].name << " string " << s;
            EXPECT_EQ (result.note, expectedStrings[(size_t) t][(size_t) s]);
            EXPECT_NEAR (result.cents, -12.0, 0.5) << t << "/" << s;
        }
    }
}

TEST (PitchDetector, NearestStringWinsAndAHeldStringIsKept)
{
    // Standard (E): 130 Hz lies between A2 (110) and D3 (146.8), closer to D3.
    PitchDetector detector;
    kgmtest::PluckedTone tone;
    tone.frequency = 130.0;
    auto result = listen (detector, tone, 2);
    // Index 2 is D3: 130 Hz lies about 211 cents below D3 but about 289 cents above A2.
    EXPECT_EQ (result.stringIndex, 2);
    EXPECT_NEAR (result.cents, 1200.0 * std::log2 (130.0 / kgmtest::equalTemperedHz (50)), 0.5);

    // Holding string 1 forces A2 as the target even though D3 is nearer; reset clears the previous
    // choice first.
    detector.heldString = 1;
    detector.reset();
    result = listen (detector, tone, 2);
    EXPECT_EQ (result.stringIndex, 1);
    EXPECT_EQ (result.note, 45);
    // Against A2 the deviation is large and positive, about +289 cents.
    EXPECT_NEAR (result.cents, 1200.0 * std::log2 (130.0 / 110.0), 0.5);

    // A held string that this tuning does not have falls back to the automatic choice.
    detector.heldString = 6;
    detector.reset();
    EXPECT_EQ (listen (detector, tone, 2).stringIndex, 2);
}

TEST (PitchDetector, DeviationIsSmoothedWhileTheTargetStays)
{
    auto detector = chromatic();
    kgmtest::PluckedTone tone;
    // listen is called without a clock here, so both tones render from sample 0; only the time
    // stamps advance.
    tone.frequency = kgmtest::detuned (220.0, 10.0);
    EXPECT_NEAR (listen (detector, tone, 1).cents, 10.0, 0.3);

    // The history is now [+10, +30]; its upper median is the new estimate, mixed 45 : 55
    // with the previous deviation.
    tone.frequency = kgmtest::detuned (220.0, 30.0);
    const auto result = listen (detector, tone, 1, 45.0);
    // 0.55 × 10 + 0.45 × 30 = 19 cents is expected.
    EXPECT_NEAR (result.cents, 0.55 * 10.0 + 0.45 * 30.0, 0.3);
}

TEST (PitchDetector, InTuneAfter500MsWithinThreeCents)
{
    struct Case
    {
        double cents;
        bool counts;
    };

    // ±2.9 counts and 3.1 does not, so the in-tune window is bounded by 3 cents.
    for (const auto c : { Case { 0.0, true }, Case { 2.9, true }, Case { -2.9, true }, Case { 3.1, false }, Case { -6.0, false } })
    {
        PitchDetector detector;
        kgmtest::PluckedTone tone;
        tone.frequency = kgmtest::detuned (110.0, c.cents);
        // The shared clock keeps one continuous tone across all 15 steps.
        juce::int64 clock = 0;

        for (int step = 0; step <= 14; ++step)
        {
            const auto nowMs = step * tickMs; // 0, 45, … 630
            const auto result = listen (detector, tone, 1, nowMs, &clock);
            ASSERT_TRUE (result.detected);
            // The first in-tune step is 12 (540 ms), since step 11 is at 495 ms.
            EXPECT_EQ (result.inTune, c.counts && nowMs >= 500.0) << c.cents << " cents at " << nowMs << " ms";
        }
    }
}

TEST (PitchDetector, ANewTargetRestartsTheInTuneTime)
{
    PitchDetector detector;
    kgmtest::PluckedTone tone;
    tone.frequency = 110.0;
    // A2 is in tune at once in standard tuning, but only after it has held for 500 ms.
    EXPECT_FALSE (listen (detector, tone, 1, 0.0).inTune);
    // 500 ms after the first detection counts, so the limit includes its end point.
    EXPECT_TRUE (listen (detector, tone, 1, 500.0).inTune);

    // Another string: not in tune at once, again only after 500 ms.
    tone.frequency = kgmtest::equalTemperedHz (50);
    EXPECT_FALSE (listen (detector, tone, 1, 545.0).inTune);
    // 1040 is 495 ms after 545, so it is still too early; 1045 reaches 500 ms.
    EXPECT_FALSE (listen (detector, tone, 1, 1040.0).inTune);
    EXPECT_TRUE (listen (detector, tone, 1, 1045.0).inTune);

    // A silent step breaks it too.
    EXPECT_FALSE (silentStep (detector, 1090.0).inTune);
    EXPECT_FALSE (listen (detector, tone, 1, 1135.0).inTune);
}

TEST (PitchDetector, AJumpToAnotherNoteShowsItInTheSameStep)
{
    auto detector = chromatic();
    kgmtest::PluckedTone tone;
    tone.frequency = 440.0;
    // Three steps fill the history with 440 Hz estimates.
    listen (detector, tone, 3);

    tone.frequency = 329.63;
    // 440 to 329.63 Hz is about 500 cents, yet E4 (note 64) shows in this very step, so the older
    // 440 Hz estimates do not outvote it.
    const auto result = listen (detector, tone, 1, 135.0);
    EXPECT_EQ (result.note, 64);
    EXPECT_NEAR (result.frequency, 329.63, 0.1);
}

TEST (PitchDetector, MedianOfTheLastSevenEstimates)
{
    // Raw estimates, each within 70 cents of the running median; after each step the shown
    // frequency is the upper median of the last (at most seven) of them.
    const std::vector<double> played { 445.0, 430.0, 430.0, 430.0, 430.0, 445.0, 445.0, 445.0 };
    // Two values: the upper one; four: 430 430 430 445 -> index 2; eight: the first 445 is
    // dropped, leaving 430 x4 and 445 x3 -> 430 (all eight would give 445).
    const std::vector<double> shown { 445.0, 445.0, 430.0, 430.0, 430.0, 430.0, 430.0, 430.0 };

    auto detector = chromatic();
    juce::int64 clock = 0;

    for (size_t i = 0; i < played.size(); ++i)
    {
        // A new tone object each step, but the shared clock keeps positions continuous.
        kgmtest::PluckedTone tone;
        tone.frequency = played[i];
        tone.harmonics = false;
        const auto result = listen (detector, tone, 1, (double) i * tickMs, &clock);
        EXPECT_NEAR (result.frequency, shown[i], 0.15) << "step " << i;
        // median() reports the same value the result shows.
        EXPECT_NEAR (detector.median(), shown[i], 0.15);
    }
}

TEST (PitchDetector, UpperMiddleValueForEvenCounts)
{
    auto detector = chromatic();
    juce::int64 clock = 0;
    const std::vector<double> played { 430.0, 445.0, 431.0, 444.0, 432.0, 443.0 };
    // After 2: {430, 445} -> 445; after 4: {430, 431, 444, 445} -> 444; after 6: -> 443.
    const std::map<size_t, double> evenCounts { { 1, 445.0 }, { 3, 444.0 }, { 5, 443.0 } };

    for (size_t i = 0; i < played.size(); ++i)
    {
        kgmtest::PluckedTone tone;
        tone.frequency = played[i];
        tone.harmonics = false;
        const auto result = listen (detector, tone, 1, (double) i * tickMs, &clock);
        // Only steps that leave an even number of estimates are checked.
        if (const auto it = evenCounts.find (i); it != evenCounts.end())
        {
            EXPECT_NEAR (result.frequency, it->second, 0.15) << "after " << i + 1 << " estimates";
        }
    }
}

TEST (PitchDetector, DecimationFactorPerHostRate)
{
    // In every listed case the decimated rate is 22050 or 24000 Hz; a zero rate yields factor 1.
    const std::vector<std::pair<double, int>> cases { { 22050.0, 1 }, { 44100.0, 2 }, { 48000.0, 2 }, { 88200.0, 4 }, { 96000.0, 4 }, { 192000.0, 8 }, { 0.0, 1 } };
    for (const auto& [rate, factor] : cases)
        EXPECT_EQ (PitchDetector::decimationFactor (rate), factor) << rate;
}

TEST (PitchDetector, FortyDecimatedSamplesAreTheShortestSearch)
{
    // Period 19 samples at 24 kHz: inside the chromatic range's lags 17 .. 20.
    std::vector<float> sine (40);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (double) i / 19.0);

    PitchDetector detector;
    // 24000 / 19 ≈ 1263 Hz is within the 25 to 1400 Hz bounds passed in.
    EXPECT_NEAR (detector.yin (sine.data(), 40, 24000.0, 25.0, 1400.0, 0.15).first, 24000.0 / 19.0, 10.0);
    // One sample fewer produces no estimate, returned as the pair (0, 0).
    EXPECT_EQ (detector.yin (sine.data(), 39, 24000.0, 25.0, 1400.0, 0.15), std::make_pair (0.0, 0.0));
}

TEST (PitchDetector, ResetForgetsEverything)
{
    auto detector = chromatic();
    kgmtest::PluckedTone tone;
    tone.frequency = 440.0;
    ASSERT_TRUE (listen (detector, tone, 3).detected);

    detector.reset();
    // Reset must also clear the stored result, not just the history.
    const auto& result = detector.lastResult();
    EXPECT_FALSE (result.detected);
    EXPECT_FALSE (result.visible);
    EXPECT_EQ (result.frequency, 0.0);
    EXPECT_EQ (result.note, -1);
    EXPECT_EQ (result.stringIndex, -1);
    EXPECT_EQ (result.cents, 0.0);
    EXPECT_FALSE (result.inTune);
    EXPECT_EQ (result.level, 0.0f);

    // A failed step right after a reset shows nothing (the last pitch is long forgotten).
    EXPECT_FALSE (silentStep (detector, 0.0).visible);
}

TEST (PitchDetector, StepsAllocateNothingOnceWarm)
{
    PitchDetector detector;
    // Low E and high E of a guitar, at opposite ends of standard tuning.
    kgmtest::PluckedTone low, high;
    low.frequency = 82.41;
    high.frequency = 329.63;
    const auto lowBlock = low.render (0, 8192);
    const auto highBlock = high.render (0, 8192);
    const std::vector<float> silence (8192, 0.0f);

    // Warm-up: the history and the scratch arrays reach their largest sizes.
    for (int step = 0; step < 10; ++step)
        detector.process (lowBlock.data(), 8192, 48000.0, step * tickMs);

    // Skips the rest where allocation counting is not available.
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;
    for (int step = 10; step < 40; ++step)
    {
        // Every third step is silence, to exercise the failed path; otherwise even steps play the
        // low tone and odd steps the high one.
        const auto& block = step % 3 == 0 ? silence : (step % 2 == 0 ? lowBlock : highBlock);
        detector.process (block.data(), 8192, 48000.0, step * tickMs);
    }
    // No allocation may occur across all 30 mixed steps.
    EXPECT_EQ (allocations.count(), 0);
}
