// Damaged and unusual pictures must decode to a null image or to the right pixels, never crash
// the process. Each fixture is made here from a picture the test encodes itself.
#include "tone3000/CaptureInfo.h"
#include "tone3000/Library.h"
#include "tone3000/Picture.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <cstring>
#include <vector>

namespace
{
// A fixed RGB test picture: red grows by 7 and green by 5 per step, wrapping through the uint8
// cast, and blue is x + y; at x = 40, red is 280 mod 256 = 24.
juce::Image gradient (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) (x + y)));

    return image;
}

// Encodes image with a JUCE writer; a failed write is recorded and the block holds whatever was
// written.
juce::MemoryBlock encode (juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

// Inverts all eight bits of one byte in a copy, since data is taken by value, so the source stays
// intact for the next case.
juce::MemoryBlock withByteFlipped (juce::MemoryBlock data, size_t position)
{
    data[position] = (char) (data[position] ^ 0xff);
    return data;
}

juce::MemoryBlock withByte (juce::MemoryBlock data, size_t position, juce::uint8 value)
{
    data[position] = (char) value;
    return data;
}

// Keeps at most count bytes; a count beyond the size keeps the whole block.
juce::MemoryBlock firstBytes (const juce::MemoryBlock& data, size_t count)
{
    return { data.getData(), juce::jmin (count, data.getSize()) };
}

/** Where the four-character chunk or marker `name` starts in `data`. */
size_t find (const juce::MemoryBlock& data, const char* name, size_t from = 0)
{
    const auto length = std::strlen (name);

    // Linear search starting at from; when nothing matches, the test is marked failed and 0 is
    // returned so the caller can go on.
    for (auto i = from; i + length <= data.getSize(); ++i)
        if (std::memcmp (static_cast<const char*> (data.getData()) + i, name, length) == 0)
            return i;

    ADD_FAILURE() << "no " << name;
    return 0;
}

// Four bytes read most significant first, as PNG stores chunk lengths: 00 00 00 0D gives 13.
juce::uint32 bigEndianAt (const juce::MemoryBlock& data, size_t position)
{
    const auto* b = static_cast<const juce::uint8*> (data.getData()) + position;
    return ((juce::uint32) b[0] << 24) | ((juce::uint32) b[1] << 16) | ((juce::uint32) b[2] << 8) | b[3];
}

//==============================================================================
TEST (PictureDecoding, APngWithABadChecksumOrCutShortIsNoPicture)
{
    // A 40 x 30 PNG that must decode intact before any damage counts.
    const auto png = encode (juce::PNGImageFormat(), gradient (40, 30));
    ASSERT_EQ (t3k::decodePicture (png).getBounds(), juce::Rectangle<int> (40, 30));

    // The IHDR checksum follows the 8-byte signature, the chunk's 4-byte length and 4-byte type,
    // and its 13 data bytes: 8 + 8 + 13 = 29.
    const auto ihdrChecksum = (size_t) 8 + 8 + 13;
    const auto idat = find (png, "IDAT");
    // The chunk length sits in the 4 bytes before the IDAT type, so its checksum starts after the
    // type and that many data bytes.
    const auto idatChecksum = idat + 4 + bigEndianAt (png, idat - 4);

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };

    // Each case damages one spot or cuts the file; since the end chunk takes 12 bytes, cutting at
    // size - 14 drops the last two checksum bytes of the chunk before it.
    for (const auto& c : { Case { "header checksum", withByteFlipped (png, ihdrChecksum) },
                           Case { "pixel data checksum", withByteFlipped (png, idatChecksum) },
                           Case { "pixel data byte", withByteFlipped (png, idat + 10) },
                           Case { "cut in the pixel data", firstBytes (png, idat + 20) },
                           Case { "cut after the header", firstBytes (png, ihdrChecksum + 4) },
                           Case { "cut in the last checksum", firstBytes (png, png.getSize() - 14) } })
    {
        EXPECT_FALSE (t3k::decodePicture (c.data).isValid()) << c.what;
    }

    // Without only its end chunk every pixel is there, and the picture shows.
    EXPECT_EQ (t3k::decodePicture (firstBytes (png, png.getSize() - 12)).getBounds(), juce::Rectangle<int> (40, 30));
}

