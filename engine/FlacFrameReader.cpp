#include "engine/FlacFrameReader.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kgm
{
namespace
{
/** What libsndfile reads: "fLaC", the stream information block marked as the last metadata
    block, then a window of the file's audio frames. */
class FlacView
{
public:
    FlacView (juce::InputStream& s, const IrFileLayout& layout, juce::int64 maxAudioBytes, const std::atomic<bool>* go)
        : source (s)
        , audioStart (layout.audioStart)
        , audioBytes (juce::jmin (layout.audioBytes, maxAudioBytes))
        , keepGoing (go)
    {
        std::memcpy (prefix, "fLaC", 4);
        prefix[4] = 0x80; // the last (and only) metadata block: stream information
        prefix[5] = 0;
        prefix[6] = 0;
        prefix[7] = 34;
        std::memcpy (prefix + 8, layout.streamInfo.data(), layout.streamInfo.size());
    }

    [[nodiscard]] juce::int64 length() const noexcept { return prefixBytes + audioBytes; }

    [[nodiscard]] juce::int64 seek (juce::int64 offset, int whence) noexcept
    {
        const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position
                                                                      : length();
        const auto target = base + offset;

        if (target < 0 || target > length())
            return -1;

        position = target;
        return position;
    }

    [[nodiscard]] juce::int64 read (void* destination, juce::int64 count)
    {
        // Once the reader is no longer wanted, the stream ends here.
        if (keepGoing != nullptr && ! keepGoing->load())
            return 0;

        auto* out = static_cast<char*> (destination);
        count = juce::jlimit<juce::int64> (0, length() - position, count);
        juce::int64 done = 0;

        if (position < prefixBytes && count > 0)
        {
            const auto n = juce::jmin (count, prefixBytes - position);
            std::memcpy (out, prefix + position, (size_t) n);
            done = n;
            position += n;
        }

        if (done < count)
        {
            if (! source.setPosition (audioStart + position - prefixBytes))
                return done;

            const auto n = source.read (out + done, (int) juce::jmin<juce::int64> (count - done, 1 << 30));

            if (n > 0)
            {
                done += n;
                position += n;
            }
        }

        return done;
    }

    [[nodiscard]] juce::int64 tell() const noexcept { return position; }

    static FlacView& of (void* user) noexcept { return *static_cast<FlacView*> (user); }

private:
    static constexpr juce::int64 prefixBytes = 42;

    juce::InputStream& source;
    juce::int64 audioStart, audioBytes;
    const std::atomic<bool>* keepGoing;
    juce::uint8 prefix[prefixBytes] = {};
    juce::int64 position = 0;
};

struct SndfileCloser
{
    void operator() (SNDFILE* file) const noexcept { sf_close (file); }
};

SF_VIRTUAL_IO virtualIo()
{
    SF_VIRTUAL_IO io {};
    io.get_filelen = [] (void* user)
    { return (sf_count_t) FlacView::of (user).length(); };
    io.seek = [] (sf_count_t offset, int whence, void* user)
    { return (sf_count_t) FlacView::of (user).seek ((juce::int64) offset, whence); };
    io.read = [] (void* destination, sf_count_t count, void* user)
    { return (sf_count_t) FlacView::of (user).read (destination, (juce::int64) count); };
    io.write = [] (const void*, sf_count_t, void*)
    { return (sf_count_t) 0; };
    io.tell = [] (void* user)
    { return (sf_count_t) FlacView::of (user).tell(); };
    return io;
}
} // namespace

IrReadStatus readFlacFrames (juce::InputStream& stream, const IrFileLayout& layout, juce::int64 numFrames, juce::AudioBuffer<float>& samples, const std::atomic<bool>* keepGoing)
{
    numFrames = juce::jmin (numFrames, layout.numFrames);

    if (numFrames < 1)
        return IrReadStatus::unreadable;

    // The most the wanted frames can take: every sample stored verbatim at 32 bits (twice over,
    // for headers and padding), plus a megabyte. Beyond that the decoder sees the stream end,
    // so a file of garbage after a valid header is not searched through for frames.
    const auto maxAudioBytes = (juce::int64) (1 << 20) + numFrames * layout.numChannels * 8;
    FlacView view (stream, layout, maxAudioBytes, keepGoing);
    auto io = virtualIo();
    SF_INFO info {};
    std::unique_ptr<SNDFILE, SndfileCloser> file (sf_open_virtual (&io, SFM_READ, &info, &view));

    // libsndfile must see the stream the header check saw.
    const auto sub = info.format & SF_FORMAT_SUBMASK;

    if (file == nullptr || (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC || info.channels != layout.numChannels
        || std::abs ((double) info.samplerate - layout.sampleRate) >= 1.0
        || (sub != SF_FORMAT_PCM_S8 && sub != SF_FORMAT_PCM_16 && sub != SF_FORMAT_PCM_24 && sub != SF_FORMAT_PCM_32))
        return IrReadStatus::unreadable;

    numFrames = juce::jmin (numFrames, (juce::int64) info.frames);

    if (numFrames < 1)
        return IrReadStatus::unreadable;

    const auto fileChannels = info.channels;
    const auto usedChannels = juce::jmin (fileChannels, 2);
    samples.setSize (usedChannels, (int) numFrames);
    samples.clear();

    constexpr int framesPerRead = 4096;
    std::vector<float> interleaved ((size_t) framesPerRead * (size_t) fileChannels);
    juce::int64 done = 0;

    while (done < numFrames)
    {
        if (keepGoing != nullptr && ! keepGoing->load())
            return IrReadStatus::unreadable;

        const auto count = (sf_count_t) juce::jmin<juce::int64> (framesPerRead, numFrames - done);
        const auto got = (juce::int64) sf_readf_float (file.get(), interleaved.data(), count);

        if (got <= 0)
            break;

        for (int c = 0; c < usedChannels; ++c)
        {
            auto* target = samples.getWritePointer (c, (int) done);

            for (juce::int64 i = 0; i < got; ++i)
                target[i] = interleaved[(size_t) (i * fileChannels + c)];
        }

        done += got;
    }

    if (done < 1)
        return IrReadStatus::unreadable;

    // A stream cut short holds fewer frames than it declares: keep those that were there.
    samples.setSize (usedChannels, (int) done, true);
    return IrReadStatus::ok;
}
} // namespace kgm
