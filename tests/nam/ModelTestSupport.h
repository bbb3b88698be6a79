#pragma once

#include "nam/NAM.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace namtest
{
/** tests/data/nam/<fileName>. */
[[nodiscard]] std::filesystem::path modelPath (const std::string& fileName);

/** A raw float32 little-endian file. */
[[nodiscard]] std::vector<float> readRaw (const std::filesystem::path&);

/** The input all reference outputs were made from (1 s at 48 kHz). */
[[nodiscard]] const std::vector<float>& referenceInput();

/** tests/data/nam/reference/<name>. */
[[nodiscard]] std::vector<float> referenceOutput (const std::string& name);

/** Loads tests/data/nam/<fileName>. */
[[nodiscard]] std::unique_ptr<nam::DSP> load (const std::string& fileName);

/** The model's own rate, or 48000 when it states none. */
[[nodiscard]] double rateFor (const nam::DSP&);

/** Resets the model for its rate and blockSize (prewarming), then runs the input through it
    in blocks of blockSize. */
[[nodiscard]] std::vector<float> render (nam::DSP&, const std::vector<float>& input, int blockSize);

/** Runs the input through the model in blocks of blockSize, without a reset. */
[[nodiscard]] std::vector<float> run (nam::DSP&, const std::vector<float>& input, int blockSize);

/** The largest difference between output and reference, relative to the reference's peak. */
[[nodiscard]] double relativeError (const std::vector<float>& output, const std::vector<float>& reference);

/** Writes `text` to a file in the test's private temporary folder and returns its path. */
[[nodiscard]] std::filesystem::path writeTemporary (const std::string& fileName, const std::string& text);

/** Makes models built while it lives use the portable loops (or the best ones, with false). */
class ScopedKernels
{
public:
    explicit ScopedKernels (bool portable);
    ~ScopedKernels();
    ScopedKernels (const ScopedKernels&) = delete;
    ScopedKernels& operator= (const ScopedKernels&) = delete;
};
} // namespace namtest