TEST (PictureDecoding, ADamagedJpegIsNoPicture)
{
    // A 64 x 48 JPEG from JUCE's encoder, checked intact first.
    const auto jpeg = encode (juce::JPEGImageFormat(), gradient (64, 48));
    ASSERT_EQ (t3k::decodePicture (jpeg).getBounds(), juce::Rectangle<int> (64, 48));

    // The frame header: length (2), precision, height (2), width (2), components, then per
    // component its id and sampling factors.
    const auto frame = find (jpeg, "\xff\xc0");
    // Offsets from the frame marker: 2 marker and 2 length bytes put precision at +4, height and
    // width fill +5 to +8, the component count is +9, and the first component's id and sampling
    // byte are +10 and +11.
    const auto precision = frame + 4, components = frame + 9, samplingOfFirst = frame + 11;
    const auto scan = find (jpeg, "\xff\xda");

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };

    // Header damage that must refuse the picture: sampling factors of 0 or of 15 in both halves of
    // the byte, zero components, precision 3, cuts inside the scan or right after the frame
    // header, and a changed scan header byte.
    for (const auto& c : { Case { "sampling factor 0", withByte (jpeg, samplingOfFirst, 0x00) },
                           Case { "sampling factors 15 x 15", withByte (jpeg, samplingOfFirst, 0xff) },
                           Case { "no components", withByte (jpeg, components, 0) },
                           Case { "precision 3", withByte (jpeg, precision, 3) },
                           Case { "cut inside the scan", firstBytes (jpeg, scan + 40) },
                           Case { "cut after the frame header", firstBytes (jpeg, frame + 20) },
                           Case { "scan header damaged", withByte (jpeg, scan + 5, 0x77) } })
    {
        EXPECT_FALSE (t3k::decodePicture (c.data).isValid()) << c.what;
    }

    // Damage inside the entropy-coded data either decodes to the declared size or to nothing.
    for (size_t offset = 20; offset < 200; offset += 13)
    {
        // Flips every 13th byte from 20 to 189 past the scan marker; the decoder may recover or
        // refuse, but never give a picture of another size.
        const auto picture = t3k::decodePicture (withByteFlipped (jpeg, scan + offset));
        EXPECT_TRUE (picture.isNull() || picture.getBounds() == juce::Rectangle<int> (64, 48)) << offset;
    }
}

//==============================================================================
/** `image` as a JPEG made by TurboJPEG's encoder (4:2:0, quality 90, a JFIF header). */
juce::MemoryBlock turboJpegOf (const juce::Image& image)
{
    // Converted to ARGB so every pixel takes four bytes, handed over as BGRA with the bitmap's own
    // line stride.
    const juce::Image::BitmapData pixels (image.convertedToFormat (juce::Image::ARGB), juce::Image::BitmapData::readOnly);
    const auto encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;

    // With a null buffer and zero size TurboJPEG allocates the output itself, which is why it is
    // copied and then released with tjFree.
    EXPECT_EQ (tjCompress2 (encoder, pixels.data, pixels.width, pixels.lineStride, pixels.height, TJPF_BGRA, &jpeg, &size, TJSAMP_420, 90, 0), 0)
        << tjGetErrorStr2 (encoder);

    juce::MemoryBlock result (jpeg, size);
    tjFree (jpeg);
    tjDestroy (encoder);
    return result;
}

/** The pixels of a JPEG as TurboJPEG's decoder gives them (B, G, R, A), without a check of any
    kind: what a picture that shows must look like. */
std::vector<juce::uint8> turboJpegPixels (const juce::MemoryBlock& jpeg, int width, int height)
{
    // Tightly packed with a pitch of width * 4 bytes in B, G, R, A order, the layout pixelsOf also
    // produces, so the two vectors compare directly.
    std::vector<juce::uint8> pixels ((size_t) (width * height * 4));
    const auto decoder = tjInitDecompress();
    EXPECT_EQ (tjDecompress2 (decoder, static_cast<const unsigned char*> (jpeg.getData()), (unsigned long) jpeg.getSize(), pixels.data(), width, width * 4, height, TJPF_BGRA, 0), 0)
        << tjGetErrorStr2 (decoder);
    tjDestroy (decoder);
    return pixels;
}

