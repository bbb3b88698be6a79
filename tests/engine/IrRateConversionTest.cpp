#include "BandLimitedResponse.h"

#include "engine/ImpulseResponse.h"
#include "engine/IrRateConverter.h"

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

        const auto at48 = c.response.sampled (processingRate);
        const auto* samples = at48.getReadPointer (0);
        EXPECT_NEAR (enginetest::loudestSample (taps), enginetest::loudestSample ({ samples, samples + at48.getNumSamples() }), 1) << c.what;

        std::vector<double> frequencies;
        for (auto f = 100.0; f <= c.highest * 1.0001; f *= std::pow (2.0, 1.0 / 6.0))
            frequencies.push_back (f);

        auto loudest = -1000.0;
        for (auto f : frequencies)
            loudest = std::max (loudest, c.response.normalisedGainDb (f, processingRate));

        for (auto f : frequencies)
        {
            const auto expected = c.response.normalisedGainDb (f, processingRate);

            if (expected > loudest - 40.0)
            {
                EXPECT_NEAR (enginetest::dftGainDb (taps, f, processingRate), expected, 0.5) << c.what << ", at " << f << " Hz";
            }
        }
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

    // Raised 20 ms into another.
    std::atomic<bool> keepGoing { true };
    auto conversion = std::async (std::launch::async, [&]
                                  { return kgm::makeIrResource (response, fileRate, {}, processingRate, &keepGoing); });
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const auto raised = Clock::now();
    keepGoing = false;

    ASSERT_EQ (conversion.wait_for (std::chrono::seconds (60)), std::future_status::ready);
    const auto afterRaising = millisecondsSince (raised);
    EXPECT_EQ (conversion.get(), nullptr) << "a stopped conversion made a response";
    EXPECT_LT (afterRaising, whole / 2) << "the conversion went on for " << afterRaising << " of its " << whole << " ms";
}
} // namespace
