/*
 * Tests that picture headers give size and format without decoding, that decodePicture refuses
 * data whose declared size is too large, malformed or not a picture, and that squarePicture crops
 * the centred square and only scales down. Inputs are built in memory: real PNG and JPEG encodings
 * of a gradient made with the JUCE codecs, plus hand-written PNG and GIF byte streams whose
 * headers claim sizes their data cannot fill. Most tests check readPictureHeader next to
 * decodePicture, so a refused decode is shown to follow a header that was understood.
 */
#include "tone3000/Picture.h"
#include "tone3000/Images.h"

#include <gtest/gtest.h>

namespace
{
// Gives each pixel a colour derived from its position, so crops and scales can be checked by pixel
// value: pixel (300, 5) gets red 300 % 256 = 44, green 5 and blue (300 / 256) * 16 + 0 = 16.
juce::Image gradient (int width, int height)
{
    // The image is not cleared, since the loop writes every pixel.
    juce::Image image (juce::Image::RGB, width, height, false);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x % 256), (juce::uint8) (y % 256), (juce::uint8) ((x / 256) * 16 + y / 256)));

    return image;
}

// A codec that cannot write fails the calling test without stopping it, and whatever bytes were
// written are still returned.
juce::MemoryBlock encode (juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (format.writeImageToStream (image, out));
    return out.getMemoryBlock();
}

/** A PNG whose header declares `width` x `height` but whose data is a few bytes. */
juce::MemoryBlock declaredPng (juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream out;
    // The signature, one IHDR chunk holding the two declared dimensions, then a chunk that
    // announces 16 data bytes followed by 20 zero bytes: enough for a header reader, far too
    // little for any real image.
    out.write ("\x89PNG\r\n\x1a\n", 8);
    out.writeIntBigEndian (13);
    out.write ("IHDR", 4);
    // The cast passes the bits through, so a width such as 0x80000000 reaches the stream unchanged
    // even though it is negative as an int.
    out.writeIntBigEndian ((int) width);
    out.writeIntBigEndian ((int) height);
    out.write ("\x08\x06\x00\x00\x00", 5);
    out.writeIntBigEndian (0); // CRC, not checked before the size
    out.writeIntBigEndian (16);
    out.write ("IDAT", 4);
    out.writeRepeatedByte (0, 20);
    return out.getMemoryBlock();
}

TEST (Picture, ReadsTheDeclaredSizeOfEachFormat)
{
    const auto image = gradient (37, 21);

    struct Case
    {
        juce::MemoryBlock data;
        t3k::PictureFormat format;
    };

    for (auto& [data, format] : { Case { encode (juce::PNGImageFormat(), image), t3k::PictureFormat::png },
                                  Case { encode (juce::JPEGImageFormat(), image), t3k::PictureFormat::jpeg } })
    {
        // The header alone must give the format and the 37 x 21 size, and a full decode must agree
        // with the source bounds.
        const auto header = t3k::readPictureHeader (data.getData(), data.getSize());
        ASSERT_TRUE (header.has_value());
        EXPECT_EQ (header->format, format);
        EXPECT_EQ (header->width, 37);
        EXPECT_EQ (header->height, 21);
        EXPECT_EQ (t3k::decodePicture (data).getBounds(), image.getBounds());
    }
}

TEST (Picture, ADeclaredHugePngIsRefusedBeforeDecoding)
{
    // 100000 x 100000 pixels would need 40 GB; the check answers from the header alone.
    for (auto [width, height] : { std::pair<juce::uint32, juce::uint32> { 100000, 100000 }, { 10001, 1 }, { 6000, 5000 }, { 0, 10 }, { 0x80000000u, 2 } })
    {
        // The cases cover a huge area, a width over ten thousand on a height of one, 6000 x 5000 =
        // 30 million pixels, a zero width and a width too large for a signed int; each has a
        // readable header yet must decode to an invalid image.
        const auto data = declaredPng (width, height);
        const auto header = t3k::readPictureHeader (data.getData(), data.getSize());
        ASSERT_TRUE (header.has_value());
        EXPECT_FALSE (t3k::decodePicture (data).isValid()) << width << " x " << height;
    }
}

