#include "tone3000/Picture.h"

#include "services/RegularFile.h"
#include "tone3000/PictureDecoders.h"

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

    [[nodiscard]] juce::uint32 u24le() noexcept
    {
        const auto low = u16le();
        return low | (juce::uint32) (u8() << 16);
    }

    [[nodiscard]] juce::uint32 u32be() noexcept
    {
        const auto high = u16be();
        return (high << 16) | u16be();
    }

    [[nodiscard]] juce::uint32 u32le() noexcept
    {
        const auto low = u16le();
        return low | (u16le() << 16);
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

/** The code of the next marker, found as libjpeg finds it: stray bytes before it (which libjpeg
    skips with a warning that changes no pixel), a stuffed zero (FF 00) and fill bytes are
    passed over. Nothing at the end of the data. */
std::optional<juce::uint8> nextJpegMarker (ByteReader& in)
{
    for (;;)
    {
        juce::uint8 c = 0;

        do
        {
            if (! in.has (1))
                return std::nullopt;

            c = in.u8();
        } while (c != 0xff);

        do
        {
            if (! in.has (1))
                return std::nullopt;

            c = in.u8();
        } while (c == 0xff);

        if (c != 0)
            return c;
    }
}

std::optional<PictureHeader> jpegHeader (ByteReader in)
{
    if (! in.startsWith ("\xff\xd8\xff"))
        return std::nullopt;

    in.skip (2);

    // Walk the segments up to the first frame header, which holds the size the decoder uses.
    for (;;)
    {
        const auto next = nextJpegMarker (in);

        if (! next.has_value())
            return std::nullopt;

        const auto marker = *next;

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

std::optional<PictureHeader> webpHeader (ByteReader in)
{
    // A RIFF container whose first chunk is the picture: lossy, lossless or extended.
    if (! in.startsWith ("RIFF"))
        return std::nullopt;

    in.skip (8); // "RIFF" and the container's size

    if (! in.startsWith ("WEBP"))
        return std::nullopt;

    in.skip (4);

    if (! in.has (8))
        return std::nullopt;

    const auto lossy = in.startsWith ("VP8 ");
    const auto lossless = in.startsWith ("VP8L");
    const auto extended = in.startsWith ("VP8X");
    in.skip (8); // chunk name and size

    if (lossy)
    {
        // Frame tag, start code, then 14-bit width and height (the top two bits scale).
        if (! in.has (10))
            return std::nullopt;

        in.skip (3);

        if (in.u8() != 0x9d || in.u8() != 0x01 || in.u8() != 0x2a)
            return std::nullopt;

        const auto width = (int) (in.u16le() & 0x3fff);
        const auto height = (int) (in.u16le() & 0x3fff);
        return PictureHeader { PictureFormat::webp, width, height };
    }

    if (lossless)
    {
        // Signature byte, then width - 1 and height - 1 in 14 bits each.
        if (! in.has (5) || in.u8() != 0x2f)
            return std::nullopt;

        const auto bits = in.u32le();
        return PictureHeader { PictureFormat::webp, (int) (bits & 0x3fff) + 1, (int) ((bits >> 14) & 0x3fff) + 1 };
    }

    if (extended)
    {
        // Flags and three reserved bytes, then canvas width - 1 and height - 1 in 24 bits each.
        if (! in.has (10))
            return std::nullopt;

        in.skip (4);
        const auto width = (int) in.u24le() + 1;
        const auto height = (int) in.u24le() + 1;
        return PictureHeader { PictureFormat::webp, width, height };
    }

    return std::nullopt;
}
} // namespace

std::optional<PictureHeader> readPictureHeader (const void* data, size_t numBytes)
{
    const ByteReader in (data, numBytes);

    if (auto png = pngHeader (in))
        return png;

    if (auto jpeg = jpegHeader (in))
        return jpeg;

    if (auto gif = gifHeader (in))
        return gif;

    return webpHeader (in);
}

bool isAcceptablePictureSize (const PictureHeader& header) noexcept
{
    return header.width > 0 && header.height > 0
           && header.width <= maxPictureSide && header.height <= maxPictureSide
           && (juce::int64) header.width * header.height <= maxPicturePixels;
}

juce::Image decodePicture (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes <= 4)
        return {};

    const auto header = readPictureHeader (data, numBytes);

    if (! header || ! isAcceptablePictureSize (*header))
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    switch (header->format)
    {
        case PictureFormat::png:
            return decodePng (bytes, numBytes, *header);
        case PictureFormat::jpeg:
            return decodeJpeg (bytes, numBytes, *header);
        case PictureFormat::gif:
            return decodeGif (bytes, numBytes, *header);
        case PictureFormat::webp:
            return decodeWebp (bytes, numBytes, *header);
    }

    return {};
}

juce::Image decodePicture (const juce::MemoryBlock& data)
{
    return decodePicture (data.getData(), data.getSize());
}

juce::Image loadPictureFile (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk() || in.getTotalLength() > maxPictureFileBytes)
        return {};

    // The bound holds even when the file grows after its size was read.
    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) maxPictureFileBytes + 1);

    if ((juce::int64) data.getSize() > maxPictureFileBytes)
        return {};

    return decodePicture (data);
}
} // namespace t3k
