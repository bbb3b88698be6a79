/*
 * Tests the amp engine's audio path from end to end. Each case prepares a kgm::AmpEngine for a
 * host rate and block size and builds a chain of blocks in lanes (front, branch A, branch B,
 * back). Model and impulse-response files are loaded through the message pump, and buffers go
 * through process, either directly or through the fixtures' render helper. Assertions read back
 * samples, the engine's atomic meters (gate, limiter, peaks, latency) and allocation counts.
 * Before prepare the outputs stay silent, and a file load is only complete once messages are
 * pumped. The last test runs process on its own thread while the main thread edits the chain at
 * random.
 */
#include "BandLimitedResponse.h"
#include "EngineFixtures.h"

#include "engine/MeasuredLatency.h"

#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <thread>

namespace
{
using enginetest::namFile;
using enginetest::render;
using kgm::BlockType;
using kgm::Lane;

// The host rate most tests use. It equals the 48 kHz model rate the engine picks for a 44.1 kHz
// host, so outputs line up sample for sample with inputs, which the exact comparisons below rely
// on.
constexpr double rate = 48000.0;

/** A constant signal. */
std::vector<float> constant (int length, float value)
{
    // Serves as steady input and as a prefilled output buffer, whose value shows whether process
    // wrote to it.
    return std::vector<float> ((size_t) length, value);
}

float dbToGain (float dB)
{
    // Linear amplitude from decibels: −6 dB gives 0.501187, −20 dB gives 0.1 and −12 dB gives
    // 0.251.
    return std::pow (10.0f, dB / 20.0f);
}

/** Loads a file (a model or an impulse response) into the block and waits for it. */
void loadAndWait (kgm::AmpEngine& engine, int id, const juce::File& file)
{
    // The callback sets done and the pump predicate polls it. The wait ends on any outcome, but an
    // outcome other than loaded still fails the test and prints the engine's error text.
    bool done = false;
    engine.loadFile (id, file, [&done] (const kgm::LoadResult& r)
                     {
        EXPECT_EQ (r.outcome, kgm::LoadResult::Outcome::loaded) << r.error;
        done = true; });
    // ASSERT in a void helper only leaves the helper, not the calling test; the load gets up to 60
    // seconds.
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return done; },
                                     60000));
}

TEST (AmpEngineAudio, PrepareChoosesTheProcessingFormat)
{
    kgm::AmpEngine engine;
    // Before prepare there is no work buffer at all.
    EXPECT_EQ (engine.getWorkLength(), 0);

    // An announced block of 8 still yields a maximum block of 16, and a 44.1 kHz host runs the
    // chain at 48 kHz behind a resampler pair.
    engine.prepare (44100.0, 8);
    EXPECT_EQ (engine.getMaxBlock(), 16);
    EXPECT_EQ (engine.getModelRate(), 48000.0);
    // With numbers: 16 × 48000 / 44100 ≈ 17.41, ceil gives 18, plus 2 gives 20.
    EXPECT_EQ (engine.getModelBlock(), 20); // ceil (16 x 48000 / 44100) + 2
    EXPECT_EQ (engine.getWorkLength(), 20);
    EXPECT_TRUE (engine.hasResamplerPair());
    EXPECT_EQ (engine.hostRate.load(), 44100.0);
    // The flag tells the host side that the reported latency has changed; here it is the measured
    // latency of the standard pair for 44.1 to 48 kHz.
    EXPECT_TRUE (engine.latencyChanged.load());
    EXPECT_EQ (engine.latency.load(), (kgm::measuredLatency<kgm::ResamplerPair::Standard> (44100.0, 48000.0)));

    // A host at 48000.4 Hz runs the chain at its own rate with no pair, so the model block equals
    // the host block and the latency drops to zero.
    engine.prepare (48000.4, 256);
    EXPECT_EQ (engine.getModelRate(), 48000.4);
    EXPECT_EQ (engine.getModelBlock(), 256);
    EXPECT_EQ (engine.getWorkLength(), 256);
    EXPECT_FALSE (engine.hasResamplerPair());
    EXPECT_EQ (engine.latency.load(), 0);
}

TEST (AmpEngineAudio, LowLatencyModeChangesOnlyWhenItChanges)
{
    kgm::AmpEngine engine;
    engine.prepare (44100.0, 512);
    // Cleared so that the next steps see only what setLowLatency itself raises.
    engine.latencyChanged = false;

    // Asking for the mode already in force raises nothing, which shows that low latency is off
    // after prepare.
    engine.setLowLatency (false);
    EXPECT_FALSE (engine.latencyChanged.load());

    engine.setLowLatency (true);
    EXPECT_TRUE (engine.isLowLatency());
    EXPECT_TRUE (engine.latencyChanged.load());
    // The reported latency switches to the measured value of the low-latency pair for the same
    // rate pair.
    EXPECT_EQ (engine.latency.load(), (kgm::measuredLatency<kgm::ResamplerPair::LowLatency> (44100.0, 48000.0)));
}

TEST (AmpEngineAudio, OutputsAreSilentBeforePrepare)
{
    kgm::AmpEngine engine;
    // An EQ block exists, but the engine was never prepared; the outputs are prefilled with 1.0,
    // so reading 0 proves process cleared them.
    engine.addBlock (BlockType::eq, Lane::front, -1);

    auto input = constant (512, 0.5f);
    auto left = constant (512, 1.0f), right = constant (512, 1.0f);
    const float* inputs[] = { input.data() };
    float* outputs[] = { left.data(), right.data() };
    engine.process (inputs, 1, outputs, 2, 512, {});

    EXPECT_EQ (enginetest::peak (left), 0.0f);
    EXPECT_EQ (enginetest::peak (right), 0.0f);
}

