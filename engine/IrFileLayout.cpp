#include "engine/IrFileLayout.h"

#include <cmath>
#include <cstring>
#include <limits>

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

/** The encoding of plain integer samples of `bits` bits (1 to 32, each in whole bytes), or
    nothing. */
std::optional<PcmEncoding> integerEncoding (juce::uint32 bits, bool bigEndian, bool unsignedBytes)
{
    if (bits < 1 || bits > 32)
        return std::nullopt;

    PcmEncoding encoding;
    encoding.bytesPerSample = (int) (bits + 7) / 8;
    encoding.bigEndian = bigEndian;
    encoding.kind = unsignedBytes && encoding.bytesPerSample == 1 ? PcmEncoding::Kind::unsignedInteger
                                                                  : PcmEncoding::Kind::signedInteger;
    return encoding;
}

/** The encoding of IEEE floats of `bits` bits (32 or 64), or nothing. */
std::optional<PcmEncoding> floatEncoding (juce::uint32 bits, bool bigEndian)
{
    if (bits != 32 && bits != 64)
        return std::nullopt;

    PcmEncoding encoding;
    encoding.kind = PcmEncoding::Kind::floating;
    encoding.bytesPerSample = (int) bits / 8;
    encoding.bigEndian = bigEndian;
    return encoding;
}

/** Checks the declared values every format shares and fills what they give of the layout. */
IrReadStatus accept (double rate, juce::int64 channels, juce::int64 declaredFrames, juce::int64 framesPresent, IrFileLayout& layout)
{
    if (std::isnan (rate))
        return IrReadStatus::unreadable;

    if (rate <= 0.0)
        return IrReadStatus::empty;

    if (rate < IrFileLimits::minSampleRate || rate > IrFileLimits::maxSampleRate || channels < 1)
        return IrReadStatus::unreadable;

    const auto frames = juce::jmin (declaredFrames, framesPresent);

    if (frames < 1)
        return IrReadStatus::empty;

    layout.sampleRate = rate;
    layout.numChannels = (int) channels;
    layout.numFrames = frames;
    return IrReadStatus::ok;
}

//==============================================================================
IrReadStatus readWavLayout (FieldReader& in, IrFileLayout& layout)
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

    std::optional<PcmEncoding> encoding;
    juce::uint32 channels = 0, rate = 0;
    std::optional<juce::uint64> rf64DataSize; // from the ds64 chunk, which every RF64 file carries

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
            // An RF64 file without its size table is damaged, not empty.
            if (! encoding || (isRf64 && ! rf64DataSize))
                return IrReadStatus::unreadable;

            auto declared = size;

            if (isRf64 && size == 0xffffffff)
                declared = (juce::int64) juce::jmin<juce::uint64> (*rf64DataSize, (juce::uint64) total);

            // Nothing after the samples is read: chunks there may say what they like.
            const auto frameBytes = (juce::int64) channels * encoding->bytesPerSample;
            const auto present = juce::jmax<juce::int64> (0, juce::jmin (declared, total - dataStart));

            layout.encoding = *encoding;
            layout.audioStart = dataStart;
            layout.audioBytes = present;

            if (frameBytes == 0)
                return accept (rate, channels, 0, 0, layout);

            return accept (rate, channels, declared / frameBytes, present / frameBytes, layout);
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
            if (size < 16 || encoding)
                return IrReadStatus::unreadable;

            auto formatTag = in.u16le();
            channels = in.u16le();
            rate = in.u32le();
            in.skip (4); // bytes per second
            in.skip (2); // block align: not trusted, a frame is the channels' samples
            const auto bits = in.u16le();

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
                encoding = integerEncoding (bits, false, true);
            else if (formatTag == 3)
                encoding = floatEncoding (bits, false);

            // A compressed codec, or a sample size no plain file has.
            if (! encoding || in.failed)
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

