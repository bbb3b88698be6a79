#include "engine/FlacFrameReader.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

namespace kgm
{
namespace
{
struct DecoderDeleter
{
    void operator() (FLAC__StreamDecoder* decoder) const noexcept { FLAC__stream_decoder_delete (decoder); }
};

/** One decoding of a checked FLAC stream with libFLAC's stream decoder.

    libFLAC reads through readBytes() only: "fLaC", the checked stream information block
    marked as the last metadata block, then a window of the file's audio frames. It gets no
    seek, tell or length callbacks, so it can neither jump nor see a byte outside that window.
    The decoded frames' first one or two channels go into the caller's buffer until it holds
    the wanted count. */
class FlacDecoding
{
public:
    FlacDecoding (juce::InputStream& s, const IrFileLayout& l, juce::int64 maxAudioBytes, juce::AudioBuffer<float>& out, const std::atomic<bool>* go)
        : source (s)
        , layout (l)
        , audioBytes (juce::jmin (l.audioBytes, maxAudioBytes))
        , samples (out)
        , keepGoing (go)
    {
        std::memcpy (prefix, "fLaC", 4);
        prefix[4] = 0x80; // the last (and only) metadata block: stream information
        prefix[5] = 0;
        prefix[6] = 0;
        prefix[7] = 34;
        std::memcpy (prefix + 8, l.streamInfo.data(), l.streamInfo.size());
    }

    /** Decodes into the buffer (already sized for the wanted frames) and returns how many
        frames it holds, or nothing when the stream is damaged or the read was stopped. */
    [[nodiscard]] std::optional<int> run()
    {
        std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder (FLAC__stream_decoder_new());

        if (decoder == nullptr
            || FLAC__stream_decoder_init_stream (decoder.get(), readCallback, nullptr, nullptr, nullptr, nullptr, writeCallback, nullptr, errorCallback, this)
                   != FLAC__STREAM_DECODER_INIT_STATUS_OK
            || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()))
            return std::nullopt;

        while (done < samples.getNumSamples() && ! damaged && ! stopped)
        {
            // False when the decoder stopped for good (aborted, out of memory); the end of the
            // stream is a state of its own.
            if (! FLAC__stream_decoder_process_single (decoder.get()))
                break;

            const auto state = FLAC__stream_decoder_get_state (decoder.get());

            if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                break;
        }

        if (damaged || stopped || wantsToStop())
            return std::nullopt;

        return done;
    }

private:
    static constexpr juce::int64 prefixBytes = 42;

    [[nodiscard]] bool wantsToStop() const noexcept { return keepGoing != nullptr && ! keepGoing->load(); }

    /** Fills libFLAC's buffer from the prefix and the window of audio frames. */
    FLAC__StreamDecoderReadStatus readBytes (FLAC__byte* destination, size_t& count)
    {
        // Once the reader is no longer wanted, decoding ends here.
        if (wantsToStop())
        {
            stopped = true;
            count = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }

        const auto wanted = juce::jlimit<juce::int64> (0, prefixBytes + audioBytes - position, (juce::int64) juce::jmin<size_t> (count, 1 << 20));
        juce::int64 got = 0;

        if (position < prefixBytes && wanted > 0)
        {
            got = juce::jmin (wanted, prefixBytes - position);
            std::memcpy (destination, prefix + position, (size_t) got);
        }

        if (got < wanted && source.setPosition (layout.audioStart + position + got - prefixBytes))
            got += juce::jmax (0, source.read (destination + got, (int) (wanted - got)));

        position += got;
        count = (size_t) got;
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    /** Takes a decoded frame's samples; a frame that does not match the checked stream, or
        any frame after bytes that were skipped as damage, makes the stream damaged. */
    FLAC__StreamDecoderWriteStatus writeFrame (const FLAC__Frame& frame, const FLAC__int32* const* channels)
    {
        const auto& header = frame.header;
        const auto bits = (int) header.bits_per_sample;

        if (lostSync || (int) header.channels != layout.numChannels || bits < 4 || bits > 32
            || std::abs ((double) header.sample_rate - layout.sampleRate) >= 1.0)
            damaged = true;

        if (damaged || wantsToStop())
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        const auto count = juce::jmin ((int) header.blocksize, samples.getNumSamples() - done);

        if (count < 1)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

        const auto fullScale = std::ldexp (1.0, bits - 1);

        for (int c = 0; c < samples.getNumChannels(); ++c)
        {
            auto* target = samples.getWritePointer (c, done);

            for (int i = 0; i < count; ++i)
                target[i] = (float) ((double) channels[c][i] / fullScale);
        }

        done += count;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void noteError (FLAC__StreamDecoderErrorStatus status) noexcept
    {
        // Lost sync alone may be bytes after the last frame (a tag some programs append);
        // it is damage only when a frame follows it. Every other error is a damaged frame.
        if (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC)
            lostSync = true;
        else
            damaged = true;
    }

    static FlacDecoding& of (void* user) noexcept { return *static_cast<FlacDecoding*> (user); }

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* user)
    {
        return of (user).readBytes (buffer, *bytes);
    }

    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* user)
    {
        return of (user).writeFrame (*frame, buffer);
    }

    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user)
    {
        of (user).noteError (status);
    }