TEST (AmpEngineAudio, MonoInputIsTheMeanOfTheInputs)
{
    kgm::AmpEngine engine;
    // No blocks: the output carries the mono input as it is.
    engine.prepare (rate, 256);

    auto a = constant (256, 0.5f), b = constant (256, 0.5f);
    auto left = constant (256, 0.0f), right = constant (256, 0.0f);
    float* outputs[] = { left.data(), right.data() };

    const float* both[] = { a.data(), b.data() };
    // Two inputs of 0.5 average to 0.5 on both outputs.
    engine.process (both, 2, outputs, 2, 256, {});
    EXPECT_FLOAT_EQ (left[100], 0.5f);
    EXPECT_FLOAT_EQ (right[100], 0.5f);

    const float* oneMissing[] = { a.data(), nullptr };
    // A null channel counts as silence but still counts in the mean: (0.5 + 0) / 2 = 0.25.
    engine.process (oneMissing, 2, outputs, 2, 256, {});
    EXPECT_FLOAT_EQ (left[100], 0.25f);

    // Inputs and outputs may be the same buffers.
    float* inPlace[] = { a.data() };
    // One buffer is both the input and the output; reading 0.5 back shows the input was taken
    // before the output overwrote it.
    engine.process (const_cast<const float* const*> (inPlace), 1, inPlace, 1, 256, {});
    EXPECT_FLOAT_EQ (a[100], 0.5f);
}

TEST (AmpEngineAudio, HostBlocksLongerThanAnnouncedStayInsideTheBuffers)
{
    // Both sizes exceed the 512 announced to prepare, and 4096 exceeds it eightfold.
    for (const auto blockSize : { 560, 4096 })
    {
        kgm::AmpEngine engine;
        engine.prepare (44100.0, 512);
        engine.addBlock (BlockType::eq, Lane::front, -1);
        engine.addBlock (BlockType::delay, Lane::branchB, -1);

        // Samples past blockSize hold the sentinel; any write beyond the block changes them and
        // fails the check below.
        constexpr int guard = 64;
        constexpr float sentinel = 123.0f;
        const auto input = enginetest::sine (441.0, 44100.0, blockSize * 6, 0.5f);
        std::vector<float> left ((size_t) (blockSize + guard)), right ((size_t) (blockSize + guard));
        std::vector<float> played;

        for (int b = 0; b < 6; ++b)
        {
            std::fill (left.begin(), left.end(), sentinel);
            std::fill (right.begin(), right.end(), sentinel);
            const float* inputs[] = { input.data() + b * blockSize };
            float* outputs[] = { left.data(), right.data() };
            engine.process (inputs, 1, outputs, 2, blockSize, {});

            for (int i = blockSize; i < blockSize + guard; ++i)
                ASSERT_EQ (left[(size_t) i], sentinel) << blockSize;

            // Only the samples the engine was asked to write are kept for the level checks.
            played.insert (played.end(), left.begin(), left.begin() + blockSize);
        }

        ASSERT_TRUE (enginetest::allFinite (played));
        // The dry sine with its delay echo on top: the sine is there, nothing blew up.
        EXPECT_GT (enginetest::peak (played, (size_t) blockSize * 4), 0.4f) << blockSize;
        // The dry 0.5 sine plus its echo must stay under 2.0.
        EXPECT_LT (enginetest::peak (played), 2.0f) << blockSize;
    }
}

TEST (AmpEngineAudio, GateOffPassesAndGateOnSilencesQuietInput)
{
    kgm::AmpEngine engine;
    engine.prepare (rate, 512);
    // 1.0e-4 is −80 dBFS (20 × log10 1e-4).
    const auto quiet = constant (24000, 1.0e-4f);

    kgm::Settings off;
    // A threshold of −99.6 dB behaves as off: the quiet signal passes unchanged and the gate gain
    // stays at 1.
    off.gate = -99.6f;
    auto out = render (engine, quiet, 512, off);
    EXPECT_FLOAT_EQ (out.left.back(), 1.0e-4f);
    EXPECT_FLOAT_EQ (engine.gateGain.load(), 1.0f);

    kgm::Settings on;
    // A −40 dB threshold lies 40 dB above the signal, so the gain falls below 1e-3 and the output
    // below 1e-7.
    on.gate = -40.0f;
    out = render (engine, quiet, 512, on);
    EXPECT_LT (std::abs (out.left.back()), 1.0e-7f);
    EXPECT_LT (engine.gateGain.load(), 1.0e-3f);
}

TEST (AmpEngineAudio, BalanceMovesOneSideIntoTheOther)
{
    struct Case
    {
        float pan;
        float left;
        float right;
    };

    // With 0.25 on both sides: pan 1 moves all of the left into the right (0, 0.5); pan −0.5 moves
    // half of the right into the left (0.25 + 0.125 = 0.375 and 0.125); pan 0 leaves both sides at
    // 0.25.
    for (const auto c : { Case { 1.0f, 0.0f, 0.5f }, Case { -0.5f, 0.375f, 0.125f }, Case { 0.0f, 0.25f, 0.25f } })
    {
        kgm::AmpEngine engine;
        engine.prepare (rate, 256);
        kgm::Settings settings;
        settings.pan = c.pan;
        const auto out = render (engine, constant (9600, 0.25f), 256, settings);
        EXPECT_NEAR (out.left.back(), c.left, 1.0e-6f) << c.pan;
        EXPECT_NEAR (out.right.back(), c.right, 1.0e-6f) << c.pan;
    }
}

