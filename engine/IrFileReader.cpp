#include "engine/IrFileReader.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kgm
{
namespace
{
/** Reads fixed-size fields from a stream; a read past the end leaves `failed` set. */
class FieldReader
{
public:
    explicit FieldReader (juce::InputStream& s) noexcept
        : stream (s)
    {
    }

    [[nodiscard]] bool bytes (void* target, int count)
    {
        if (stream.read (target, count) != count)
            failed = true;

        return ! failed;
    }

    void skip (int count)
    {
        juce::uint8 scratch[16] = {};

        for (; count > 0 && ! failed; count -= 16)
            [[maybe_unused]] const auto ok = bytes (scratch, juce::jmin (count, 16));
    }

    [[nodiscard]] juce::uint32 u16le() { return (juce::uint32) number (2, false); }
    [[nodiscard]] juce::uint32 u32le() { return (juce::uint32) number (4, false); }
    [[nodiscard]] juce::uint64 u64le() { return number (8, false); }
    [[nodiscard]] juce::uint32 u16be() { return (juce::uint32) number (2, true); }
    [[nodiscard]] juce::uint32 u32be() { return (juce::uint32) number (4, true); }
    [[nodiscard]] juce::uint64 u64be() { return number (8, true); }

    [[nodiscard]] bool tag (const char* expected)
    {
        char found[4] = {};
        return bytes (found, 4) && std::memcmp (found, expected, 4) == 0;
    }

    juce::InputStream& stream;
    bool failed = false;

private:
    /** An unsigned number of `size` bytes (at most 8); 0 after a failed read. */
    [[nodiscard]] juce::uint64 number (int size, bool bigEndian)
    {
        juce::uint8 raw[8] = {};

        if (! bytes (raw, size))
            return 0;

        juce::uint64 value = 0;

        for (int i = 0; i < size; ++i)
            value |= (juce::uint64) raw[bigEndian ? size - 1 - i : i] << (8 * i);

        return value;
    }
};

/** The sample formats the reader takes; anything else (compressed codecs) is refused. */
enum class SampleFormat
{
    integer,
    floating
};

/** Checks the declared values every format shares and fills the header. */
IrReadStatus acceptHeader (double rate, juce::int64 channels, juce::int64 declaredFrames, juce::int64 framesPresent, IrFileHeader& header)
{
    if (! (rate > 0.0))
        return IrReadStatus::empty;

    if (! (rate >= IrFileLimits::minSampleRate && rate <= IrFileLimits::maxSampleRate))
        return IrReadStatus::unreadable;

    if (channels < 1 || channels > IrFileLimits::maxChannels)
        return IrReadStatus::unreadable;

    const auto frames = juce::jmin (declaredFrames, framesPresent);

    if (frames < 1)
        return IrReadStatus::empty;

    header = { rate, (int) channels, frames };
    return IrReadStatus::ok;
}

bool isPlainSampleSize (SampleFormat format, juce::uint32 bits) noexcept
{
    if (format == SampleFormat::floating)
        return bits == 32 || bits == 64;

    return bits >= 1 && bits <= 32;
}

//==============================================================================
IrReadStatus readWavHeader (FieldReader& in, IrFileHeader& header)
{
    const auto total = in.stream.getTotalLength();
    char riff[4] = {};

    if (! in.bytes (riff, 4))
        return IrReadStatus::unreadable;

    const auto isRf64 = std::memcmp (riff, "RF64", 4) == 0;

    if (! isRf64 && std::memcmp (riff, "RIFF", 4) != 0)
        return IrReadStatus::unreadable;

    in.skip (4);

    if (! in.tag ("WAVE"))
        return IrReadStatus::unreadable;

    std::optional<SampleFormat> format;
    juce::uint32 channels = 0, rate = 0, blockAlign = 0, bits = 0;
    juce::uint64 rf64DataSize = 0;

    for (int chunk = 0; chunk < IrFileLimits::maxChunksBeforeAudio; ++chunk)
    {
        const auto start = in.stream.getPosition();
        char id[4] = {};

        if (! in.bytes (id, 4))
            return IrReadStatus::unreadable;

        const juce::int64 size = in.u32le();
        const auto dataStart = start + 8;

        if (in.failed)
            return IrReadStatus::unreadable;

        if (std::memcmp (id, "data", 4) == 0)
        {
            if (! format)
                return IrReadStatus::unreadable;

            auto declared = (juce::int64) size;

            if (isRf64 && size == 0xffffffff)
                declared = (juce::int64) juce::jmin<juce::uint64> (rf64DataSize, (juce::uint64) total);

            const auto present = juce::jmin (declared, total - dataStart);
            return acceptHeader (rate, channels, declared / blockAlign, present / blockAlign, header);
        }

        // Every chunk before the samples lies inside the file: a header that claims more
        // than the file holds is damaged, whatever the chunk.
        if (size > total - dataStart)
            return IrReadStatus::unreadable;

        if (std::memcmp (id, "ds64", 4) == 0 && isRf64)
        {
            if (size < 24)
                return IrReadStatus::unreadable;

            in.skip (8); // RIFF size
            rf64DataSize = in.u64le();
        }
        else if (std::memcmp (id, "fmt ", 4) == 0)
        {
            if (size < 16 || format)
                return IrReadStatus::unreadable;

            auto formatTag = in.u16le();
            channels = in.u16le();
            rate = in.u32le();
            in.skip (4); // bytes per second
            blockAlign = in.u16le();
            bits = in.u16le();

            if (formatTag == 0xfffe) // extensible: the real tag leads the sub-format's GUID
            {
                if (size < 40)
                    return IrReadStatus::unreadable;

                in.skip (2); // extra size
                in.skip (2); // valid bits
                in.skip (4); // channel mask
                formatTag = in.u16le();

                static constexpr juce::uint8 guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                juce::uint8 tail[14] = {};

                if (! in.bytes (tail, 14) || std::memcmp (tail, guidTail, 14) != 0)
                    return IrReadStatus::unreadable;
            }

            if (formatTag == 1)
                format = SampleFormat::integer;
            else if (formatTag == 3)
                format = SampleFormat::floating;
            else
                return IrReadStatus::unreadable; // a compressed codec

            if (bits % 8 != 0 || ! isPlainSampleSize (*format, bits) || channels == 0 || blockAlign != channels * bits / 8)
                return IrReadStatus::unreadable;
        }

        if (in.failed || ! in.stream.setPosition (dataStart + size + (size & 1)))
            return IrReadStatus::unreadable;
    }

    return IrReadStatus::unreadable;
}

//==============================================================================
/** An 80-bit extended float, as AIFF stores its rate; NaN for infinities and NaNs. */
double extendedToDouble (juce::uint32 signAndExponent, juce::uint64 mantissa) noexcept
{
    const auto exponent = (int) (signAndExponent & 0x7fff);

    if (exponent == 0x7fff)
        return std::numeric_limits<double>::quiet_NaN();

    const auto magnitude = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (signAndExponent & 0x8000) != 0 ? -magnitude : magnitude;
}

IrReadStatus readAiffHeader (FieldReader& in, IrFileHeader& header)
{
    const auto total = in.stream.getTotalLength();

    if (! in.tag ("FORM"))
        return IrReadStatus::unreadable;

    in.skip (4);
    char kind[4] = {};

    if (! in.bytes (kind, 4))
        return IrReadStatus::unreadable;

    const auto isAifc = std::memcmp (kind, "AIFC", 4) == 0;

    if (! isAifc && std::memcmp (kind, "AIFF", 4) != 0)
        return IrReadStatus::unreadable;

    std::optional<SampleFormat> format;
    juce::uint32 channels = 0, bits = 0;
    juce::int64 declaredFrames = 0;
    double rate = 0.0;
    std::optional<juce::int64> sampleBytes; // the bytes of samples in the sound chunk

    // The common and sound chunks may come in either order.
    for (int chunk = 0; ! (format && sampleBytes); ++chunk)
    {
        if (chunk == IrFileLimits::maxChunksBeforeAudio)
            return IrReadStatus::unreadable;

        const auto start = in.stream.getPosition();
        char id[4] = {};

        if (! in.bytes (id, 4))
            return IrReadStatus::unreadable;

        const juce::int64 size = in.u32be();
        const auto dataStart = start + 8;

        if (in.failed)
            return IrReadStatus::unreadable;

        if (std::memcmp (id, "SSND", 4) == 0)
        {
            const auto offset = (juce::int64) in.u32be();
            in.skip (4); // block size

            const auto present = juce::jmin (size, total - dataStart);

            if (in.failed || size < 8)
                return IrReadStatus::unreadable;

            sampleBytes = juce::jmax<juce::int64> (0, present - 8 - offset);

            if (size > total - dataStart)
            {
                if (! format)
                    return IrReadStatus::unreadable; // nothing can follow a cut-short sound chunk

                break; // cut short: the samples run to the end of the file
            }
        }
        else if (size > total - dataStart)
        {
            return IrReadStatus::unreadable;
        }
        else if (std::memcmp (id, "COMM", 4) == 0)
        {
            if (size < (isAifc ? 22 : 18) || format)
                return IrReadStatus::unreadable;

            channels = in.u16be();
            declaredFrames = in.u32be();
            bits = in.u16be();
            const auto signAndExponent = in.u16be();
            rate = extendedToDouble (signAndExponent, in.u64be());
            format = SampleFormat::integer;

            if (isAifc)
            {
                char compression[4] = {};

                if (! in.bytes (compression, 4))
                    return IrReadStatus::unreadable;

                const juce::String name (compression, 4);

                if (name == "fl32" || name == "FL32")
                    format = SampleFormat::floating, bits = 32;
                else if (name == "fl64" || name == "FL64")
                    format = SampleFormat::floating, bits = 64;
                else if (name != "NONE" && name != "twos" && name != "sowt")
                    return IrReadStatus::unreadable; // a compressed codec
            }

            if (channels == 0 || ! isPlainSampleSize (*format, bits) || std::isnan (rate))
                return IrReadStatus::unreadable;
        }

        if (in.failed || ! in.stream.setPosition (dataStart + size + (size & 1)))
            return IrReadStatus::unreadable;
    }

    const auto blockAlign = (juce::int64) channels * (format == SampleFormat::floating ? bits / 8 : (bits + 7) / 8);
    return acceptHeader (rate, channels, declaredFrames, *sampleBytes / blockAlign, header);
}

//==============================================================================
IrReadStatus readFlacHeader (FieldReader& in, IrFileHeader& header)
{
    // An ID3v2 tag in front of the stream is skipped, as the FLAC library does.
    juce::uint8 id3[10] = {};

    if (! in.bytes (id3, 10))
        return IrReadStatus::unreadable;

    if (std::memcmp (id3, "ID3", 3) == 0)
    {
        if ((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80)
            return IrReadStatus::unreadable;

        const auto tagSize = ((juce::int64) id3[6] << 21) | ((juce::int64) id3[7] << 14) | ((juce::int64) id3[8] << 7) | id3[9];

        if (! in.stream.setPosition (10 + tagSize) || in.stream.getPosition() != 10 + tagSize)
            return IrReadStatus::unreadable;
    }
    else if (! in.stream.setPosition (0))
    {
        return IrReadStatus::unreadable;
    }

    // The stream information block comes first, 34 bytes long.
    if (! in.tag ("fLaC"))
        return IrReadStatus::unreadable;

    const auto blockHeader = in.u32be();

    if (((blockHeader >> 24) & 0x7f) != 0 || (blockHeader & 0xffffff) != 34)
        return IrReadStatus::unreadable;

    juce::uint8 info[18] = {};

    if (! in.bytes (info, 18))
        return IrReadStatus::unreadable;

    const auto* fields = info + 10; // after the block and frame sizes
    const auto rate = (juce::uint32) (fields[0] << 12 | fields[1] << 4 | fields[2] >> 4);
    const auto channels = (juce::int64) ((fields[2] >> 1) & 7) + 1;
    const auto bits = (juce::uint32) (((fields[2] & 1) << 4) | (fields[3] >> 4)) + 1;
    const auto frames = ((juce::int64) (fields[3] & 0x0f) << 32) | ((juce::int64) fields[4] << 24) | ((juce::int64) fields[5] << 16) | ((juce::int64) fields[6] << 8) | fields[7];

    if (bits < 4)
        return IrReadStatus::unreadable;

    // Compressed frames may hold many samples in few bytes: the count is bounded by the caller's
    // limit of one second, not by the file's size.
    return acceptHeader (rate, channels, frames, frames, header);
}

//==============================================================================
/** libsndfile reads through a juce::InputStream. */
struct StreamIo
{
    static juce::InputStream& of (void* user) noexcept { return *static_cast<juce::InputStream*> (user); }

    static sf_count_t length (void* user) { return (sf_count_t) of (user).getTotalLength(); }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        auto& stream = of (user);
        const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream.getPosition()
                                                                      : stream.getTotalLength();
        const auto target = (juce::int64) base + (juce::int64) offset;

        if (target < 0 || ! stream.setPosition (target))
            return -1;

        return (sf_count_t) stream.getPosition();
    }

    static sf_count_t read (void* destination, sf_count_t count, void* user)
    {
        if (count <= 0)
            return 0;

        const auto n = of (user).read (destination, (size_t) juce::jmin<sf_count_t> (count, 1 << 30));
        return n > 0 ? (sf_count_t) n : 0;
    }

    static sf_count_t write (const void*, sf_count_t, void*) { return 0; }

    static sf_count_t tell (void* user) { return (sf_count_t) of (user).getPosition(); }
};

struct SndfileCloser
{
    void operator() (SNDFILE* file) const noexcept { sf_close (file); }
};

bool isExpectedFormat (IrFileType type, int format) noexcept
{
    const auto major = format & SF_FORMAT_TYPEMASK;
    const auto sub = format & SF_FORMAT_SUBMASK;

    const auto majorFits = type == IrFileType::wav    ? (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64)
                           : type == IrFileType::aiff ? major == SF_FORMAT_AIFF
                                                      : major == SF_FORMAT_FLAC;

    const auto subFits = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24
                         || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;

    return majorFits && subFits;
}
} // namespace

std::optional<IrFileType> irFileTypeOf (const juce::String& fileName)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (fileName).getFileExtension().toLowerCase();

    if (extension == ".wav")
        return IrFileType::wav;

    if (extension == ".aif" || extension == ".aiff")
        return IrFileType::aiff;

    if (extension == ".flac")
        return IrFileType::flac;

    return std::nullopt;
}

