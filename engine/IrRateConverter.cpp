#include "engine/IrRateConverter.h"

#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

namespace kgm
{
namespace
{
constexpr double pi = 3.14159265358979323846;

/** The kernel k(u) for u from 0 to the half-width, in samples of the lower rate: a sinc with
    its cut-off at `cutoff` cycles per sample under a Kaiser window. Its transition band is
    about 0.05 cycles per sample wide for this half-width and window, so the cut-off lies that
    half-width below 0.5 and the stop band starts at the lower rate's Nyquist frequency.
    Tabulated finely enough that linear interpolation between entries stays below 1e-6.

    Never destroyed (plain arrays only): a loading thread may still convert while the
    process ends. */
struct KernelTable
{
    static constexpr int stepsPerSample = 2048;
    static constexpr int size = IrRateConverter::halfWidth * stepsPerSample + 2;
    static constexpr double cutoff = 0.475;
    static constexpr double beta = 10.0; // about 100 dB in the stop band

    static const KernelTable& get()
    {
        static_assert (std::is_trivially_destructible_v<KernelTable>);
        static const KernelTable table;
        return table;
    }

    /** k(|u|), 0 from the half-width on. */
    [[nodiscard]] double at (double u) const noexcept
    {
        const auto position = std::abs (u) * stepsPerSample;
        const auto index = (int) position;

        if (index >= size - 2)
            return 0.0;

        const auto fraction = position - index;
        return values[(size_t) index] + fraction * (values[(size_t) index + 1] - values[(size_t) index]);
    }

    std::array<double, (size_t) size> values;

private:
    KernelTable() noexcept
    {
        const auto besselI0 = [] (double x)
        {
            double sum = 1.0, term = 1.0;

            for (int k = 1; k < 60 && term > 1.0e-17 * sum; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }

            return sum;
        };

        const auto width = (double) IrRateConverter::halfWidth;
        const auto windowScale = 1.0 / besselI0 (beta);

        for (int i = 0; i < size; ++i)
        {
            const auto u = (double) i / stepsPerSample;

            if (u >= width)
            {
                values[(size_t) i] = 0.0;
                continue;
            }

            const auto x = 2.0 * cutoff * u;
            const auto sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
            const auto r = u / width;
            values[(size_t) i] = 2.0 * cutoff * sinc * besselI0 (beta * std::sqrt (1.0 - r * r)) * windowScale;
        }
    }
};
} // namespace

int IrRateConverter::convertedLength (int length, double fromRate, double toRate) noexcept
{
    // The last output sample lies where the kernel centred on it still reaches the original's
    // last sample. At a rate below 8 kHz that reach (64 of its samples) would add seconds of
    // tail: a 1 Hz response would become a minute long. The tail is cut at its length from
    // 8 kHz instead, so no declared rate makes a response longer than its own span plus that.
    const auto lowerRate = juce::jmin (fromRate, toRate);
    const auto tail = juce::jmin ((double) halfWidth / lowerRate, maxTailSeconds);
    const auto end = (double) (length - 1) / fromRate + tail;
    return juce::jmax (1, (int) std::floor (end * toRate) + 1);
}

std::optional<juce::AudioBuffer<float>> IrRateConverter::convert (const juce::AudioBuffer<float>& response, double fromRate, double toRate, const std::atomic<bool>* keepGoing)
{
    // How many output samples are made between two looks at `keepGoing`: from 768 kHz each
    // one sums 2048 input samples per channel, so 64 of them take well under a millisecond.
    constexpr int samplesBetweenChecks = 64;

    const auto& kernel = KernelTable::get();
    const auto length = response.getNumSamples();
    const auto channels = response.getNumChannels();
    const auto newLength = convertedLength (length, fromRate, toRate);

    // Kernel arguments are counted in samples of the lower rate; `scale` turns original
    // samples into those (1 when upsampling). Multiplying the sum by it keeps a DC level.
    const auto scale = juce::jmin (fromRate, toRate) / fromRate;
    const auto reach = (double) halfWidth / scale; // in original samples
    const auto step = fromRate / toRate;

    juce::AudioBuffer<float> result (channels, newLength);
    std::vector<double> weights ((size_t) (2.0 * reach) + 3);

    for (int m = 0; m < newLength; ++m)
    {
        if (m % samplesBetweenChecks == 0 && keepGoing != nullptr && ! keepGoing->load())
            return std::nullopt;

        const auto centre = (double) m * step; // where output sample m lies, in original samples
        const auto first = juce::jmax (0, (int) std::ceil (centre - reach));
        const auto last = juce::jmin (length - 1, (int) std::floor (centre + reach));
        const auto count = last - first + 1;

        if (count < 1)
        {
            for (int c = 0; c < channels; ++c)
                result.setSample (c, m, 0.0f);

            continue;
        }

        for (int i = 0; i < count; ++i)
            weights[(size_t) i] = kernel.at ((centre - (double) (first + i)) * scale);

        for (int c = 0; c < channels; ++c)
        {
            const auto* x = response.getReadPointer (c, first);
            double sum = 0.0;

            for (int i = 0; i < count; ++i)
                sum += weights[(size_t) i] * (double) x[i];

            result.setSample (c, m, (float) (sum * scale));
        }
    }

    return result;
}
} // namespace kgm