TEST (AmpEngineAudio, LimiterHoldsTheCeiling)
{
    const auto fullScale = enginetest::sine (1000.0, rate, 24000, 1.0f);

    kgm::AmpEngine engine;
    engine.prepare (rate, 256);
    kgm::Settings settings;
    // A ceiling of −6 dB is 0.501187. The full-scale peaks must stay at or below it, and the
    // reported gain ends near that value because the input peaks at 1.0.
    settings.limiter = -6.0f;
    const auto limited = render (engine, fullScale, 256, settings);

    EXPECT_LE (enginetest::peak (limited.left), dbToGain (-6.0f) + 1.0e-6f);
    EXPECT_LE (enginetest::peak (limited.right), dbToGain (-6.0f) + 1.0e-6f);
    EXPECT_NEAR (engine.limiterGain.load(), dbToGain (-6.0f), 0.01f);

    // −0.04 dB would be about 0.9954, yet the peak stays at 1.0 and the gain is exactly 1, so this
    // setting bypasses the limiter. Reusing the engine shows the gain recovers from the previous
    // run.
    settings.limiter = -0.04f;
    const auto open = render (engine, fullScale, 256, settings);
    EXPECT_NEAR (enginetest::peak (open.left, 12000), 1.0f, 1.0e-3f);
    EXPECT_EQ (engine.limiterGain.load(), 1.0f);
}

TEST (AmpEngineAudio, OneOutputGetsTheMeanOfBothSides)
{
    kgm::AmpEngine engine;
    engine.prepare (rate, 256);
    // A block in branch B makes the branch settings (panA, levelB) take effect.
    engine.addBlock (BlockType::eq, Lane::branchB, -1);

    // Branch A only on the right, branch B silent: left 0, right x. The balance is not applied.
    kgm::Settings settings;
    settings.panA = 1.0f;
    settings.levelB = -100.0f;
    settings.pan = -1.0f;
    // The last argument asks for one output channel: left 0 and right 0.4 average to 0.2. Pan −1
    // would otherwise have silenced the right part.
    const auto out = render (engine, constant (9600, 0.4f), 256, settings, 1);
    EXPECT_NEAR (out.left.back(), 0.2f, 1.0e-6f);
}

TEST (AmpEngineAudio, TunerFeedAndMute)
{
    kgm::AmpEngine engine;
    engine.prepare (rate, 256);
    // With the tuner fed and nothing else changed, the output is muted while the tuner gets the
    // input.
    engine.tunerFeed = true;

    std::vector<float> ramp (100000);
    // A rising ramp gives each sample its own value, so the tuner's copy can be matched position
    // by position.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.25f + 1.0e-6f * (float) i;

    const auto out = render (engine, ramp, 256);

    // The output fades out over 20 ms (960 samples) and then stays exactly silent.
    EXPECT_NEAR (out.left[479], ramp[479] * 0.5f, 1.0e-3f);
    // The 20 ms fade is 960 samples at 48 kHz, and sample 479, its midpoint, is at half gain.
    for (size_t i = 960; i < out.left.size(); ++i)
        ASSERT_EQ (out.left[i], 0.0f) << i;

    std::vector<float> newest (100000, -1.0f);
    // readTuner reports the feed's rate and fills only the newest 65536 samples; the rest of the
    // buffer keeps its −1.
    EXPECT_EQ (engine.readTuner (newest.data(), 100000), rate);
    for (size_t i = 0; i < 65536; ++i)
        ASSERT_EQ (newest[i], ramp[ramp.size() - 65536 + i]) << i;
    EXPECT_EQ (newest[65536], -1.0f);

    // A request for zero samples still reports the rate.
    EXPECT_EQ (engine.readTuner (newest.data(), 0), rate);
}

TEST (AmpEngineAudio, BusyRuntimeLockPassesTheInputStageOnly)
{
    kgm::AmpEngine engine;
    engine.prepare (rate, 256);
    const auto id = engine.addBlock (BlockType::eq, Lane::front, -1);
    // −20 dB is a gain of 0.1.
    engine.setLevel (id, -20.0f); // the chain is far quieter than its input

    kgm::Settings settings;
    settings.input = -6.0f;
    // 0.5 × 0.501 × 0.1 ≈ 0.0251, the input after the input stage and the block level.
    const auto chainOutput = 0.5f * dbToGain (-6.0f) * 0.1f;
    auto out = render (engine, constant (4800, 0.5f), 256, settings);
    ASSERT_NEAR (out.left.back(), chainOutput, 1.0e-5f);

    auto input = constant (256, 0.5f);
    std::vector<float> left (256), right (256);
    const float* inputs[] = { input.data() };
    float* outputs[] = { left.data(), right.data() };

    {
        // Holding the runtime lock on this thread makes process's try fail; the counter shows that
        // path allocates nothing.
        const juce::SpinLock::ScopedLockType busy (engine.getRuntimeLock());
        kgmtest::AllocationCounter allocations;
        engine.process (inputs, 1, outputs, 2, 256, settings); // returns at once: the lock is only tried
        EXPECT_EQ (allocations.count(), 0);
    }

    // The input stage ran; the chain did not, and the unprocessed input (twenty decibels
    // louder) is not played: the chain's last output fades to silence instead.
    EXPECT_NEAR (engine.inputPeak.load(), 0.5f * dbToGain (-6.0f), 1.0e-5f);
    // The fade out starts one step down, at 63/64 of the chain's last output, and reaches 0 at
    // sample 63 (1 − 64/64).
    EXPECT_NEAR (left[0], chainOutput * (1.0f - 1.0f / 64.0f), 1.0e-5f);
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_LE (left[i], chainOutput + 1.0e-6f) << i;
    for (size_t i = 63; i < left.size(); ++i)
        ASSERT_EQ (left[i], 0.0f) << i;

    // The chain fades back in over 64 samples.
    engine.process (inputs, 1, outputs, 2, 256, settings);
    // On the way back the fade starts at 1/64, is halfway (32/64) at sample 31 and at full level
    // after 64 samples.
    EXPECT_NEAR (left[0], chainOutput / 64.0f, 1.0e-6f);
    EXPECT_NEAR (left[31], chainOutput * 0.5f, 1.0e-6f);
    EXPECT_NEAR (left[100], chainOutput, 1.0e-6f);
}

