#pragma once

#include "engine/AmpEngine.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Helpers shared by the engine object's tests: fixture files, rendering and waiting. */
namespace enginetest
{
/** A model file of the project's test data (tests/data/nam). */
[[nodiscard]] juce::File namFile (const juce::String& name);

/** A path in this test process's private folder (the folder is created). */
[[nodiscard]] juce::File scratchFile (const juce::String& name);

/** Writes `text` to a scratch file and returns it. */
juce::File writeText (const juce::String& name, const std::string& text);

/** Copies a test model with its "sample_rate" replaced by `rate`. */
juce::File writeModelAtRate (const juce::String& source, double rate, const juce::String& name);

/** Writes a model that gives back its input unchanged (a one-tap Linear model of weight 1)
    and declares `rate` as its sample rate. */
juce::File writeIdentityModel (double rate, const juce::String& name);

/** Writes a mono 24-bit WAV impulse response: a decaying 700 Hz tone of `length` samples. */
juce::File writeImpulseResponse (const juce::String& name, double rate = 48000.0, int length = 2048);

/** A sine of `length` samples. */
[[nodiscard]] std::vector<float> sine (double hz, double rate, int length, float amplitude = 0.5f);

struct Stereo
{
    std::vector<float> left, right;
};

/** Runs a mono input through the engine in host blocks of `blockSize` samples (one input,
    `numOutputs` outputs, the last block shorter). */
Stereo render (kgm::AmpEngine& engine, const std::vector<float>& input, int blockSize, const kgm::Settings& settings = {}, int numOutputs = 2);

/** Pumps the message loop until the slot's background load has been delivered. */
bool waitForLoad (const kgm::AmpEngine& engine, int id, int timeoutMilliseconds = 60000);

/** The largest absolute value of `x` from `from` on. */
[[nodiscard]] float peak (const std::vector<float>& x, size_t from = 0);

/** Whether every sample is finite. */
[[nodiscard]] bool allFinite (const std::vector<float>& x);
} // namespace enginetest
