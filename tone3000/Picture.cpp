#include "tone3000/Picture.h"

#include <cstring>

namespace t3k
{
namespace
{
/** Reads big- and little-endian numbers from a byte range without ever passing its end. */
class ByteReader
{
public:
    ByteReader (const void* data, size_t size) noexcept
        : bytes (static_cast<const juce::uint8*> (data))
        , numBytes (size)
    {
    }

    [[nodiscard]] bool has (size_t count) const noexcept { return position <= numBytes && numBytes - position >= count; }
    [[nodiscard]] size_t remaining() const noexcept { return position <= numBytes ? numBytes - position : 0; }
    void skip (size_t count) noexcept { position += count; }

    [[nodiscard]] bool startsWith (const char* text) const noexcept
    {
        const auto length = std::strlen (text);
        return has (length) && std::memcmp (bytes + position, text, length) == 0;
    }

    [[nodiscard]] juce::uint8 u8() noexcept { return has (1) ? bytes[position++] : 0; }

    [[nodiscard]] juce::uint32 u16be() noexcept
    {
        const auto high = u8();
        return (juce::uint32) ((high << 8) | u8());
    }

    [[nodiscard]] juce::uint32 u16le() noexcept
    {
        const auto low = u8();
        return (juce::uint32) (low | (u8() << 8));
    }

    [[nodiscard]] juce::uint32 u32be() noexcept
    {
        const auto high = u16be();
        return (high << 16) | u16be();
    }

private:
    const juce::uint8* bytes;
    size_t numBytes;
    size_t position = 0;
};

std::optional<PictureHeader> pngHeader (ByteReader in)
{
    // Signature, then the IHDR chunk, which must come first.
    if (! in.startsWith ("\x89PNG\r\n\x1a\n"))
        return std::nullopt;

    in.skip (8);

    if (! in.has (16))
        return std::nullopt;

    in.skip (4); // chunk length

    if (! in.startsWith ("IHDR"))
        return std::nullopt;

    in.skip (4);
    const auto width = in.u32be();
    const auto height = in.u32be();

    // Anything above the int range is refused by the size check anyway.
    return PictureHeader { PictureFormat::png, (int) juce::jmin<juce::uint32> (width, 0x7fffffff), (int) juce::jmin<juce::uint32> (height, 0x7fffffff) };
}

bool isStartOfFrame (juce::uint8 marker) noexcept
{
    // SOF0 to SOF15, but DHT (C4), JPG (C8) and DAC (CC) share that range.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<PictureHeader> jpegHeader (ByteReader in)
{
    if (! in.startsWith ("\xff\xd8\xff"))
        return std::nullopt;

    in.skip (2);

    // Walk the segments up to the first frame header, which holds the size the decoder uses.
    while (in.has (2))
    {
        if (in.u8() != 0xff)
            return std::nullopt;

        auto marker = in.u8();

        while (marker == 0xff && in.has (1)) // fill bytes
            marker = in.u8();

        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue; // markers without a segment

        if (marker == 0xd9 || marker == 0xda || ! in.has (2))
            return std::nullopt; // image end or scan data before any frame header

        const auto length = in.u16be();

        if (length < 2)
            return std::nullopt;

        if (isStartOfFrame (marker))
        {
            if (! in.has (5))
                return std::nullopt;

            in.skip (1); // sample precision
            const auto height = (int) in.u16be();
            const auto width = (int) in.u16be();
            return PictureHeader { PictureFormat::jpeg, width, height };
        }

        in.skip (length - 2);
    }

    return std::nullopt;
}

/** Skips a GIF's data sub-blocks up to and including their zero terminator. */
bool skipGifSubBlocks (ByteReader& in)
{
    while (in.has (1))
    {
        const auto length = in.u8();

        if (length == 0)
            return true;

        in.skip (length);
    }

    return false;
}

std::optional<PictureHeader> gifHeader (ByteReader in)
{
    if (! in.startsWith ("GIF87a") && ! in.startsWith ("GIF89a"))
        return std::nullopt;

    in.skip (6);

    if (! in.has (7))
        return std::nullopt;

    PictureHeader header { PictureFormat::gif, (int) in.u16le(), (int) in.u16le() };
    const auto flags = in.u8();
    in.skip (2);

    if ((flags & 0x80) != 0)
        in.skip (3u * (2u << (flags & 7))); // global colour table

    // The decoder allocates the first image at the size its descriptor gives, which may exceed
    // the screen's; it skips any byte that starts no block, as done here.
    while (in.has (1))
    {
        const auto introducer = in.u8();

        if (introducer == ';')
            break;

        if (introducer == '!')
        {
            in.skip (1); // label

            if (! skipGifSubBlocks (in))
                break;
        }
        else if (introducer == ',')
        {
            if (! in.has (9))
                return std::nullopt;

            in.skip (4); // position
            header.width = juce::jmax (header.width, (int) in.u16le());
            header.height = juce::jmax (header.height, (int) in.u16le());
            return header;
        }
    }

    return header;
}

bool isAcceptable (const PictureHeader& header) noexcept
{
    return header.width > 0 && header.height > 0
           && header.width <= maxPictureSide && header.height <= maxPictureSide
           && (juce::int64) header.width * header.height <= maxPicturePixels;
}
} // namespace

std::optional<PictureHeader> readPictureHeader (const void* data, size_t numBytes)
{
    const ByteReader in (data, numBytes);

    if (auto png = pngHeader (in))
        return png;

    if (auto jpeg = jpegHeader (in))
        return jpeg;

    return gifHeader (in);
}

juce::Image decodePicture (const juce::MemoryBlock& data)
{
    if (data.getSize() <= 4)
        return {};

    const auto header = readPictureHeader (data.getData(), data.getSize());

    if (! header || ! isAcceptable (*header))
        return {};

    juce::MemoryInputStream stream (data, false);

    switch (header->format)
    {
        case PictureFormat::png:
            return juce::PNGImageFormat().decodeImage (stream);
        case PictureFormat::jpeg:
            return juce::JPEGImageFormat().decodeImage (stream);
        case PictureFormat::gif:
            return juce::GIFImageFormat().decodeImage (stream);
    }

    return {};
}
} // namespace t3k