TEST (AmpEngineAudio, BranchLevelsApplyOnlyWhenBranchBHoldsABlock)
{
    kgm::Settings settings;
    // With branch A alone the levels are ignored and 0.5 passes on both sides. With a block in B,
    // left gets only B (0.5 × 0.251 ≈ 0.126) and right gets A and B (0.5 × (0.251 + 0.501) ≈
    // 0.376).
    settings.levelA = -6.0f;
    settings.levelB = -12.0f;
    settings.panA = 1.0f;

    {
        kgm::AmpEngine engine;
        engine.prepare (rate, 256);
        engine.addBlock (BlockType::eq, Lane::branchA, -1);
        const auto out = render (engine, constant (9600, 0.5f), 256, settings);
        EXPECT_NEAR (out.left.back(), 0.5f, 1.0e-6f);
        EXPECT_NEAR (out.right.back(), 0.5f, 1.0e-6f);
    }
    {
        kgm::AmpEngine engine;
        engine.prepare (rate, 256);
        engine.addBlock (BlockType::eq, Lane::branchB, -1);
        const auto out = render (engine, constant (9600, 0.5f), 256, settings);
        // Branch A (the dry signal) only on the right; branch B on both sides.
        EXPECT_NEAR (out.left.back(), 0.5f * dbToGain (-12.0f), 1.0e-5f);
        EXPECT_NEAR (out.right.back(), 0.5f * (dbToGain (-12.0f) + dbToGain (-6.0f)), 1.0e-5f);
    }
}

TEST (AmpEngineAudio, BranchBIsDelayedToMeetBranchA)
{
    kgm::AmpEngine engine;
    engine.prepare (rate, 256);
    // The amp in A holds a 44.1 kHz model, which runs behind a rate change inside a 48 kHz chain
    // and gains latency. The EQ in B has none, so B must be delayed by the same amount.
    const auto amp = engine.addBlock (BlockType::amp, Lane::branchA, -1);
    engine.addBlock (BlockType::eq, Lane::branchB, -1);
    loadAndWait (engine, amp, enginetest::writeModelAtRate ("linear_100.nam", 44100.0, "linear_44k.nam"));

    const auto modelLatency = kgm::measuredLatency<kgm::NamResource::Container> (rate, 44100.0);
    ASSERT_GT (modelLatency, 0);
    EXPECT_EQ (engine.latency.load(), modelLatency);

    kgm::Settings settings;
    settings.levelA = -100.0f; // hear branch B alone
    auto input = constant (9600, 0.0f);
    // An impulse at 6000 must come out of B at 6000 plus the model's latency, at full size.
    input[6000] = 1.0f;
    const auto out = render (engine, input, 256, settings);

    const auto loudest = std::max_element (out.left.begin(), out.left.end(), [] (float x, float y)
                                           { return std::abs (x) < std::abs (y); });
    EXPECT_EQ (loudest - out.left.begin(), 6000 + modelLatency);
    EXPECT_NEAR (*loudest, 1.0f, 1.0e-6f);
}

// A model above the chain's rate runs behind a band-limited way down, which reaches further
// than the way up: the chain reports the delay measured for it, and an impulse through a model
// that changes nothing comes out there.
TEST (AmpEngineAudio, AModelAboveTheChainRateComesOutAtTheReportedLatency)
{
    // Each model rate lies above the 48 kHz chain rate.
    for (const auto modelRate : { 88200.0, 96000.0, 192000.0 })
    {
        // Each rate writes its own file name, so no model file is overwritten by the next.
        const auto identity = enginetest::writeIdentityModel (modelRate, "identity-" + juce::String ((int) modelRate) + ".nam");
        kgm::AmpEngine engine;
        engine.prepare (rate, 256);
        const auto amp = engine.addBlock (BlockType::amp, Lane::front, -1);
        loadAndWait (engine, amp, identity);

        const auto modelLatency = kgm::measuredLatency<kgm::NamResource::Container> (rate, modelRate);
        ASSERT_GT (modelLatency, 0);
        EXPECT_EQ (engine.latency.load(), modelLatency) << modelRate;

        auto input = constant (9600, 0.0f);
        input[6000] = 0.5f;
        const auto out = render (engine, input, 256);
        const auto loudest = std::max_element (out.left.begin(), out.left.end(), [] (float x, float y)
                                               { return std::abs (x) < std::abs (y); });
        // Within one sample of the reported latency, and more than half of the 0.5 impulse
        // survives.
        EXPECT_NEAR ((double) (loudest - out.left.begin()), 6000.0 + engine.latency.load(), 1.0) << modelRate;
        EXPECT_GT (std::abs (*loudest), 0.25f) << modelRate;
    }
}