TEST (Picture, AGifIsJudgedByItsLargestDeclaredImage)
{
    // A 1 x 1 screen whose first image declares 65535 x 65535.
    juce::MemoryOutputStream out;
    // The screen declares 1 x 1, but the image descriptor that follows declares 65535 x 65535; the
    // header reader must report the descriptor's size, not the screen's.
    out.write ("GIF89a", 6);
    out.writeShort (1);
    out.writeShort (1);
    out.writeByte ((char) 0x80); // global colour table of 2 entries
    out.writeByte (0);
    out.writeByte (0);
    out.writeRepeatedByte (0, 6);
    out.write ("!\xf9\x04\x00\x00\x00\x00\x00", 8); // graphic control extension
    out.writeByte (',');
    out.writeShort (0);
    out.writeShort (0);
    // Writing 0xffff through a short keeps the 16-bit pattern, so it reads back as 65535.
    out.writeShort ((short) 0xffff);
    out.writeShort ((short) 0xffff);
    out.writeByte (0);
    out.write ("\x02\x02\x44\x01\x00;", 6);

    const auto data = out.getMemoryBlock();
    const auto header = t3k::readPictureHeader (data.getData(), data.getSize());
    ASSERT_TRUE (header.has_value());
    EXPECT_EQ (header->format, t3k::PictureFormat::gif);
    EXPECT_EQ (header->width, 65535);
    EXPECT_FALSE (t3k::decodePicture (data).isValid());
}

TEST (Picture, AnythingElseIsNoPicture)
{
    const auto png = encode (juce::PNGImageFormat(), gradient (4, 4));

    // Markup, the first four characters of a GIF signature and an empty block must each decode to
    // an invalid image.
    for (auto& text : { juce::String ("<!doctype html><html></html>"), juce::String ("GIF8"), juce::String() })
    {
        const juce::MemoryBlock data (text.toRawUTF8(), text.getNumBytesAsUTF8());
        EXPECT_FALSE (t3k::decodePicture (data).isValid()) << text;
    }

    // A header cut short is not read past its end.
    EXPECT_FALSE (t3k::readPictureHeader (png.getData(), 20).has_value());
    // Four bytes are only half of the eight-byte PNG signature, so decode must refuse them.
    EXPECT_FALSE (t3k::decodePicture (juce::MemoryBlock (png.getData(), 4)).isValid());
}

TEST (SquarePicture, CutsTheCentredSquareAndScalesOnlyDown)
{
    struct Case
    {
        int width, height;
        int side;
        int left, top; // of the square in the source
    };

    // Each case gives the source size, the expected side and the square's top-left corner in the
    // source. The side is the shorter edge capped at 320: 1000 x 600 crops 600 x 600 at left (1000
    // - 600) / 2 = 200 and scales it to 320, while 7 x 3 keeps side 3 at left (7 - 3) / 2 = 2.
    for (auto [width, height, side, left, top] : { Case { 1000, 600, 320, 200, 0 },
                                                   Case { 640, 480, 320, 80, 0 },
                                                   Case { 300, 200, 200, 50, 0 },
                                                   Case { 200, 300, 200, 0, 50 },
                                                   Case { 320, 320, 320, 0, 0 },
                                                   Case { 7, 3, 3, 2, 0 } })
    {
        const auto source = gradient (width, height);
        const auto square = t3k::Images::squarePicture (source);
        ASSERT_EQ (square.getWidth(), side) << width << " x " << height;
        ASSERT_EQ (square.getHeight(), side);

        // Pixel-exact checks hold only when no scaling happens, that is when the shorter edge is
        // at most 320.
        const auto sourceSide = juce::jmin (width, height);

        if (sourceSide <= 320)
        {
            // A copy of the pixels, not a view of the source.
            EXPECT_EQ (square.getPixelAt (0, 0), source.getPixelAt (left, top));
            EXPECT_EQ (square.getPixelAt (side - 1, side - 1), source.getPixelAt (left + side - 1, top + side - 1));
            // Different pixel buffers show that the result owns its pixels.
            EXPECT_NE (square.getPixelData(), source.getPixelData());
        }
        else
        {
            // Scaled: the middle of the result shows the middle of the square.
            const auto middle = source.getPixelAt (left + sourceSide / 2, top + sourceSide / 2);
            // Scaling interpolates, so red and green need only be within 4 of the source's centre;
            // 160 is the middle of the 320 side.
            EXPECT_NEAR (square.getPixelAt (160, 160).getRed(), middle.getRed(), 4);
            EXPECT_NEAR (square.getPixelAt (160, 160).getGreen(), middle.getGreen(), 4);
        }
    }

    // A null image gives a null result rather than a zero-sized square.
    EXPECT_FALSE (t3k::Images::squarePicture ({}).isValid());
}
} // namespace
