#include "engine/SincResampler.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <type_traits>

namespace dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

std::int64_t wholeRate (float rate)
{
    const auto truncated = std::trunc ((double) rate);

    if (truncated != (double) rate)
        std::cerr << "Expected long-like sample rate; got " << rate << " instead! Truncating..." << std::endl;

    // Never below 1: a zero rate would make the phase divisor zero.
    return std::max<std::int64_t> (1, (std::int64_t) truncated);
}

// The widest reach of the rate-lowering low-pass, in input samples: far below the ring's
// length, so that a window and a block always fit. Only rates above about 300 times the
// output rate need more; they get a shorter window (a wider transition) instead.
constexpr int maxReach = 8192;

// The most weights one bank holds: above it, fewer rows are interpolated.
constexpr std::int64_t maxBankValues = 1 << 19;

// The modified Bessel function of the first kind, order 0, for the Kaiser window.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    const auto quarterSquare = 0.25 * x * x;

    for (int k = 1; k < 200 && term > 1.0e-17 * sum; ++k)
    {
        term *= quarterSquare / ((double) k * (double) k);
        sum += term;
    }

    return sum;
}
} // namespace

template <int halfWidth>
SincKernelTable<halfWidth>::SincKernelTable() noexcept
{
    const auto a = (double) halfWidth;

    auto lanczos = [a] (double x)
    {
        if (std::abs (x) < 1.0e-7)
            return 1.0;
        return a * std::sin (pi * x) * std::sin (pi * x / a) / (pi * pi * x * x);
    };

    for (int t = 0; t <= tableSteps; ++t)
        for (int i = 0; i < taps; ++i)
            values[(size_t) (t * taps + i)] = (float) lanczos ((double) i + (double) t / tableSteps - a);

    for (int t = 0; t < tableSteps; ++t)
        for (int i = 0; i < taps; ++i)
            differences[(size_t) (t * taps + i)] = values[(size_t) ((t + 1) * taps + i)] - values[(size_t) (t * taps + i)];

    for (int i = 0; i < taps; ++i)
        differences[(size_t) (tableSteps * taps + i)] = differences[(size_t) i];
}

template <int halfWidth>
const SincKernelTable<halfWidth>& SincKernelTable<halfWidth>::get()
{
    // Trivially destructible, so no destructor runs at exit while an audio thread may still
    // read it; built once, before the first resampler of this half-width can use it.
    static_assert (std::is_trivially_destructible_v<SincKernelTable>);
    static const SincKernelTable table;
    return table;
}

template <typename SampleType, int numChannels, int halfWidth>
SincResampler<SampleType, numChannels, halfWidth>::SincResampler (float inRate, float outRate)
{
    const auto in = wholeRate (inRate);
    const auto out = wholeRate (outRate);
    inputRate = (float) in;
    outputRate = (float) out;

    const auto g = std::gcd (in, out);
    phaseInIncrement = out / g;
    divisor = out / g;
    phaseOutIncrement = in / g;

    for (auto& channel : ring)
        channel.assign ((size_t) (2 * ringSize), SampleType (0));

    (void) SincKernelTable<halfWidth>::get();
}

template <typename SampleType, int numChannels, int halfWidth>
SincResampler<SampleType, numChannels, halfWidth>::SincResampler (float inRate, float outRate, std::optional<RateLoweringFilter> lowering)
    : SincResampler (inRate, outRate)
{
    if (lowering.has_value() && inputRate > outputRate)
        buildBank (*lowering);
}