// One cabinet, stored at 48 kHz and at another rate, in branches A and B at 0 dB: the two
// must meet sample for sample and at the same level, so the blend sounds as two 48 kHz copies
// do (within 1 dB from 100 Hz to 10 kHz, where a delay of a millisecond between them cut
// notches of 40 dB), and no latency is reported for it.
TEST (AmpEngineAudio, OneCabinetAtTwoRatesInTheTwoBranchesSumsWithoutNotches)
{
    const auto cabinet = enginetest::BandLimitedResponse::cabinet();

    // Writes the cabinet's response, sampled at the given rate, to a scratch float WAV file.
    const auto fileAt = [&cabinet] (double fileRate)
    {
        auto file = enginetest::scratchFile ("cabinet-" + juce::String ((int) fileRate) + ".wav");
        const auto bytes = enginetest::floatWav (cabinet.sampled (fileRate), fileRate);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };

    const auto blend = [&fileAt] (double rateA, double rateB)
    {
        kgm::AmpEngine engine;
        engine.prepare (rate, 256);
        const auto a = engine.addBlock (BlockType::cab, Lane::branchA, -1);
        const auto b = engine.addBlock (BlockType::cab, Lane::branchB, -1);
        loadAndWait (engine, a, fileAt (rateA));
        loadAndWait (engine, b, fileAt (rateB));
        // Neither file rate adds reported latency.
        EXPECT_EQ (engine.latency.load(), 0) << rateB;

        auto input = constant (4096, 0.0f);
        input[0] = 0.05f;
        return render (engine, input, 256).left;
    };

    const auto twoCopies = blend (48000.0, 48000.0);

    std::vector<double> frequencies;
    // Semitone steps (ratio 2^(1/12)) from 100 Hz up to 10 kHz, about 80 frequencies.
    for (auto f = 100.0; f <= 10000.0; f *= std::pow (2.0, 1.0 / 12.0))
        frequencies.push_back (f);

    auto loudest = -1000.0;
    for (auto f : frequencies)
        loudest = std::max (loudest, enginetest::dftGainDb (twoCopies, f, rate));

    for (const auto other : { 44100.0, 96000.0, 88200.0 })
    {
        const auto mixed = blend (48000.0, other);

        for (auto f : frequencies)
        {
            const auto expected = enginetest::dftGainDb (twoCopies, f, rate);

            // Only frequencies within 40 dB of the loudest are compared, so deep dips in the
            // reference response need not match.
            if (expected > loudest - 40.0)
            {
                EXPECT_NEAR (enginetest::dftGainDb (mixed, f, rate), expected, 1.0) << other << " Hz in branch B, at " << f << " Hz";
            }
        }
    }
}

TEST (AmpEngineAudio, ChainLatencyBehindAFortyFourKilohertzHost)
{
    kgm::AmpEngine engine;
    // Both host and model run at 44.1 kHz, while the chain runs at 48 kHz in between.
    engine.prepare (44100.0, 512);
    const auto amp = engine.addBlock (BlockType::amp, Lane::front, -1);
    loadAndWait (engine, amp, enginetest::writeModelAtRate ("linear_100.nam", 44100.0, "linear_44k.nam"));

    const auto pair = kgm::measuredLatency<kgm::ResamplerPair::Standard> (44100.0, 48000.0);
    const auto model = kgm::measuredLatency<kgm::NamResource::Container> (48000.0, 44100.0);
    // The latency is the pair's own plus the model's latency at 48 kHz, converted to host samples
    // (× 44100 / 48000) and rounded.
    EXPECT_EQ (engine.latency.load(), pair + (int) std::nearbyint (model * 44100.0 / 48000.0));
    // The block reports the model file's own rate, not the chain's.
    EXPECT_EQ (engine.namInfo (amp).sampleRate, 44100.0);

    // Only the longer branch counts; a model in branch A alone counts with branch B empty.
    engine.moveBlock (amp, Lane::branchA, -1);
    // A model in branch A alone counts with branch B empty.
    EXPECT_EQ (engine.latency.load(), pair + (int) std::nearbyint (model * 44100.0 / 48000.0));
    engine.addBlock (BlockType::eq, Lane::branchB, -1);
    // An EQ in branch B does not shorten the longer branch's latency.
    EXPECT_EQ (engine.latency.load(), pair + (int) std::nearbyint (model * 44100.0 / 48000.0));
}

double loudnessOf (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    // Reads metadata.loudness from the model's JSON; it is called only for a model that states its
    // loudness.
    return nlohmann::json::parse (in)["metadata"]["loudness"].get<double>();
}

TEST (AmpEngineAudio, NormalisationBringsStatedLoudnessToMinusEighteen)
{
    struct Case
    {
        const char* model;
        bool statesLoudness;
    };

    // wavenet.nam states its loudness and linear_100.nam does not.
    for (const auto c : { Case { "wavenet.nam", true }, Case { "linear_100.nam", false } })
    {
        kgm::AmpEngine engine;
        engine.prepare (rate, 256);
        const auto amp = engine.addBlock (BlockType::amp, Lane::front, -1);
        loadAndWait (engine, amp, namFile (c.model));

        // The same model, played once with and once without normalisation from the same state.
        const auto input = enginetest::sine (220.0, rate, 2560, 0.3f);
        kgm::Settings plain;
        plain.normalize = false;
        kgm::Settings normalised;

        // prepare before each render, so that both renders start from the same state, as the
        // comment above needs.
        engine.prepare (rate, 256);
        const auto reference = render (engine, input, 256, plain);
        engine.prepare (rate, 256);
        const auto out = render (engine, input, 256, normalised);

        // The expected gain is 10^((−18 − L) / 20); a stated loudness of −12 gives 10^(−0.3) ≈
        // 0.501, and no stated loudness gives 1.
        const auto expected = c.statesLoudness ? std::pow (10.0, (-18.0 - loudnessOf (namFile (c.model))) / 20.0) : 1.0;
        // Every 97th sample from 100 on is compared.
        for (size_t i = 100; i < input.size(); i += 97)
            EXPECT_NEAR (out.left[i], reference.left[i] * expected, 1.0e-5) << c.model << " at " << i;
    }
}