IrReadStatus readAiffLayout (FieldReader& in, IrFileLayout& layout)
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

    std::optional<PcmEncoding> encoding;
    juce::uint32 channels = 0;
    juce::int64 declaredFrames = 0;
    double rate = 0.0;
    bool hasSound = false;

    // The common and sound chunks may come in either order; nothing after both is read.
    for (int chunk = 0; ! (encoding && hasSound); ++chunk)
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
            if (hasSound)
                return IrReadStatus::unreadable;

            const auto offset = (juce::int64) in.u32be();
            in.skip (4); // block size

            if (in.failed || size < 8)
                return IrReadStatus::unreadable;

            const auto present = juce::jmin (size, total - dataStart);
            layout.audioStart = dataStart + 8 + offset;
            layout.audioBytes = juce::jmax<juce::int64> (0, present - 8 - offset);
            hasSound = true;

            if (size > total - dataStart)
            {
                if (! encoding)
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
            if (size < (isAifc ? 22 : 18) || encoding)
                return IrReadStatus::unreadable;

            channels = in.u16be();
            declaredFrames = in.u32be();
            const auto bits = in.u16be();
            const auto signAndExponent = in.u16be();
            rate = extendedToDouble (signAndExponent, in.u64be());
            auto bigEndian = true;
            juce::uint32 floatBits = 0; // the compression type names the float size

            if (isAifc)
            {
                char compression[4] = {};

                if (! in.bytes (compression, 4))
                    return IrReadStatus::unreadable;

                const juce::String name (compression, 4);

                if (name == "fl32" || name == "FL32")
                    floatBits = 32;
                else if (name == "fl64" || name == "FL64")
                    floatBits = 64;
                else if (name == "sowt")
                    bigEndian = false;
                else if (name != "NONE" && name != "twos")
                    return IrReadStatus::unreadable; // a compressed codec
            }

            encoding = floatBits != 0 ? floatEncoding (floatBits, true) : integerEncoding (bits, bigEndian, false);

            if (! encoding || in.failed)
                return IrReadStatus::unreadable;
        }

        if (in.failed || ! in.stream.setPosition (dataStart + size + (size & 1)))
            return IrReadStatus::unreadable;
    }

    layout.encoding = *encoding;
    const auto frameBytes = (juce::int64) channels * encoding->bytesPerSample;
    return accept (rate, channels, declaredFrames, frameBytes > 0 ? layout.audioBytes / frameBytes : 0, layout);
}

//==============================================================================
IrReadStatus readFlacLayout (FieldReader& in, IrFileLayout& layout)
{
    const auto total = in.stream.getTotalLength();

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

    auto blockHeader = in.u32be();

    if (((blockHeader >> 24) & 0x7f) != 0 || (blockHeader & 0xffffff) != 34)
        return IrReadStatus::unreadable;

    if (! in.bytes (layout.streamInfo.data(), (int) layout.streamInfo.size()))
        return IrReadStatus::unreadable;

    // Every further metadata block lies inside the file; the audio frames start after the
    // last one. None of them is handed on to the decoder.
    for (int block = 0; (blockHeader & 0x80000000u) == 0; ++block)
    {
        if (block == IrFileLimits::maxChunksBeforeAudio)
            return IrReadStatus::unreadable;

        const auto start = in.stream.getPosition();
        blockHeader = in.u32be();
        const auto type = (blockHeader >> 24) & 0x7f;
        const auto length = (juce::int64) (blockHeader & 0xffffff);

        // 127 is no block type; a second stream information block is damage.
        if (in.failed || type == 127 || type == 0 || length > total - (start + 4))
            return IrReadStatus::unreadable;

        if (! in.stream.setPosition (start + 4 + length))
            return IrReadStatus::unreadable;
    }

    layout.audioStart = in.stream.getPosition();
    layout.audioBytes = total - layout.audioStart;

    const auto* fields = layout.streamInfo.data() + 10; // after the block and frame sizes
    const auto rate = (juce::uint32) (fields[0] << 12 | fields[1] << 4 | fields[2] >> 4);
    const auto channels = (juce::int64) ((fields[2] >> 1) & 7) + 1;
    const auto bits = (juce::uint32) (((fields[2] & 1) << 4) | (fields[3] >> 4)) + 1;
    const auto frames = ((juce::int64) (fields[3] & 0x0f) << 32) | ((juce::int64) fields[4] << 24) | ((juce::int64) fields[5] << 16) | ((juce::int64) fields[6] << 8) | fields[7];

    if (bits < 4 || layout.audioBytes < 1)
        return IrReadStatus::unreadable;

    // Compressed frames may hold many samples in few bytes: the count is bounded by the caller's
    // limit of one second, not by the file's size. A count of 0 means the encoder did not know
    // the length; then the decoder finds it, reading at most that one second.
    const auto declared = frames > 0 ? frames : juce::jmax<juce::int64> (1, (juce::int64) rate);
    return accept (rate, channels, declared, declared, layout);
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

IrReadStatus readIrFileLayout (juce::InputStream& stream, IrFileType type, IrFileLayout& layout)
{
    layout = {};

    if (! stream.setPosition (0))
        return IrReadStatus::unreadable;

    FieldReader in (stream);

    switch (type)
    {
        case IrFileType::wav:
            return readWavLayout (in, layout);
        case IrFileType::aiff:
            return readAiffLayout (in, layout);
        case IrFileType::flac:
            return readFlacLayout (in, layout);
    }

    return IrReadStatus::unreadable;
}
} // namespace kgm