std::vector<juce::uint8> pixelsOf (const juce::Image& picture)
{
    std::vector<juce::uint8> pixels;
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);

    // Row by row, each pixel's colour goes in as blue, green, red and alpha bytes.
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto colour = data.getPixelColour (x, y);
            pixels.insert (pixels.end(), { colour.getBlue(), colour.getGreen(), colour.getRed(), colour.getAlpha() });
        }

    return pixels;
}

// Copies data and inserts count bytes from bytes before position, moving everything after it back.
juce::MemoryBlock withBytesInserted (const juce::MemoryBlock& data, size_t position, const char* bytes, size_t count)
{
    juce::MemoryBlock result (data);
    result.insert (bytes, count, position);
    return result;
}

TEST (PictureDecoding, AJpegWithStrayBytesBeforeAMarkerShowsAndOneCutShortDoesNot)
{
    constexpr int width = 64, height = 48;
    // expected is TurboJPEG's own decode of the untouched file, so a picture that shows must match
    // it byte for byte.
    const auto jpeg = turboJpegOf (gradient (width, height));
    const auto expected = turboJpegPixels (jpeg, width, height);

    // The end marker is the file's last two bytes; searching from one byte earlier confirms the
    // file ends with it.
    const auto endMarker = jpeg.getSize() - 2;
    ASSERT_EQ (find (jpeg, "\xff\xd9", endMarker - 1), endMarker);
    const auto quantisationTables = find (jpeg, "\xff\xdb");
    const auto scan = find (jpeg, "\xff\xda");
    // The major version byte follows the four letters and their terminating zero, hence + 5.
    const auto jfifMajorVersion = find (jpeg, "JFIF") + 5;
    // Five stray bytes that include a zero; the scan case inserts only the first three.
    const char stray[] = "\x12\x34\x00\x56\x78";

    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        bool shows;
    };

    // Stray bytes before a marker, or an unknown JFIF version, must still give exactly the
    // expected pixels, while every cut must refuse the picture. In the last case the insertion
    // moves the scan 5 bytes back, so scan + 5 + 40 cuts 40 bytes into it.
    for (const auto& c : {
             Case { "as encoded", jpeg, true },
             // libjpeg warns "extraneous bytes before marker" and skips them; no pixel changes.
             Case { "stray bytes before the end marker", withBytesInserted (jpeg, endMarker, stray, 5), true },
             Case { "stray bytes before the quantisation tables", withBytesInserted (jpeg, quantisationTables, stray, 5), true },
             Case { "stray bytes before the scan", withBytesInserted (jpeg, scan, stray, 3), true },
             Case { "an unknown JFIF version", withByte (jpeg, jfifMajorVersion, 2), true },
             // libjpeg warns "premature end" and fills the rest grey: no picture.
             Case { "cut before the end marker", firstBytes (jpeg, endMarker), false },
             Case { "cut halfway through the scan", firstBytes (jpeg, (scan + jpeg.getSize()) / 2), false },
             Case { "stray bytes, then cut short", firstBytes (withBytesInserted (jpeg, endMarker, stray, 5), endMarker + 5), false },
             Case { "stray bytes before the quantisation tables, then cut in the scan", firstBytes (withBytesInserted (jpeg, quantisationTables, stray, 5), scan + 5 + 40), false },
         })
    {
        SCOPED_TRACE (c.what);
        const auto picture = t3k::decodePicture (c.data);

        if (! c.shows)
        {
            EXPECT_FALSE (picture.isValid());
            continue;
        }

        EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (width, height));

        // Pixels are compared only when the size matches; a mismatch has already failed above.
        if (picture.getBounds() == juce::Rectangle<int> (width, height))
        {
            EXPECT_TRUE (pixelsOf (picture) == expected);
        }
    }
}

//==============================================================================
/** Builds a GIF of two-bit colour indices by hand: LZW without compression, a clear code
    after every second pixel so the code width stays at three bits. */
