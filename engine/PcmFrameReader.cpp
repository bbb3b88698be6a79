#include "engine/PcmFrameReader.h"

#include <cstring>
#include <vector>

namespace kgm
{
namespace
{
/** One sample as a float; integers are read as left-justified two's complement (offset binary
    for unsigned bytes) and divided by 2^31, floats as stored. */
float decode (const juce::uint8* bytes, const PcmEncoding& encoding) noexcept
{
    const auto n = encoding.bytesPerSample;

    // The stored bytes, most significant first.
    juce::uint64 raw = 0;

    for (int i = 0; i < n; ++i)
        raw = (raw << 8) | bytes[encoding.bigEndian ? i : n - 1 - i];

    if (encoding.kind == PcmEncoding::Kind::floating)
    {
        if (n == 4)
        {
            const auto bits = (juce::uint32) raw;
            float value = 0.0f;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        double value = 0.0;
        std::memcpy (&value, &raw, sizeof (value));
        return (float) value;
    }

    auto value = (juce::uint32) (raw << (8 * (4 - n)));

    if (encoding.kind == PcmEncoding::Kind::unsignedInteger)
        value ^= 0x80000000u;

    return (float) ((double) (juce::int32) value / 2147483648.0);
}
} // namespace

IrReadStatus readPcmFrames (juce::InputStream& stream, const IrFileLayout& layout, juce::int64 numFrames, juce::AudioBuffer<float>& samples, const std::atomic<bool>* keepGoing)
{
    const auto& encoding = layout.encoding;
    const auto sampleBytes = (juce::int64) encoding.bytesPerSample;
    const auto frameBytes = (juce::int64) layout.numChannels * sampleBytes;
    const auto usedChannels = juce::jmin (layout.numChannels, 2);
    numFrames = juce::jmin (numFrames, layout.numFrames);

    if (numFrames < 1 || frameBytes < 1 || ! stream.setPosition (layout.audioStart))
        return IrReadStatus::unreadable;

    // Frames of up to 64 KB are read whole, many at a time; of a larger frame (thousands of
    // channels) only the samples used are read.
    constexpr juce::int64 bufferBytes = 1 << 16;
    const auto wholeFrames = frameBytes <= bufferBytes;
    const auto framesPerRead = wholeFrames ? bufferBytes / frameBytes : 1;
    const auto stride = wholeFrames ? frameBytes : usedChannels * sampleBytes;
    std::vector<juce::uint8> buffer ((size_t) (framesPerRead * stride));

    samples.setSize (usedChannels, (int) numFrames);
    samples.clear();
    juce::int64 done = 0;

    while (done < numFrames)
    {
        if (keepGoing != nullptr && ! keepGoing->load())
            return IrReadStatus::unreadable;

        const auto count = juce::jmin (framesPerRead, numFrames - done);
        juce::int64 got = 0;

        if (wholeFrames)
        {
            const auto wanted = (int) (count * frameBytes);
            const auto read = stream.read (buffer.data(), wanted);
            got = read > 0 ? read / frameBytes : 0;

            if (read != wanted)
                numFrames = done + got; // the file ended (or shrank since its header was read)
        }
        else if (stream.setPosition (layout.audioStart + done * frameBytes)
                 && stream.read (buffer.data(), (int) stride) == (int) stride)
        {
            got = 1;
        }
        else
        {
            numFrames = done;
        }

        for (juce::int64 f = 0; f < got; ++f)
            for (int c = 0; c < usedChannels; ++c)
                samples.setSample (c, (int) (done + f), decode (buffer.data() + f * stride + c * sampleBytes, encoding));

        done += got;
    }

    if (done < 1)
        return IrReadStatus::unreadable;

    samples.setSize (usedChannels, (int) done, true);
    return IrReadStatus::ok;
}
} // namespace kgm
