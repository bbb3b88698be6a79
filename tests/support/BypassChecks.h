#pragma once

// What the tests of the host's bypass share, through the processor and through the built VST3:
// the rates, resampling modes and inputs they run in, the signals and the checks.

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kgmtest::bypass
{
inline constexpr int blockSize = 512;

/** A host rate, the resampling mode and the input bus; the output is stereo. */
struct Config
{
    const char* name;
    double rate;
    bool lowLatency;
    bool stereoInput;
};

inline void PrintTo (const Config& config, std::ostream* out) { *out << config.name; }

/** 44.1 kHz (resampled, with latency) and 48 kHz, each in both resampling modes, with a mono
    and a stereo input; 96 and 192 kHz (resampled through the band-limited way down, with a
    longer latency) in both modes. */
inline auto ratesModesAndInputs()
{
    return ::testing::Values (Config { "At44k1Mono", 44100.0, false, false },
                              Config { "At44k1Stereo", 44100.0, false, true },
                              Config { "At44k1LowLatencyMono", 44100.0, true, false },
                              Config { "At44k1LowLatencyStereo", 44100.0, true, true },
                              Config { "At48kMono", 48000.0, false, false },
                              Config { "At48kStereo", 48000.0, false, true },
                              Config { "At48kLowLatencyMono", 48000.0, true, false },
                              Config { "At48kLowLatencyStereo", 48000.0, true, true },
                              Config { "At96kStereo", 96000.0, false, true },
                              Config { "At96kLowLatencyMono", 96000.0, true, false },
                              Config { "At192kMono", 192000.0, false, false },
                              Config { "At192kLowLatencyStereo", 192000.0, true, true });
}

inline std::string configName (const ::testing::TestParamInfo<Config>& testInfo) { return testInfo.param.name; }

//==============================================================================
inline std::vector<float> sine (int length, float amplitude, double frequency, double rate)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate);
    return samples;
}

/** A sine's largest step between two samples: 2 A sin (pi f / rate). */
inline float sineStep (float amplitude, double frequency, double rate)
{
    return 2.0f * amplitude * (float) std::sin (juce::MathConstants<double>::pi * frequency / rate);
}

/** The largest sample-to-sample step of one channel from `start` on. */
inline float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start)
{
    float largest = 0.0f;
    for (int i = std::max (start, 1); i < buffer.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));
    return largest;
}

/** Runs `input` through the first `numInputs` channels of `buffer` (two channels of
    blockSize), block by block, into the two channels of `out` (as long as the input):
    `processBlock (buffer, bypassed)` makes each block. Allocates nothing itself. */
inline void runBlocks (juce::AudioBuffer<float>& buffer,
                       juce::AudioBuffer<float>& out,
                       const std::vector<float>& input,
                       int numInputs,
                       const std::function<bool (int block)>& bypassedAt,
                       const std::function<void (juce::AudioBuffer<float>&, bool bypassed)>& processBlock)
{
    for (int start = 0, block = 0; start < (int) input.size(); start += blockSize, ++block)
    {
        buffer.clear();
        for (int c = 0; c < numInputs; ++c)
            buffer.copyFrom (c, 0, input.data() + start, blockSize);

        processBlock (buffer, bypassedAt (block));

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, buffer, c, 0, blockSize);
    }
}

/** The allocation tests' signal: 16 blocks of a sine, through a bypass switched on and off
    every three blocks. */
inline std::vector<float> allocationTestSignal (double rate) { return sine (16 * blockSize, 0.3f, 440.0, rate); }

inline bool switchedEveryThreeBlocks (int block) { return (block / 3) % 2 == 0; }

//==============================================================================
/** Where the impulse test puts its impulse, in a signal of impulseLength samples. */
inline constexpr int impulseAt = 3 * blockSize + 100;
inline constexpr int impulseLength = 8 * blockSize;

/** Checks that both outputs of an impulse test peak `latency` samples after the impulse; a
    bypassed run must give back the impulse itself there and silence everywhere else. A host
    `rate` above 48 kHz passes the impulse through the chain's 24 kHz band, which spreads it:
    its peak is then about 48000 / rate high. */
inline void expectImpulseAtLatency (const juce::AudioBuffer<float>& out, int latency, bool bypassed, double rate)
{
    const auto leastPeak = rate > 48000.5 ? (float) (0.8 * 48000.0 / rate) : 0.5f;

    const char* what = bypassed ? "bypassed" : "processed";

    for (int c = 0; c < 2; ++c)
    {
        int loudest = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (c, i)) > std::abs (out.getSample (c, loudest)))
                loudest = i;

        EXPECT_EQ (loudest, impulseAt + latency) << what << ", output " << c;
        EXPECT_GT (std::abs (out.getSample (c, loudest)), leastPeak) << what << ", output " << c;

        if (bypassed)
        {
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), i == impulseAt + latency ? 1.0f : 0.0f) << what << ", output " << c << ", sample " << i;
        }
    }
}

//==============================================================================
/** The switch test: a sine of switchAmplitude at switchFrequency for switchBlocks blocks,
    bypassed from block 20 to 39, through a processed sound 36 dB down. */
inline constexpr float switchAmplitude = 0.5f;
inline constexpr double switchFrequency = 220.0;
inline constexpr int switchBlocks = 60;

inline bool bypassedInTheSwitchTest (int block) { return block >= 20 && block < 40; }

inline std::vector<float> switchTestSignal (double rate) { return sine (switchBlocks * blockSize, switchAmplitude, switchFrequency, rate); }

/** Checks the switch test's outputs: no step beyond the sine's own (plus a small margin)
    once the output gain has settled, and the switch did switch: the dry sine while bypassed,
    the quiet processed one around it. */
inline void expectSmoothSwitch (const juce::AudioBuffer<float>& out, double rate)
{
    const auto allowed = sineStep (switchAmplitude, switchFrequency, rate) + 0.004f;

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_LE (largestStep (out, c, 10 * blockSize), allowed) << "output " << c;

        const auto peak = [&] (int fromBlock, int toBlock)
        { return out.getMagnitude (c, fromBlock * blockSize, (toBlock - fromBlock) * blockSize); };
        EXPECT_NEAR (peak (25, 39), switchAmplitude, 0.01f) << "output " << c;
        EXPECT_LT (peak (12, 19), 0.02f) << "output " << c;
        EXPECT_LT (peak (45, 59), 0.02f) << "output " << c;
    }
}
} // namespace kgmtest::bypass