class GifBuilder
{
public:
    // Writes the GIF89a signature and the screen size, then the four palette entries as red, green
    // and blue bytes in index order.
    GifBuilder (int screenWidth, int screenHeight)
    {
        out.write ("GIF89a", 6);
        out.writeShort ((short) screenWidth);
        out.writeShort ((short) screenHeight);
        out.writeByte ((char) 0x81); // global colour table of 4 entries
        // Background colour index and pixel aspect ratio, both 0.
        out.writeByte (0);
        out.writeByte (0);

        for (auto colour : palette)
        {
            out.writeByte ((char) colour.getRed());
            out.writeByte ((char) colour.getGreen());
            out.writeByte ((char) colour.getBlue());
        }
    }

    // A graphic control extension that marks index as transparent, closed by an empty block.
    void transparentIndex (int index)
    {
        out.write ("!\xf9\x04\x01\x00\x00", 6);
        out.writeByte ((char) index);
        out.writeByte (0);
    }

    /** An image at (left, top) whose pixels are given row by row as indices 0 to 3 (or up to 5,
        which a decoder must never take as colours: they are the clear and end codes). */
    void image (int left, int top, int width, int height, const std::vector<int>& indices, bool endCode = true)
    {
        // Image descriptor: separator, position, size, then a flags byte of 0, meaning no local
        // table and no interlacing.
        out.writeByte (',');
        out.writeShort ((short) left);
        out.writeShort ((short) top);
        out.writeShort ((short) width);
        out.writeShort ((short) height);
        out.writeByte (0);
        out.writeByte (2); // minimum code size

        // With a minimum code size of 2, the clear code is 4 and the end code 5.
        std::vector<int> codes;

        for (size_t i = 0; i < indices.size(); ++i)
        {
            if (i % 2 == 0)
                codes.push_back (clearCode);

            codes.push_back (indices[i]);
        }

        // Leaving out the end code lets a test build data that simply stops.
        if (endCode)
            codes.push_back (clearCode + 1);

        std::vector<juce::uint8> packed;
        juce::uint32 bits = 0;
        int count = 0;

        // Codes are packed least significant bit first, three bits each: the codes 4 and 1 give
        // 100 with 001 above it, 001100 = 12 in the low six bits, and a byte goes out whenever
        // eight bits are full.
        for (auto code : codes)
        {
            bits |= (juce::uint32) code << count;
            count += 3;

            for (; count >= 8; count -= 8, bits >>= 8)
                packed.push_back ((juce::uint8) bits);
        }

        // The last partly filled byte goes out with its high bits zero.
        if (count > 0)
            packed.push_back ((juce::uint8) bits);

        // The packed bytes go out in sub-blocks of at most 255 bytes, each led by its length, and
        // a zero-length block ends the data.
        for (size_t i = 0; i < packed.size(); i += 255)
        {
            const auto n = juce::jmin<size_t> (255, packed.size() - i);
            out.writeByte ((char) n);
            out.write (packed.data() + i, n);
        }

        out.writeByte (0);
    }

    juce::MemoryBlock finish()
    {
        // Appends the ';' trailer and returns everything written so far.
        out.writeByte (';');
        return out.getMemoryBlock();
    }

    static constexpr int clearCode = 4;
    // The four palette entries in index order, all fully opaque.
    const juce::Colour palette[4] = { juce::Colour (0xff102030), juce::Colour (0xffff0000), juce::Colour (0xff00ff00), juce::Colour (0xff0000ff) };

private:
    juce::MemoryOutputStream out;
};

TEST (PictureDecoding, AGifShowsItsFirstImageOnItsScreen)
{
    // A 4 x 3 screen with a 3 x 2 image at (1, 1): its first row holds indices 1, 2, 3 and its
    // second 0, 3, 2, where 0 is transparent.
    GifBuilder gif (4, 3);
    gif.transparentIndex (0);
    gif.image (1, 1, 3, 2, { 1, 2, 3, 0, 3, 2 });
    const auto data = gif.finish();

    const auto picture = t3k::decodePicture (data);
    // The picture takes the screen's size and an alpha channel, and screen pixels the image leaves
    // uncovered are transparent.
    ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (4, 3));
    EXPECT_EQ (picture.getFormat(), juce::Image::ARGB);

    EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0); // the screen outside the image
    EXPECT_EQ (picture.getPixelAt (1, 1), gif.palette[1]);
    EXPECT_EQ (picture.getPixelAt (2, 1), gif.palette[2]);
    EXPECT_EQ (picture.getPixelAt (3, 1), gif.palette[3]);
    EXPECT_EQ (picture.getPixelAt (1, 2).getAlpha(), 0); // the transparent index
    EXPECT_EQ (picture.getPixelAt (2, 2), gif.palette[3]);
    EXPECT_EQ (picture.getPixelAt (3, 2), gif.palette[2]);
}

