#include "engine/ResamplingContainer.h"

namespace dsp
{
template <typename SampleType, int numChannelsIn, int halfWidth, BandLimit bandLimit>
void ResamplingContainer<SampleType, numChannelsIn, halfWidth, bandLimit>::ChannelBuffers::resize (int length)
{
    for (int c = 0; c < numChannels; ++c)
    {
        data[(size_t) c].assign ((size_t) std::max (length, 1), SampleType (0));
        pointers[(size_t) c] = data[(size_t) c].data();
    }
}

template <typename SampleType, int numChannelsIn, int halfWidth, BandLimit bandLimit>
void ResamplingContainer<SampleType, numChannelsIn, halfWidth, bandLimit>::ChannelBuffers::clear() noexcept
{
    for (auto& channel : data)
        std::fill (channel.begin(), channel.end(), SampleType (0));
}

template <typename SampleType, int numChannelsIn, int halfWidth, BandLimit bandLimit>
ResamplingContainer<SampleType, numChannelsIn, halfWidth, bandLimit>::ResamplingContainer (double innerRateHz)
    : innerRate (innerRateHz)
{
}

template <typename SampleType, int numChannelsIn, int halfWidth, BandLimit bandLimit>
void ResamplingContainer<SampleType, numChannelsIn, halfWidth, bandLimit>::clearBuffers() noexcept
{
    inputScratch.clear();
    innerInput.clear();
    innerOutput.clear();
}

template <typename SampleType, int numChannelsIn, int halfWidth, BandLimit bandLimit>
bool ResamplingContainer<SampleType, numChannelsIn, halfWidth, bandLimit>::prepare (double outerRateHz, int maxBlockSize)
{
    maxBlockSize = std::max (maxBlockSize, 1);

    // A rate of 0 or below (or one that truncates to 0) would divide by zero in the phase
    // arithmetic: refuse it and stay silent until a usable rate comes.
    if (! isUsableRate (outerRateHz) || ! isUsableRate (innerRate))
    {
        toInner.reset();
        toOuter.reset();
        outerRate = 0.0;
        maxBlock = 0;
        latency = 0;
        return false;
    }

    if (isPrepared() && outerRateHz == outerRate && maxBlockSize == maxBlock)
    {
        // Same timing: restart from silence, keep positions, phases and latency.
        clearBuffers();
        toInner->clear();
        toOuter->clear();
        return true;
    }

    outerRate = outerRateHz;
    maxBlock = maxBlockSize;
    ratio = outerRate / innerRate;
    maxInnerBlock = (int) std::ceil ((double) maxBlock / ratio);

    inputScratch.resize (maxBlock);
    innerInput.resize (maxInnerBlock);
    innerOutput.resize (maxInnerBlock);

    // Lowering the rate, the way in is band-limited to the inner Nyquist frequency (the kernel
    // of half-width 4 with the low-latency filter); at or below the inner rate it is the
    // Lanczos kernel. The way out is band-limited to the outer Nyquist frequency in the same
    // way when it lowers the rate and the container was made for it; otherwise, and
    // whenever it raises the rate, it is the Lanczos kernel.
    const auto lowering = halfWidth >= 12 ? RateLoweringFilter::standard() : RateLoweringFilter::lowLatency();
    toInner = std::make_unique<Resampler> ((float) outerRate, (float) innerRate, lowering);

    if constexpr (bandLimit == BandLimit::bothWays)
        toOuter = std::make_unique<Resampler> ((float) innerRate, (float) outerRate, lowering);
    else
        toOuter = std::make_unique<Resampler> ((float) innerRate, (float) outerRate);

    // Pre-populate with silence so that toOuter can always deliver what a call asks for.
    const auto needOut = toOuter->requiredFor (1);
    const auto needIn = toInner->requiredFor (needOut);
    latency = needIn;

    for (int done = 0; done < needIn;)
    {
        const auto piece = std::min (needIn - done, maxBlock);
        toInner->pushBlock (const_cast<const SampleType* const*> (inputScratch.pointers.data()), piece);
        done += piece;
    }

    for (int done = 0; done < needOut;)
    {
        const auto piece = std::min (needOut - done, maxInnerBlock);
        const auto got = toInner->popBlock (innerInput.pointers.data(), piece);

        if (got <= 0)
            break;

        toOuter->pushBlock (const_cast<const SampleType* const*> (innerInput.pointers.data()), got);
        done += got;
    }

    clearBuffers();
    return true;
}

template class ResamplingContainer<float, 1, 12>;
template class ResamplingContainer<float, 2, 12>;
template class ResamplingContainer<float, 1, 4>;
template class ResamplingContainer<float, 2, 4>;
template class ResamplingContainer<float, 1, 12, BandLimit::bothWays>;
} // namespace dsp
