/*
 * Checks kgm::RealFft against a direct DFT in double precision, checks that its inverse undoes the
 * forward transform, and checks that the transforms never allocate. forward turns n real samples
 * into n / 2 + 1 bins in re/im, using two scratch arrays of n / 2. The inverse can be split into
 * steps: inversePrepare, then runPasses over any range of passes, then inverseFinish over any
 * range of output samples. The sizes tested run from 4 to 8192.
 */
#include "engine/RealFft.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<float> noise (int length, unsigned seed)
{
    // The generator is seeded, so every run uses the same samples.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = value (random);
    return x;
}

class RealFftSizes : public ::testing::TestWithParam<int>
{
};

// The bins equal a direct DFT computed in double precision.
TEST_P (RealFftSizes, ForwardEqualsTheDirectTransform)
{
    const auto n = GetParam();
    const kgm::RealFft fft (n);
    // The size doubles as the seed, so each size gets different but repeatable input.
    const auto x = noise (n, (unsigned) n);

    std::vector<float> re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1), sr ((size_t) n / 2), si ((size_t) n / 2);
    fft.forward (x.data(), re.data(), im.data(), sr.data(), si.data());

    double worst = 0.0;
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (int t = 0; t < n; ++t)
            sum += (double) x[(size_t) t] * std::polar (1.0, -2.0 * pi * k * t / n);

        worst = std::max (worst, std::abs (sum - std::complex<double> (re[(size_t) k], im[(size_t) k])));
    }

    // The tolerance grows like sqrt(n) log2(n), the usual growth of rounding error in an FFT; for
    // n = 1024 it is 2e-6 * 32 * 10 = 6.4e-4.
    EXPECT_LT (worst, 2e-6 * std::sqrt ((double) n) * std::log2 ((double) n));
}

TEST_P (RealFftSizes, InverseUndoesForwardAlsoInSlices)
{
    const auto n = GetParam();
    const kgm::RealFft fft (n);
    const auto x = noise (n, 99);

    std::vector<float> re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1), zr ((size_t) n / 2), zi ((size_t) n / 2), y ((size_t) n);

    // The forward transform in one go, the inverse one pass at a time.
    fft.forward (x.data(), re.data(), im.data(), zr.data(), zi.data());
    fft.inversePrepare (re.data(), im.data(), zr.data(), zi.data());
    // Running one pass per call checks that the passes can be spread over several calls and still
    // give the full inverse.
    for (int pass = 0; pass < fft.getNumPasses(); ++pass)
        fft.runPasses (zr.data(), zi.data(), pass, pass + 1);
    fft.inverseFinish (zr.data(), zi.data(), y.data(), 0, n);

    for (int t = 0; t < n; ++t)
        ASSERT_NEAR (y[(size_t) t], x[(size_t) t], 1e-5) << t;

    // Only the second half.
    std::vector<float> secondHalf ((size_t) n / 2);
    // Finishing only samples n / 2 onward must equal the tail of the full output bit for bit, so
    // inverseFinish's result at a position does not depend on where the range starts.
    fft.inverseFinish (zr.data(), zi.data(), secondHalf.data(), n / 2, n / 2);
    for (int t = 0; t < n / 2; ++t)
        ASSERT_EQ (secondHalf[(size_t) t], y[(size_t) (t + n / 2)]) << t;
}

INSTANTIATE_TEST_SUITE_P (RealFft, RealFftSizes, ::testing::Values (4, 8, 16, 128, 1024, 8192));

TEST (RealFft, TransformsNeverAllocate)
{
    const kgm::RealFft fft (8192);
    auto x = noise (8192, 1);
    // 4097 is 8192 / 2 + 1 bins; the scratch arrays hold 8192 / 2 values.
    std::vector<float> re (4097), im (4097), zr (4096), zi (4096);

    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;
    fft.forward (x.data(), re.data(), im.data(), zr.data(), zi.data());
    // The inverse writes its result back into x and reuses zr and zi as scratch, so the check
    // covers both directions with only caller-owned buffers.
    fft.inverse (re.data(), im.data(), x.data(), zr.data(), zi.data());
    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