TEST (PictureDecoding, AGifWhoseImageLeavesItsScreenOrWhoseDataBreaksIsNoPicture)
{
    struct Case
    {
        const char* what;
        int left, top, width, height;
        std::vector<int> indices;
        bool endCode;
        size_t cut; // bytes taken off the end
    };

    const std::vector<int> four { 1, 2, 3, 1 };

    // On a 3 x 3 screen, images reaching past it (3 + 2 = 5 columns, for instance), position
    // 60000, width 400 with only four pixels, three pixels for four places, an undefined code and
    // data cut short must all refuse the picture. Cutting 5 bytes from the case without end code
    // removes the trailer, the block terminator and all three data bytes, since its eight codes
    // fill exactly 24 bits.
    for (const auto& c : { Case { "right of the screen", 3, 0, 2, 2, four, true, 0 },
                           Case { "below the screen", 0, 2, 2, 2, four, true, 0 },
                           Case { "far outside the screen", 60000, 60000, 2, 2, four, true, 0 },
                           Case { "wider than the screen", 0, 0, 400, 1, four, true, 0 },
                           Case { "too few pixels", 0, 0, 2, 2, { 1, 2, 3 }, true, 0 },
                           Case { "cut inside the pixel data", 0, 0, 2, 2, four, false, 5 },
                           Case { "an undefined code", 0, 0, 2, 2, { 1, 7, 7, 7 }, true, 0 } })
    {
        GifBuilder gif (3, 3);
        gif.image (c.left, c.top, c.width, c.height, c.indices, c.endCode);
        const auto data = gif.finish();
        EXPECT_FALSE (t3k::decodePicture (firstBytes (data, data.getSize() - c.cut)).isValid()) << c.what;
    }

    // 65 bytes: a 2 x 2 screen whose image claims 9 x 5 at (1, 1).
    GifBuilder gif (2, 2);
    // The 65 add up as 25 bytes of signature, screen and palette, 11 of descriptor and code size,
    // 45 pixels with 23 clear codes and an end code making 69 three-bit codes in 26 bytes plus
    // length byte and terminator, then the trailer: 25 + 11 + 28 + 1.
    gif.image (1, 1, 9, 5, std::vector<int> (45, 2));
    const auto data = gif.finish();
    EXPECT_EQ (data.getSize(), 65u);
    EXPECT_FALSE (t3k::decodePicture (data).isValid());

    // Every prefix from 5 bytes up to one short of the whole must be refused too.
    for (size_t size = 5; size < data.getSize(); ++size)
        EXPECT_FALSE (t3k::decodePicture (firstBytes (data, size)).isValid()) << size;
}

//==============================================================================
/** A 6 x 4 picture: the left half red, the right half blue, the bottom row's right half half
    transparent green; bytes B, G, R, A with straight alpha, as libwebp takes them. */
std::vector<juce::uint8> webpSource (int width = 6, int height = 4)
{
    std::vector<juce::uint8> pixels;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The bottom row's right half is translucent; elsewhere x below width / 2 is red and
            // the rest blue.
            const auto translucent = y == height - 1 && x >= width / 2;
            const auto colour = translucent ? juce::Colour (0x8000ff00) : x < width / 2 ? juce::Colour (0xffff0000)
                                                                                        : juce::Colour (0xff0000ff);
            pixels.insert (pixels.end(), { colour.getBlue(), colour.getGreen(), colour.getRed(), colour.getAlpha() });
        }

    return pixels;
}