template <typename SampleType, int numChannels, int halfWidth>
void SincResampler<SampleType, numChannels, halfWidth>::buildBank (const RateLoweringFilter& lowering)
{
    // Kaiser's design rules: the window's shape from the stop-band attenuation, its length
    // from that and the transition width (both in output samples).
    const auto ratio = (double) inputRate / (double) outputRate;
    const auto cutoff = 0.5 * (lowering.passEdge + lowering.stopEdge); // cycles per output sample
    const auto transition = std::max (lowering.stopEdge - lowering.passEdge, 0.01);
    const auto attenuation = std::max (lowering.stopBandDb, 21.0);
    const auto beta = attenuation > 50.0 ? 0.1102 * (attenuation - 8.7)
                                         : 0.5842 * std::pow (attenuation - 21.0, 0.4) + 0.07886 * (attenuation - 21.0);
    const auto length = (attenuation - 7.95) / (2.285 * 2.0 * pi * transition);
    const auto halfLength = std::min (0.5 * length * ratio, (double) maxReach - 1.0); // input samples

    reach = (int) std::ceil (halfLength) + 1;
    bankTaps = 2 * reach;

    // The phases an output can fall on are k / divisor of an input sample.
    const auto maxRows = std::max<std::int64_t> (64, maxBankValues / bankTaps - 1);
    bankExact = divisor <= maxRows;
    bankRows = (int) (bankExact ? divisor : maxRows);
    bank.assign ((size_t) (bankRows + 1) * (size_t) bankTaps, 0.0f);
    weightScratch.assign ((size_t) bankTaps, 0.0f);

    const auto windowNorm = besselI0 (beta);
    std::vector<double> row ((size_t) bankTaps);

    for (int k = 0; k <= bankRows; ++k)
    {
        const auto fraction = (double) k / (double) bankRows;
        double sum = 0.0;

        for (int i = 0; i < bankTaps; ++i)
        {
            // Tap i reads the input sample i - reach + 1 - fraction from the kernel's centre.
            const auto t = (double) (i - reach + 1) - fraction;
            const auto x = t / halfLength;
            double weight = 0.0;

            if (std::abs (x) < 1.0)
            {
                const auto argument = 2.0 * cutoff * t / ratio;
                const auto sinc = std::abs (argument) < 1.0e-12 ? 1.0 : std::sin (pi * argument) / (pi * argument);
                weight = sinc * besselI0 (beta * std::sqrt (1.0 - x * x)) / windowNorm;
            }

            row[(size_t) i] = weight;
            sum += weight;
        }

        // Unit gain at DC for every phase, so the phases differ by no level step.
        for (int i = 0; i < bankTaps; ++i)
            bank[(size_t) k * (size_t) bankTaps + (size_t) i] = (float) (row[(size_t) i] / sum);
    }
}

template <typename SampleType, int numChannels, int halfWidth>
void SincResampler<SampleType, numChannels, halfWidth>::pushBlock (const SampleType* const* inputs, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = inputs[c][i];
            ring[(size_t) c][(size_t) writePosition] = x;
            ring[(size_t) c][(size_t) (writePosition + ringSize)] = x;
        }

        writePosition = (writePosition + 1) % ringSize;
        phaseIn += phaseInIncrement;
    }
}

template <typename SampleType, int numChannels, int halfWidth>
int SincResampler<SampleType, numChannels, halfWidth>::popBlock (SampleType* const* outputs, int wanted) noexcept
{
    if (! bank.empty())
        return popBandLimited (outputs, wanted);

    const auto& table = SincKernelTable<halfWidth>::get();
    std::array<float, (size_t) taps> weights {};

    for (int produced = 0; produced < wanted; ++produced)
    {
        const auto distance = phaseIn - phaseOut;

        if (distance <= (std::int64_t) (halfWidth + 1) * divisor)
            return produced;

        const auto position = (double) writePosition - (double) distance / (double) divisor;
        const auto base = std::floor (position);
        const auto fraction = position - base;

        auto r = (int) ((std::int64_t) base % ringSize);
        if (r < 0)
            r += ringSize;
        if (r <= halfWidth)
            r += ringSize;

        const auto u = (1.0 - fraction) * tableSteps;
        const auto row = (int) u;
        const auto step = (float) (u - row);
        const auto* values = table.values.data() + row * taps;
        const auto* differences = table.differences.data() + row * taps;

        for (int i = 0; i < taps; ++i)
            weights[(size_t) i] = values[i] + step * differences[i];

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* window = ring[(size_t) c].data() + (r - halfWidth);
            float sum = 0.0f;

            for (int i = 0; i < taps; ++i)
                sum += (float) window[i] * weights[(size_t) i];

            outputs[c][produced] = (SampleType) sum;
        }

        phaseOut += phaseOutIncrement;
    }

    return wanted;
}

