#include "BandLimitedResponse.h"

#include "engine/ImpulseResponse.h"
#include "engine/IrRateConverter.h"
#include "services/Translation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <random>
#include <thread>

namespace
{
using enginetest::BandLimitedResponse;

constexpr double processingRate = 48000.0;

/** The response stored at `fileRate` in a float WAV, loaded for a 48 kHz chain. */
std::shared_ptr<kgm::IrResource> loadAt (const BandLimitedResponse& response, double fileRate)
{
    const auto bytes = enginetest::floatWav (response.sampled (fileRate), fileRate);
    std::shared_ptr<kgm::IrResource> resource;
    const auto error = kgm::loadImpulseResponse (bytes.getData(), bytes.getSize(), "cab.wav", processingRate, resource);
    EXPECT_TRUE (error.isEmpty()) << error;
    return resource;
}

std::vector<float> tapsOf (const std::shared_ptr<kgm::IrResource>& resource)
{
    return resource != nullptr ? enginetest::appliedTaps (*resource->convolver, resource->convolver->getIrLength()) : std::vector<float> {};
}

/** Expects `taps` to play as `response` stored at 48 kHz and normalised there: the loudest
    moment on the same sample, and the level from 100 Hz up to `highest` within 0.5 dB of the
    closed-form spectrum's. Levels more than 40 dB below the band's loudest are not compared:
    there a rounding error moves the decibels. */
void expectPlaysAsAtFortyEightKilohertz (const std::vector<float>& taps, const BandLimitedResponse& response, double highest, const std::string& what)
{
    const auto at48 = response.sampled (processingRate);
    const auto* samples = at48.getReadPointer (0);
    EXPECT_NEAR (enginetest::loudestSample (taps), enginetest::loudestSample ({ samples, samples + at48.getNumSamples() }), 1) << what;

    std::vector<double> frequencies;
    for (auto f = 100.0; f <= highest * 1.0001; f *= std::pow (2.0, 1.0 / 6.0))
        frequencies.push_back (f);

    auto loudest = -1000.0;
    for (auto f : frequencies)
        loudest = std::max (loudest, response.normalisedGainDb (f, processingRate));

    for (auto f : frequencies)
    {
        const auto expected = response.normalisedGainDb (f, processingRate);

        if (expected > loudest - 40.0)
        {
            EXPECT_NEAR (enginetest::dftGainDb (taps, f, processingRate), expected, 0.5) << what << ", at " << f << " Hz";
        }
    }
}

// One response, defined in continuous time, stored at many rates: every file must play in a
// 48 kHz chain as the 48 kHz file does. Its loudest moment lands on the same sample (the
// conversion adds no delay), and its level from 100 Hz up to 10 kHz (or below what the file's
// rate can hold) lies within 0.5 dB of the level the closed-form spectrum gives for the
// response stored at 48 kHz and normalised there. Levels more than 40 dB below the band's
// loudest are not compared: there a rounding error moves the decibels.
TEST (IrRateConversion, TheSameResponseAtAnyRatePlaysAsItDoesAtFortyEightKilohertz)
{
    struct Case
    {
        const char* what;
        BandLimitedResponse response;
        double fileRate;
        double highest; // Hz: the top of the compared band
    };

    const auto atTheEnd = BandLimitedResponse ({ { 1.0, 0.995, 0.0, 3000.0 }, { 0.3, 0.9975, 5000.0, 2000.0 } }, 1.0);

    for (const auto& c : { Case { "cabinet at 44.1 kHz", BandLimitedResponse::cabinet(), 44100.0, 10000.0 },
                           Case { "cabinet at 48 kHz", BandLimitedResponse::cabinet(), 48000.0, 10000.0 },
                           Case { "cabinet at 88.2 kHz", BandLimitedResponse::cabinet(), 88200.0, 10000.0 },
                           Case { "cabinet at 96 kHz", BandLimitedResponse::cabinet(), 96000.0, 10000.0 },
                           Case { "cabinet at 192 kHz", BandLimitedResponse::cabinet(), 192000.0, 10000.0 },
                           Case { "64 samples at 44.1 kHz", BandLimitedResponse::shortOne(), 44100.0, 10000.0 },
                           Case { "the same 1.45 ms at 96 kHz", BandLimitedResponse::shortOne(), 96000.0, 10000.0 },
                           Case { "the same 1.45 ms at 88.2 kHz", BandLimitedResponse::shortOne(), 88200.0, 10000.0 },
                           Case { "narrow band at 8 kHz", BandLimitedResponse::narrow(), 8000.0, 3000.0 },
                           Case { "narrow band at 44.1 kHz", BandLimitedResponse::narrow(), 44100.0, 3000.0 },
                           Case { "a second at 44.1 kHz, all at its end", atTheEnd, 44100.0, 10000.0 } })
    {
        const auto resource = loadAt (c.response, c.fileRate);
        ASSERT_NE (resource, nullptr) << c.what;
        const auto taps = tapsOf (resource);

        // The whole file is there: the converted response reaches at least as far in time.
        const auto fileLength = resource->ir.getNumSamples();
        EXPECT_GE ((int) taps.size(), (int) std::ceil (fileLength * processingRate / c.fileRate)) << c.what;

        expectPlaysAsAtFortyEightKilohertz (taps, c.response, c.highest, c.what);
    }
}

// Content above 24 kHz in a 96 or 192 kHz file has no place in a 48 kHz chain: converted, it
// must not fold back into the band (30 kHz would land on 18 kHz, 60 kHz on 12 kHz). Nothing of
// it may remain within 90 dB of its own level in the file.
TEST (IrRateConversion, DownsamplingFoldsNothingIntoTheBand)
{
    for (const auto& [fileRate, burst] : { std::pair { 96000.0, 30000.0 }, std::pair { 192000.0, 60000.0 }, std::pair { 96000.0, 40000.0 } })
    {
        const auto response = BandLimitedResponse::ultrasonic (burst);
        const auto taps = tapsOf (loadAt (response, fileRate));
        ASSERT_FALSE (taps.empty());

        const auto own = response.normalisedGainDb (burst, fileRate);

        for (auto f = 100.0; f <= 20000.0; f += 100.0)
            ASSERT_LT (enginetest::dftGainDb (taps, f, processingRate), own - 90.0) << burst << " Hz at " << fileRate << " Hz, seen at " << f << " Hz";
    }
}

// A rate below 8 kHz cannot hold a cabinet's sound, and the conversion's kernel, which reaches
// 64 samples of the lower rate to each side, would stretch a 1 Hz file over a minute of taps
// (a 52-byte file costing 120 MB and fifteen cabinets' work per block): such files are
// refused as unreadable. Whatever rate a response comes at, even past that check, its
// converted form never outgrows the second the engine keeps plus 8 ms of tail; and a file at
// 8 kHz still plays at the level and on the sample of the same response at 48 kHz.
TEST (IrRateConversion, RatesTooLowToHoldAResponseAreRefusedAndNoneOutgrowsTheKeptSecond)
{
    // One second and 8 ms at 48 kHz, counting both ends.
    constexpr int longest = 48000 + 384 + 1;

    // A second of response with content below 3 kHz: loudest at 3 ms, with a late echo.
    const BandLimitedResponse response ({ { 1.0, 0.003, 800.0, 300.0 }, { 0.4, 0.9, 1500.0, 200.0 } }, 1.0);

    struct Case
    {
        double fileRate;
        bool loads;
    };

    for (const auto& c : { Case { 1.0, false },
                           Case { 2.0, false },
                           Case { 10.0, false },
                           Case { 100.0, false },
                           Case { 7999.0, false },
                           Case { 8000.0, true } })
    {
        const auto what = std::to_string ((int) c.fileRate) + " Hz";
        const auto samples = response.sampled (c.fileRate); // its whole second at that rate
        const auto bytes = enginetest::floatWav (samples, c.fileRate);
        ASSERT_GT (bytes.getSize(), 0u) << what;

        std::shared_ptr<kgm::IrResource> resource;
        const auto error = kgm::loadImpulseResponse (bytes.getData(), bytes.getSize(), "cab.wav", processingRate, resource);
        EXPECT_EQ (error, c.loads ? juce::String() : i18n::tr ("Keine lesbare Audiodatei")) << what;
        EXPECT_EQ (resource != nullptr, c.loads) << what;

        // Made straight from the samples, past the reader's check, the response is bounded too.
        const auto made = kgm::makeIrResource (samples, c.fileRate, {}, processingRate);
        ASSERT_NE (made, nullptr) << what;
        EXPECT_LE (made->convolver->getIrLength(), longest) << what;

        if (resource != nullptr)
        {
            EXPECT_EQ (resource->ir.getNumSamples(), (int) c.fileRate) << what;
            EXPECT_LE (resource->convolver->getIrLength(), longest) << what;
            EXPECT_GE (resource->convolver->getIrLength(), 48000) << what;
            expectPlaysAsAtFortyEightKilohertz (tapsOf (resource), response, 3000.0, what);
        }
    }
}

// A conversion whose owner is going away (a processor being destroyed while it reads a state)
// looks at its stop flag as it goes: raised, it ends within moments and leaves nothing, neither
// a half-converted response nor a resource.
TEST (IrRateConversion, ARaisedStopEndsAConversionEarlyWithNothingMade)
{
    using Clock = std::chrono::steady_clock;
    const auto millisecondsSince = [] (Clock::time_point start)
    { return std::chrono::duration<double, std::milli> (Clock::now() - start).count(); };

    // The slowest conversion there is: a second of stereo at 768 kHz.
    constexpr double fileRate = 768000.0;
    juce::AudioBuffer<float> response (2, (int) fileRate);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < response.getNumSamples(); ++i)
            response.setSample (c, i, noise (random) * std::exp (-4.0f * (float) i / (float) fileRate));

