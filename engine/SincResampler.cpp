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
int SincResampler<SampleType, numChannels, halfWidth>::requiredFor (int outputs) const noexcept
{
    const auto difference = phaseIn - (std::int64_t) outputs * phaseOutIncrement - phaseOut;
    const auto needed = (double) (halfWidth + 1) - (double) difference / (double) divisor + 1.0;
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