    juce::InputStream& source;
    const IrFileLayout& layout;
    const juce::int64 audioBytes;
    juce::AudioBuffer<float>& samples;
    const std::atomic<bool>* keepGoing;
    juce::uint8 prefix[prefixBytes] = {};
    juce::int64 position = 0;
    int done = 0;
    bool lostSync = false, damaged = false, stopped = false;
};

/** The most bytes one frame of `numChannels` channels can take. */
constexpr juce::int64 largestFlacFrameBytes (int numChannels) noexcept
{
    // A frame header of at most 16 bytes (sync, codes, the frame or sample number in up to 7
    // bytes, block size and rate in up to 2 bytes each, checksum), per channel a subframe
    // header with its wasted-bits count (at most 1 + 5 bytes) and the block's samples stored
    // verbatim one bit wider than 32 (a side channel), then the padding and the closing
    // checksum.
    constexpr juce::int64 largestBlock = 65535;
    constexpr juce::int64 verbatimBytes = (largestBlock * 33 + 7) / 8;
    return 16 + (juce::int64) juce::jmax (0, numChannels) * (6 + verbatimBytes) + 1 + 2;
}
} // namespace

IrReadStatus readFlacFrames (juce::InputStream& stream, const IrFileLayout& layout, juce::int64 numFrames, juce::AudioBuffer<float>& samples, const std::atomic<bool>* keepGoing)
{
    numFrames = juce::jmin (numFrames, layout.numFrames);

    if (numFrames < 1)
        return IrReadStatus::unreadable;

    // The most the frames holding the wanted samples can take: every wanted sample stored
    // verbatim at 32 bits (twice over, for headers and padding), plus a megabyte, plus the
    // largest frame the format allows for the stream's channels, since the last of those
    // frames may reach up to a whole block beyond the wanted samples (a first frame of 65535
    // samples holds eight seconds at 8 kHz). The stream information's own block and frame
    // sizes are not trusted for this: a lie there can neither cut a stream short nor widen the
    // window. Beyond it the decoder sees the stream end, so a file of garbage after a valid
    // header is not searched through for frames.
    const auto maxAudioBytes = (juce::int64) (1 << 20) + numFrames * layout.numChannels * 8 + largestFlacFrameBytes (layout.numChannels);

    samples.setSize (juce::jmin (layout.numChannels, 2), (int) numFrames);
    samples.clear();

    const auto decoded = FlacDecoding (stream, layout, maxAudioBytes, samples, keepGoing).run();

    if (! decoded || *decoded < 1)
    {
        samples.setSize (0, 0);
        return IrReadStatus::unreadable;
    }

    // A stream that ends early (cut short, or of unknown length) holds fewer frames than
    // wanted: keep those that were there.
    samples.setSize (samples.getNumChannels(), *decoded, true);
    return IrReadStatus::ok;
}
} // namespace kgm