template <typename SampleType, int numChannels, int halfWidth>
int SincResampler<SampleType, numChannels, halfWidth>::popBandLimited (SampleType* const* outputs, int wanted) noexcept
{
    const auto needed = (std::int64_t) (reach + 1) * divisor;

    for (int produced = 0; produced < wanted; ++produced)
    {
        const auto distance = phaseIn - phaseOut;

        if (distance <= needed)
            return produced;

        // The kernel's position, writePosition - distance / divisor, as a whole sample and a
        // phase of `phase / divisor`, in integers so the phase is exact.
        const auto whole = distance / divisor;
        const auto rest = distance % divisor;
        auto base = (std::int64_t) writePosition - whole;
        std::int64_t phase = 0;

        if (rest > 0)
        {
            base -= 1;
            phase = divisor - rest;
        }

        auto r = (int) (base % ringSize);
        if (r < 0)
            r += ringSize;
        if (r <= reach)
            r += ringSize;

        const float* weights = nullptr;

        if (bankExact)
        {
            weights = bank.data() + phase * bankTaps;
        }
        else
        {
            const auto u = (double) phase * (double) bankRows / (double) divisor;
            const auto row = std::min ((int) u, bankRows - 1);
            const auto step = (float) (u - row);
            const auto* lower = bank.data() + (size_t) row * (size_t) bankTaps;
            const auto* upper = lower + bankTaps;

            for (int i = 0; i < bankTaps; ++i)
                weightScratch[(size_t) i] = lower[i] + step * (upper[i] - lower[i]);

            weights = weightScratch.data();
        }

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* window = ring[(size_t) c].data() + (r - reach);

            // Four partial sums: independent additions the compiler can keep in one vector.
            float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
            int i = 0;

            for (; i + 4 <= bankTaps; i += 4)
            {
                s0 += (float) window[i] * weights[i];
                s1 += (float) window[i + 1] * weights[i + 1];
                s2 += (float) window[i + 2] * weights[i + 2];
                s3 += (float) window[i + 3] * weights[i + 3];
            }

            for (; i < bankTaps; ++i)
                s0 += (float) window[i] * weights[i];

            outputs[c][produced] = (SampleType) ((s0 + s1) + (s2 + s3));
        }

        phaseOut += phaseOutIncrement;
    }

    return wanted;
}

template <typename SampleType, int numChannels, int halfWidth>
int SincResampler<SampleType, numChannels, halfWidth>::requiredFor (int outputs) const noexcept
{
    const auto difference = phaseIn - (std::int64_t) outputs * phaseOutIncrement - phaseOut;
    const auto needed = (double) (reach + 1) - (double) difference / (double) divisor + 1.0;
    return needed > 0.0 ? (int) needed : 0;
}

template <typename SampleType, int numChannels, int halfWidth>
void SincResampler<SampleType, numChannels, halfWidth>::renormalizePhases() noexcept
{
    phaseIn -= phaseOut;
    phaseOut = 0;
}

template <typename SampleType, int numChannels, int halfWidth>
void SincResampler<SampleType, numChannels, halfWidth>::clear() noexcept
{
    for (auto& channel : ring)
        std::fill (channel.begin(), channel.end(), SampleType (0));
}

template struct SincKernelTable<12>;
template struct SincKernelTable<4>;
template class SincResampler<float, 1, 12>;
template class SincResampler<float, 2, 12>;
template class SincResampler<float, 1, 4>;
template class SincResampler<float, 2, 4>;
} // namespace dsp