// libwebp allocates the output and returns its size, 0 on failure; the bytes are copied before
// WebPFree, and lossy coding runs at quality 100.
juce::MemoryBlock webpOf (const std::vector<juce::uint8>& bgra, int width, int height, bool lossless)
{
    juce::uint8* output = nullptr;
    const auto size = lossless ? WebPEncodeLosslessBGRA (bgra.data(), width, height, width * 4, &output)
                               : WebPEncodeBGRA (bgra.data(), width, height, width * 4, 100.0f, &output);
    juce::MemoryBlock data (output, size);
    WebPFree (output);
    EXPECT_GT (size, 0u);
    return data;
}

TEST (PictureDecoding, AWebpPictureShowsWithItsSizeAndColours)
{
    const auto source = webpSource();
    const auto lossless = webpOf (source, 6, 4, true);

    // readPictureHeader reads format and size from the raw bytes alone.
    const auto header = t3k::readPictureHeader (lossless.getData(), lossless.getSize());
    ASSERT_TRUE (header.has_value());
    EXPECT_EQ (header->format, t3k::PictureFormat::webp);
    EXPECT_EQ (header->width, 6);
    EXPECT_EQ (header->height, 4);

    const auto picture = t3k::decodePicture (lossless);
    ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (6, 4));
    EXPECT_EQ (picture.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (picture.getPixelAt (0, 0), juce::Colour (0xffff0000));
    EXPECT_EQ (picture.getPixelAt (5, 0), juce::Colour (0xff0000ff));

    // Half-transparent green, kept premultiplied as JUCE stores it: 0x80 x 0xff / 0xff.
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    // Byte offsets come from JUCE's PixelARGB indices, so the check holds whatever the byte order.
    const auto* translucent = pixels.getPixelPointer (4, 3);
    EXPECT_EQ (translucent[juce::PixelARGB::indexA], 0x80);
    EXPECT_NEAR (translucent[juce::PixelARGB::indexG], 0x80, 1);
    EXPECT_EQ (translucent[juce::PixelARGB::indexR], 0);
    EXPECT_NEAR (picture.getPixelAt (4, 3).getGreen(), 0xff, 1);

    // Lossy: the colours within the encoder's error; with alpha it is an extended file.
    const auto lossy = webpOf (source, 6, 4, false);
    // A RIFF file names its first chunk at offset 12, after RIFF, the size field and WEBP.
    EXPECT_EQ (juce::String ((const char*) lossy.getData() + 12, 4), "VP8X");
    const auto lossyPicture = t3k::decodePicture (lossy);
    ASSERT_EQ (lossyPicture.getBounds(), juce::Rectangle<int> (6, 4));
    // The tolerance of 24 levels covers the lossy coder's error.
    EXPECT_NEAR (lossyPicture.getPixelAt (0, 0).getRed(), 255, 24);
    EXPECT_NEAR (lossyPicture.getPixelAt (0, 0).getBlue(), 0, 24);
    EXPECT_NEAR (lossyPicture.getPixelAt (5, 0).getBlue(), 255, 24);
    EXPECT_NEAR (lossyPicture.getPixelAt (5, 0).getRed(), 0, 24);
}

TEST (PictureDecoding, ReadsTheDeclaredSizeOfEveryKindOfWebp)
{
    // An opaque white 300 x 200 source: without alpha the lossy and lossless encoders write the
    // simple VP8 and VP8L forms, while the translucent pattern gives the extended VP8X form.
    std::vector<juce::uint8> opaque ((size_t) 300 * 200 * 4, 0xff);

    struct Case
    {
        const char* chunk;
        juce::MemoryBlock data;
    };

    for (const auto& c : { Case { "VP8 ", webpOf (opaque, 300, 200, false) },
                           Case { "VP8L", webpOf (opaque, 300, 200, true) },
                           Case { "VP8X", webpOf (webpSource (300, 200), 300, 200, false) } })
    {
        EXPECT_EQ (juce::String ((const char*) c.data.getData() + 12, 4), c.chunk);

        const auto header = t3k::readPictureHeader (c.data.getData(), c.data.getSize());
        ASSERT_TRUE (header.has_value()) << c.chunk;
        EXPECT_EQ (header->format, t3k::PictureFormat::webp);
        EXPECT_EQ (header->width, 300) << c.chunk;
        EXPECT_EQ (header->height, 200) << c.chunk;
        EXPECT_EQ (t3k::decodePicture (c.data).getBounds(), juce::Rectangle<int> (300, 200)) << c.chunk;

        // Cut short or damaged: nothing, and nothing read past the end.
        EXPECT_FALSE (t3k::decodePicture (firstBytes (c.data, c.data.getSize() / 2)).isValid()) << c.chunk;
        // Twenty bytes end with the first chunk's own header, before any size field, so no header
        // may be read.
        EXPECT_FALSE (t3k::readPictureHeader (c.data.getData(), 20).has_value()) << c.chunk;
    }

    // An extended file declaring a canvas of 16777216 x 16777216 is refused from its header.
    auto huge = webpOf (webpSource(), 6, 4, false);
    // Bytes 24 to 29 hold the VP8X canvas width minus one and height minus one, three bytes each,
    // so filling them with ff gives 0xffffff + 1 = 16777216 for both.
    std::memset (static_cast<char*> (huge.getData()) + 24, 0xff, 6);
    const auto header = t3k::readPictureHeader (huge.getData(), huge.getSize());
    ASSERT_TRUE (header.has_value());
    EXPECT_EQ (header->width, 16777216);
    // The header alone is readable, but decoding must refuse a canvas that size.
    EXPECT_FALSE (t3k::decodePicture (huge).isValid());
}

