#pragma once

#include <vector>

namespace kgm
{
/** A real-input FFT of a power-of-two size N, computed as a complex radix-2 FFT of N / 2
    points on the packed even and odd samples, with split real and imaginary arrays so that
    the butterfly loops vectorise.

    The transform can run whole or in steps: prepare, then the passes in any number of
    slices, then finish. The partitioned convolver uses the steps to spread one large
    transform over several audio callbacks.

    Spectra are bins 0 .. N/2 in two arrays (real, imaginary). inverse (forward (x)) == x: the
    1/N lies in the inverse. The constructor allocates the tables; every transform works in
    the caller's scratch (two arrays of N/2 floats) and never allocates. A RealFft is never
    changed after construction: any number of threads may use one at once.
*/
class RealFft
{
public:
    /** `size` is N, a power of two of at least 4. */
    explicit RealFft (int size);

    [[nodiscard]] int getSize() const noexcept { return 2 * half; }

    /** Number of butterfly passes: log2 (N / 2). */
    [[nodiscard]] int getNumPasses() const noexcept { return passes; }

    /** The whole forward transform of N samples into bins 0 .. N/2. */
    void forward (const float* input, float* re, float* im, float* scratchRe, float* scratchIm) const noexcept;

    /** The whole inverse transform of bins 0 .. N/2 into N samples. */
    void inverse (const float* re, const float* im, float* output, float* scratchRe, float* scratchIm) const noexcept;

    //==============================================================================
    /** Forward, first step: packs the N samples into the scratch in butterfly order. */
    void forwardPrepare (const float* input, float* zr, float* zi) const noexcept;

    /** Runs butterfly passes [firstPass, endPass) on the scratch. */
    void runPasses (float* zr, float* zi, int firstPass, int endPass) const noexcept;

    /** Forward, last step: turns the scratch into bins 0 .. N/2. */
    void forwardFinish (const float* zr, const float* zi, float* re, float* im) const noexcept;

    /** Inverse, first step: prepares bins 0 .. N/2 in the scratch in butterfly order. */
    void inversePrepare (const float* re, const float* im, float* zr, float* zi) const noexcept;

    /** Inverse, last step: writes output samples [first, first + count) (both even). */
    void inverseFinish (const float* zr, const float* zi, float* output, int first, int count) const noexcept;

private:
    void runPass (float* zr, float* zi, int span) const noexcept;
    void runPassPair (float* zr, float* zi, int span) const noexcept;

    int half;                              // N / 2: the complex transform's size
    int passes;                            // log2 (half)
    std::vector<int> reversed;             // bit-reversed index per position
    std::vector<float> passCos, passSin;   // pass with span h keeps its h twiddles at h - 1
    std::vector<float> splitCos, splitSin; // exp (-2 pi i k / N), k = 0 .. N/2 - 1
};
} // namespace kgm