IrReadStatus readIrFileHeader (juce::InputStream& stream, IrFileType type, IrFileHeader& header)
{
    if (! stream.setPosition (0))
        return IrReadStatus::unreadable;

    FieldReader in (stream);

    switch (type)
    {
        case IrFileType::wav:
            return readWavHeader (in, header);
        case IrFileType::aiff:
            return readAiffHeader (in, header);
        case IrFileType::flac:
            return readFlacHeader (in, header);
    }

    return IrReadStatus::unreadable;
}

IrReadStatus readIrFile (juce::InputStream& stream, IrFileType type, juce::AudioBuffer<float>& samples, double& sampleRate)
{
    IrFileHeader header;

    if (const auto status = readIrFileHeader (stream, type, header); status != IrReadStatus::ok)
        return status;

    if (! stream.setPosition (0))
        return IrReadStatus::unreadable;

    SF_VIRTUAL_IO io { StreamIo::length, StreamIo::seek, StreamIo::read, StreamIo::write, StreamIo::tell };
    SF_INFO info {};
    std::unique_ptr<SNDFILE, SndfileCloser> file (sf_open_virtual (&io, SFM_READ, &info, &stream));

    // libsndfile must see the same file as the header check did.
    if (file == nullptr || ! isExpectedFormat (type, info.format) || info.channels != header.numChannels
        || std::abs ((double) info.samplerate - header.sampleRate) >= 1.0)
        return IrReadStatus::unreadable;

    const auto rate = (double) info.samplerate;
    // The first second at most, so the buffer stays below 768000 frames of two channels.
    const auto wanted = juce::jmin (header.numFrames, (juce::int64) info.frames, (juce::int64) rate);

    if (wanted < 1)
        return IrReadStatus::empty;

    const auto fileChannels = info.channels;
    const auto usedChannels = juce::jmin (fileChannels, 2);
    samples.setSize (usedChannels, (int) wanted);
    samples.clear();

    constexpr int framesPerRead = 4096;
    std::vector<float> interleaved ((size_t) framesPerRead * (size_t) fileChannels);
    juce::int64 done = 0;

    while (done < wanted)
    {
        const auto count = (sf_count_t) juce::jmin<juce::int64> (framesPerRead, wanted - done);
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

    // A file cut short holds fewer frames than it declares: keep those that were there.
    samples.setSize (usedChannels, (int) done, true);
    sampleRate = rate;
    return IrReadStatus::ok;
}
} // namespace kgm