//==============================================================================
TEST (PictureDecoding, PictureFilesAreReadWithinABound)
{
    // A real folder inside the library, where the picture files are written to disk.
    const auto folder = t3k::downloadFolder().getChildFile ("1 Files");
    ASSERT_TRUE (folder.createDirectory());

    const auto good = folder.getChildFile ("good.png");
    const auto png = encode (juce::PNGImageFormat(), gradient (12, 10));
    ASSERT_TRUE (good.replaceWithData (png.getData(), png.getSize()));
    EXPECT_EQ (t3k::loadPictureFile (good).getBounds(), juce::Rectangle<int> (12, 10));

    // The same picture followed by padding up to one byte over the bound is not read.
    const auto padded = folder.getChildFile ("padded.png");
    juce::MemoryBlock big (png);
    // setSize with true zero-fills the tail, so the file is the PNG plus zero padding, one byte
    // past maxPictureFileBytes.
    big.setSize ((size_t) t3k::maxPictureFileBytes + 1, true);
    ASSERT_TRUE (padded.replaceWithData (big.getData(), big.getSize()));
    EXPECT_FALSE (t3k::loadPictureFile (padded).isValid());

    // A missing file and a folder both give no picture.
    EXPECT_FALSE (t3k::loadPictureFile (folder.getChildFile ("missing.png")).isValid());
    EXPECT_FALSE (t3k::loadPictureFile (folder).isValid());
}

TEST (PictureDecoding, ADamagedCapturePictureShowsAsNone)
{
    const auto folder = t3k::downloadFolder().getChildFile ("815 Damaged");
    ASSERT_TRUE (folder.createDirectory());
    // capture.json carries only an id; the picture sits beside it as bild.png.
    ASSERT_TRUE (folder.getChildFile ("capture.json").replaceWithText ("{ \"id\": 815 }"));

    const auto png = encode (juce::PNGImageFormat(), gradient (20, 20));
    // The PNG loses its last 30 bytes, so it cannot decode.
    ASSERT_TRUE (folder.getChildFile ("bild.png").replaceWithData (png.getData(), png.getSize() - 30));

    // readCaptureInfo is given a model path inside the folder; that file itself is never written.
    const auto info = t3k::readCaptureInfo (folder.getChildFile ("amp.nam"));
    ASSERT_EQ (info.id, 815);
    EXPECT_TRUE (info.picture().isNull());

    // A WebP stored under the name shows too: the decoder goes by content.
    const auto webp = webpOf (webpSource(), 6, 4, true);
    ASSERT_TRUE (folder.getChildFile ("bild.png").replaceWithData (webp.getData(), webp.getSize()));
    // The same info object is asked again after the file has new content and a new modification
    // time.
    ASSERT_TRUE (folder.getChildFile ("bild.png").setLastModificationTime (juce::Time (123456789)));
    EXPECT_EQ (info.picture().getBounds(), juce::Rectangle<int> (6, 4));
}
} // namespace