TEST (AmpEngineAudio, EveryTestModelPlaysInAnAmpBlock)
{
    // Every .nam file in the folder that holds A2.nam; the folder must hold at least ten.
    const auto files = enginetest::namFile ("A2.nam").getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.nam");
    ASSERT_GE (files.size(), 10);

    kgm::AmpEngine engine;
    engine.prepare (44100.0, 512);
    const auto amp = engine.addBlock (BlockType::amp, Lane::front, -1);
    engine.addBlock (BlockType::cab, Lane::front, -1);
    const auto input = enginetest::sine (110.0, 44100.0, 8192, 0.5f);

    for (const auto& file : files)
    {
        loadAndWait (engine, amp, file);
        EXPECT_EQ (engine.namInfo (amp).path, file.getFullPathName());

        const auto out = render (engine, input, 512);
        EXPECT_TRUE (enginetest::allFinite (out.left) && enginetest::allFinite (out.right)) << file.getFileName();
        // Each model must play finite samples with an audible level.
        EXPECT_GT (enginetest::peak (out.left, 4096), 1.0e-4f) << file.getFileName();
    }
}

TEST (AmpEngineAudio, AmpThatIsOffPassesTheMonoSumWithoutGains)
{
    kgm::AmpEngine engine;
    engine.prepare (rate, 256);
    const auto amp = engine.addBlock (BlockType::amp, Lane::front, -1);
    loadAndWait (engine, amp, namFile ("wavenet.nam"));
    engine.setLevel (amp, -20.0f);
    engine.setInputGain (amp, 12.0f);
    // Level −20 and input gain +12 are both set, yet the block is off, so the output must equal
    // the input exactly.
    engine.setOn (amp, false);

    const auto input = enginetest::sine (220.0, rate, 2560, 0.3f);
    const auto out = render (engine, input, 256);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_FLOAT_EQ (out.left[i], input[i]) << i;
}

TEST (AmpEngineAudio, CabSwitchedOffCrossfadesToTheDrySignalWithinOneChunk)
{
    kgm::AmpEngine engine;
    engine.prepare (rate, 256);
    const auto cab = engine.addBlock (BlockType::cab, Lane::front, -1);
    loadAndWait (engine, cab, enginetest::writeImpulseResponse ("off.wav"));

    const auto input = enginetest::sine (440.0, rate, 2048, 0.3f);
    auto wet = render (engine, std::vector<float> (input.begin(), input.begin() + 1024), 256);
    // While on, the cab colours the sound.
    EXPECT_GT (std::abs (wet.left[1000] - input[1000]), 1.0e-3f); // the cab colours the sound

    engine.setOn (cab, false);
    // The second render continues the sine from sample 1024, so out.left[i] lines up with
    // input[1024 + i].
    const auto out = render (engine, std::vector<float> (input.begin() + 1024, input.end()), 256);

    // The first chunk glides from the cab to the dry signal and ends on it; then only dry.
    EXPECT_GT (std::abs (out.left[10] - input[1034]), 1.0e-3f);
    // The crossfade fills the first chunk of 256 and ends on the dry signal at its last sample.
    for (size_t i = 255; i < out.left.size(); ++i)
        ASSERT_FLOAT_EQ (out.left[i], input[1024 + i]) << i;
}

