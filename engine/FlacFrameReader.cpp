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
    marked as the last metadata block, then the file's audio frames up to the end of the file.
    It gets no seek, tell or length callbacks, so it can neither jump nor see a byte outside
    them. The decoded frames' first one or two channels go into the caller's buffer until it
    holds the wanted count. A frame may be of any size (one whose samples are coded badly can
    far exceed their plain size), so frames are read as far as the file goes; only the search
    for a frame's start is bounded (maxSearchBytes), so that bytes that hold no frame are not
    searched through to the end of a large file. */
class FlacDecoding
{
public:
    FlacDecoding (juce::InputStream& s, const IrFileLayout& l, juce::AudioBuffer<float>& out, const std::atomic<bool>* go)
        : source (s)
        , layout (l)
        , audioBytes (l.audioBytes)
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

    /** The most bytes the decoder may look through for the start of a frame, after the end of
        the last frame (or from the start of the audio): a stream holds none between its
        frames, and a tag after the last frame needs no more to be told from a frame. */
    static constexpr juce::int64 maxSearchBytes = 1 << 20;

    [[nodiscard]] bool wantsToStop() const noexcept { return keepGoing != nullptr && ! keepGoing->load(); }

    /** Fills libFLAC's buffer from the prefix and the audio frames. */
    FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder* decoder, FLAC__byte* destination, size_t& count)
    {
        // Once the reader is no longer wanted, or the stream is known to be damaged, decoding
        // ends here.
        if (wantsToStop() || damaged)
        {
            stopped = ! damaged;
            count = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }

        auto available = prefixBytes + audioBytes - position;

        // While the decoder looks for the start of a frame, it sees no further than
        // maxSearchBytes past the last frame; a frame once found is read whole.
        if (FLAC__stream_decoder_get_state (decoder) == FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC)
            available = juce::jmin (available, searchFrom + maxSearchBytes - position);

        const auto wanted = juce::jlimit<juce::int64> (0, available, (juce::int64) juce::jmin<size_t> (count, 1 << 20));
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
        searchFrom = position;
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

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder* decoder, FLAC__byte buffer[], size_t* bytes, void* user)
    {
        return of (user).readBytes (decoder, buffer, *bytes);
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
    juce::int64 position = 0;   // bytes handed to the decoder, the prefix among them
    juce::int64 searchFrom = prefixBytes; // where the look for the next frame began at the latest
    int done = 0;
    bool lostSync = false, damaged = false, stopped = false;
};

} // namespace

IrReadStatus readFlacFrames (juce::InputStream& stream, const IrFileLayout& layout, juce::int64 numFrames, juce::AudioBuffer<float>& samples, const std::atomic<bool>* keepGoing)
{
    numFrames = juce::jmin (numFrames, layout.numFrames);

    if (numFrames < 1)
        return IrReadStatus::unreadable;

    // The frames are read until the wanted samples are in or the file ends, whatever their
    // size: the stream information's block and frame sizes are not trusted for this, so a
    // lie there can neither cut a stream short nor widen the search for a frame.
    samples.setSize (juce::jmin (layout.numChannels, 2), (int) numFrames);
    samples.clear();

    const auto decoded = FlacDecoding (stream, layout, samples, keepGoing).run();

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