    // Raised before it begins.
    const std::atomic<bool> stopped { false };
    EXPECT_FALSE (kgm::IrRateConverter::convert (response, fileRate, processingRate, &stopped).has_value());
    EXPECT_EQ (kgm::makeIrResource (response, fileRate, {}, processingRate, &stopped), nullptr);

    // How long the whole conversion takes here and now.
    const std::atomic<bool> going { true };
    const auto wholeStarted = Clock::now();
    ASSERT_NE (kgm::makeIrResource (response, fileRate, {}, processingRate, &going), nullptr);
    const auto whole = millisecondsSince (wholeStarted);

    // Raised 20 ms into another. A conversion that ignores the flag goes on for the rest of
    // its whole; one descheduled on a loaded machine may miss the bound once, so the best of
    // three tries counts.
    double bestAfterRaising = whole;

    for (int attempt = 0; attempt < 3 && bestAfterRaising >= whole / 2; ++attempt)
    {
        std::atomic<bool> keepGoing { true };
        auto conversion = std::async (std::launch::async, [&]
                                      { return kgm::makeIrResource (response, fileRate, {}, processingRate, &keepGoing); });
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        const auto raised = Clock::now();
        keepGoing = false;

        ASSERT_EQ (conversion.wait_for (std::chrono::seconds (60)), std::future_status::ready);
        bestAfterRaising = std::min (bestAfterRaising, millisecondsSince (raised));
        EXPECT_EQ (conversion.get(), nullptr) << "a stopped conversion made a response";
    }

    EXPECT_LT (bestAfterRaising, whole / 2) << "the conversion went on for " << bestAfterRaising << " of its " << whole << " ms";
}
} // namespace