TEST (AmpEngineAudio, BlockLevelsInDecibels)
{
    struct Case
    {
        float dB;
        float gain;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();

    // −100 dB and NaN both give silence, and −99.9 dB gives 10^(−4.995) ≈ 1.0116e-5. The tolerance
    // is relative, plus 1e-12 so that the zero cases can pass.
    for (const auto c : { Case { -100.0f, 0.0f }, Case { -99.9f, 1.0116e-5f }, Case { -6.0f, 0.501187f }, Case { nan, 0.0f } })
    {
        kgm::AmpEngine engine;
        engine.prepare (rate, 256);
        const auto id = engine.addBlock (BlockType::eq, Lane::front, -1);
        engine.setLevel (id, c.dB);

        const auto out = render (engine, constant (1024, 1.0f), 256);
        EXPECT_NEAR (out.left.back(), c.gain, c.gain * 1.0e-3f + 1.0e-12f) << c.dB;
    }
}

TEST (AmpEngineAudio, StateOfBlocksThatStayCarriesOverEdits)
{
    // An equaliser with a band fading in: a fresh start would fade it in again.
    auto makeEngine = [] (kgm::AmpEngine& engine)
    {
        engine.prepare (rate, 256);
        // Ids on a fresh engine start at 0, which the literal ids below rely on.
        engine.addBlock (BlockType::eq, Lane::front, -1); // 0
        engine.addBlock (BlockType::eq, Lane::front, -1); // 1
        // Band 3: a bell at 1 kHz with +12 dB, the band that fades in.
        engine.setBand (0, 3, { true, kgm::EqBandType::bell, 1000.0f, 12.0f, 1.0f, 1 });
        engine.setLevel (0, -3.0f);
    };

    const auto input = enginetest::sine (1000.0, rate, 2048, 0.2f);

    struct Case
    {
        const char* label;
        std::function<void (kgm::AmpEngine&)> edit;
        bool keepsState;
    };

    // Moving, adding and setting the same chain again keep the EQ's state. Removing it and adding
    // it back with the same settings restarts the fade, even if it is moved away and back before a
    // chunk runs.
    const Case cases[] = {
        { "move to the back", [] (kgm::AmpEngine& e)
          { e.moveBlock (0, Lane::back, -1); },
          true },
        { "another block added", [] (kgm::AmpEngine& e)
          { e.addBlock (BlockType::cab, Lane::back, -1); },
          true },
        { "same chain again", [] (kgm::AmpEngine& e)
          { e.setChain (e.getBlocks()); },
          true },
        { "removed and added again", [] (kgm::AmpEngine& e)
          {
              auto block = e.getBlocks()[0];
              e.removeBlock (0);
              e.addBlock (BlockType::eq, Lane::front, 0);
              e.setEq (0, block.eq);
              e.setLevel (0, block.level);
          },
          false },
        { "added again, then moved before any chunk ran", [] (kgm::AmpEngine& e)
          {
              auto block = e.getBlocks()[0];
              e.removeBlock (0);
              e.addBlock (BlockType::eq, Lane::front, 0);
              e.setEq (0, block.eq);
              e.setLevel (0, block.level);
              e.moveBlock (0, Lane::back, -1);
              e.moveBlock (0, Lane::front, 0);
          },
          false },
    };

    for (const auto& c : cases)
    {
        kgm::AmpEngine reference, edited;
        makeEngine (reference);
        makeEngine (edited);
        (void) render (reference, input, 256);
        (void) render (edited, input, 256);

        // Both engines have run one render before the edit; the first 64 samples afterwards show
        // whether the edited engine restarted its fade.
        c.edit (edited);
        const auto a = render (reference, input, 256);
        const auto b = render (edited, input, 256);

        float difference = 0.0f;
        for (size_t i = 0; i < 64; ++i)
            difference = std::max (difference, std::abs (a.left[i] - b.left[i]));

        if (c.keepsState)
            EXPECT_LT (difference, 1.0e-6f) << c.label;
        else
            EXPECT_GT (difference, 1.0e-3f) << c.label;
    }
}

TEST (AmpEngineAudio, NothingNonFiniteLeavesTheChain)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    kgm::AmpEngine engine;
    engine.prepare (rate, 256);
    const auto amp = engine.addBlock (BlockType::amp, Lane::front, -1);
    const auto cab = engine.addBlock (BlockType::cab, Lane::front, -1);
    const auto eq = engine.addBlock (BlockType::eq, Lane::branchA, -1);
    const auto delay = engine.addBlock (BlockType::delay, Lane::branchB, -1);
    const auto reverb = engine.addBlock (BlockType::reverb, Lane::back, -1);
    loadAndWait (engine, amp, namFile ("lstm.nam"));
    loadAndWait (engine, cab, enginetest::writeImpulseResponse ("cab.wav"));

    // Values a damaged state file could hold.
    kgm::EqSettings wild;
    // Zero, huge, NaN, infinite and negative frequencies, gains and widths, plus a slope of 99.
    wild.bands[0] = { true, kgm::EqBandType::bell, 0.0f, 1.0e9f, 0.0f, 1 };
    wild.bands[1] = { true, kgm::EqBandType::lowCut, nan, 0.0f, nan, 99 };
    wild.bands[2] = { true, kgm::EqBandType::highShelf, inf, -inf, inf, 1 };
    wild.bands[3] = { true, kgm::EqBandType::notch, -5.0f, nan, -1.0f, 1 };
    for (const auto id : { amp, cab, eq })
    {
        engine.setEq (id, wild);
        engine.setEqOptions (id, true, id == amp, nan);
        engine.setInputGain (id, inf);
    }
    // An infinite block level on the EQ.
    engine.setLevel (eq, inf);
    for (const auto id : { delay, reverb })
        for (int v = 0; v < 10; ++v)
            engine.setFxValue (id, v, v % 2 == 0 ? nan : inf);

    auto input = enginetest::sine (110.0, rate, 9600, 0.5f);
    // Non-finite samples in the input itself.
    input[300] = nan;
    input[301] = inf;

    kgm::Settings settings;
    settings.gate = -60.0f;
    const auto out = render (engine, input, 256, settings);
    EXPECT_TRUE (enginetest::allFinite (out.left));
    EXPECT_TRUE (enginetest::allFinite (out.right));
    EXPECT_TRUE (std::isfinite (engine.outputPeak.load()));
}

TEST (AmpEngineAudio, ProcessAllocatesNothingForAFullChain)
{
    // At 48 kHz there is no resampler pair; at 44.1 kHz there is.
    for (const auto hostRate : { 48000.0, 44100.0 })
    {
        kgm::AmpEngine engine;
        engine.prepare (hostRate, 512);
        const auto amp = engine.addBlock (BlockType::amp, Lane::front, -1);
        const auto cab = engine.addBlock (BlockType::cab, Lane::front, -1);
        engine.addBlock (BlockType::eq, Lane::branchA, -1);
        engine.addBlock (BlockType::delay, Lane::branchA, -1);
        engine.addBlock (BlockType::reverb, Lane::branchB, -1);
        const auto slowAmp = engine.addBlock (BlockType::amp, Lane::branchB, -1);
        const auto eq = engine.addBlock (BlockType::eq, Lane::back, -1);
        loadAndWait (engine, amp, namFile ("wavenet.nam"));
        // A second amp holds a 44.1 kHz model, so that a model resampler runs too.
        loadAndWait (engine, slowAmp, enginetest::writeModelAtRate ("lstm.nam", 44100.0, "lstm_44k.nam"));
        loadAndWait (engine, cab, enginetest::writeImpulseResponse ("full.wav", 44100.0, 4000));
        engine.setBand (eq, 1, { true, kgm::EqBandType::bell, 500.0f, 6.0f, 1.0f, 1 });
        engine.setEqOptions (amp, true, false, -1.0f);
        engine.tunerFeed = true;
        engine.muteWhileTuning = false;

        kgm::Settings settings;
        settings.gate = -70.0f;
        settings.limiter = -3.0f;
        settings.pan = 0.3f;
        settings.calibrate = true;
        settings.levelB = -6.0f;

        const auto input = enginetest::sine (196.0, hostRate, 4096, 0.4f);
        std::vector<float> left (4096), right (4096);
        const float* inputs[] = { input.data() };
        float* outputs[] = { left.data(), right.data() };
        // This chunk stays outside the count.
        engine.process (inputs, 1, outputs, 2, 512, settings); // the first chunk starts the blocks

        // Skips the rest on builds without the counter; the first chunk has already run outside
        // the count.
        KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
        kgmtest::AllocationCounter allocations;
        // Lengths below, above and far above the announced 512, and a single sample.
        for (const auto n : { 512, 480, 560, 4096, 1 })
            engine.process (inputs, 1, outputs, 2, n, settings);
        // Edits while counting: switching the cab off and changing a band must not allocate on the
        // chunks that apply them.
        engine.setOn (cab, false);
        engine.setBand (eq, 2, { true, kgm::EqBandType::highCut, 3000.0f, 0.0f, 0.7f, 3 });
        // The count so far is saved, and a new counter covers the chunks after the edits.
        const auto counted = allocations.count();
        kgmtest::AllocationCounter afterEdits;
        for (int i = 0; i < 4; ++i)
            engine.process (inputs, 1, outputs, 2, 512, settings);

        EXPECT_EQ (counted, 0) << hostRate;
        EXPECT_EQ (afterEdits.count(), 0) << hostRate;
        EXPECT_TRUE (enginetest::allFinite (left));
        EXPECT_GT (enginetest::peak (left), 0.0f);
    }
}
} // namespace

namespace
{
TEST (AmpEngineAudio, EditsWhileTheAudioThreadPlays)
{
    kgm::AmpEngine engine;
    // The host rate is 44.1 kHz, so the resampler pair runs under the edits too.
    engine.prepare (44100.0, 256);
    const auto ir = enginetest::writeImpulseResponse ("stress.wav", 44100.0, 3000);
    const auto model = namFile ("lstm.nam");

    // Flags shared with the audio thread, which is why they are atomic.
    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    std::atomic<int> chunks { 0 };

    // A stand-in for the host's audio thread: blocks of varying length, as fast as it can.
    std::thread audio ([&]
                       {
        const auto input = enginetest::sine (196.0, 44100.0, 1024, 0.4f);
        std::vector<float> left (1024), right (1024);
        const float* inputs[] = { input.data() };
        float* outputs[] = { left.data(), right.data() };
        kgm::Settings settings;
        settings.limiter = -1.0f;
        int n = 1;

        while (! stop.load())
        {
            // The length cycles through 37 to 736, all within the 1024 buffers: from 1 it goes 38,
            // 75, 112 and on.
            n = n % 700 + 37;
            engine.process (inputs, 1, outputs, 2, n, settings);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                    finite = false;
            // Counts the chunks the audio thread finished.
            ++chunks;
        } });

    // 1.5 seconds of edits.
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    // A fixed seed makes the sequence of edits repeat from run to run, though not its timing
    // against the audio thread.
    std::mt19937 random (5);

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const auto type = (BlockType) (random() % 5);
        const auto lane = (Lane) (random() % 4);

        switch (random() % 9)
        {
            case 0:
            case 1:
                // The position is drawn from −1 to 2; a negative id means nothing was added, and
                // it is skipped.
                if (const auto id = engine.addBlock (type, lane, (int) (random() % 4) - 1); id >= 0)
                {
                    // Only about one amp in four gets a model, while each new cab gets the impulse
                    // response.
                    if (type == BlockType::amp && random() % 4 == 0)
                        engine.loadFile (id, model);
                    else if (type == BlockType::cab)
                        engine.loadFile (id, ir);
                }
                break;
            case 2:
                if (! engine.getBlocks().empty())
                    engine.removeBlock (engine.getBlocks()[random() % engine.getBlocks().size()].id);
                break;
            case 3:
                if (! engine.getBlocks().empty())
                    engine.moveBlock (engine.getBlocks()[random() % engine.getBlocks().size()].id, lane, (int) (random() % 5) - 1);
                break;
            case 4:
                if (! engine.getBlocks().empty())
                {
                    const auto id = engine.getBlocks()[random() % engine.getBlocks().size()].id;
                    // Random band settings: any of 8 bands, frequency 0 to 19999, gain −15 to +14,
                    // width 0 to 9.9.
                    engine.setBand (id, (int) (random() % 8), { true, (kgm::EqBandType) (random() % 7), (float) (random() % 20000), (float) (random() % 30) - 15.0f, 0.1f * (float) (random() % 100), (int) (random() % 6) });
                    engine.setOn (id, random() % 2 == 0);
                    engine.setLevel (id, (float) (random() % 40) - 30.0f);
                    engine.setFxValue (id, (int) (random() % 10), (float) (random() % 1000));
                }
                break;
            case 5:
                engine.setLowLatency (random() % 2 == 0);
                break;
            case 6:
                // setChain runs in one of eight draws of this case.
                if (random() % 8 == 0)
                    engine.setChain (engine.getBlocks());
                break;
            case 7:
                if (! engine.getBlocks().empty())
                    engine.duplicateBlock (engine.getBlocks()[random() % engine.getBlocks().size()].id);
                break;
            default:
                // Every draw of 8 pumps messages instead of editing.
                kgmtest::pumpMessages (2); // deliver finished loads
                break;
        }
    }

    // The audio thread is stopped before waiting for loads, so that it no longer uses the engine.
    stop = true;
    audio.join();
    // Waits up to 30 s until no block is still loading, so no load is left running when the engine
    // goes away.
    kgmtest::pumpUntil ([&]
                        {
                            const auto blocks = engine.getBlocks();
                            return std::none_of (blocks.begin(), blocks.end(), [&] (const kgm::Block& b)
                                                 { return engine.isLoading (b.id); }); },
                        30000);

    EXPECT_TRUE (finite.load());
    // More than 100 chunks show the audio thread kept running during the edits.
    EXPECT_GT (chunks.load(), 100);
}
} // namespace
