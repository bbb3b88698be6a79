#include "tone3000/PictureDecoders.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <cstring>
#include <memory>
#include <vector>

namespace t3k
{
namespace
{
// The decoders write straight into JUCE's ARGB pixels, which lie in memory as B, G, R, A.
static_assert (juce::PixelARGB::indexB == 0 && juce::PixelARGB::indexG == 1 && juce::PixelARGB::indexR == 2 && juce::PixelARGB::indexA == 3,
               "The decoders write JUCE's ARGB pixels as bytes B, G, R, A");

constexpr int bytesPerPixel = 4;

/** A cleared ARGB image in memory, whose pixels the decoders may write directly. */
juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

/** JUCE expects the colour of a pixel multiplied by its alpha. */
void premultiply (juce::Image::BitmapData& pixels) noexcept
{
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

        for (int x = 0; x < pixels.width; ++x)
            line[x].premultiply();
    }
}

//==============================================================================
/** Frees libpng's state on every path; safe after libpng freed it itself. */
struct PngImage
{
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free (&image); }

    png_image image {};

    JUCE_DECLARE_NON_COPYABLE (PngImage)
};

//==============================================================================
struct TurboJpegHandle
{
    TurboJpegHandle() = default;

    ~TurboJpegHandle()
    {
        if (handle != nullptr)
            tjDestroy (handle);
    }

    tjhandle handle = tjInitDecompress();

    JUCE_DECLARE_NON_COPYABLE (TurboJpegHandle)
};

//==============================================================================
/** giflib reads through this from the bytes in memory, never past their end. */
struct GifSource
{
    const juce::uint8* data;
    size_t numBytes;
    size_t position = 0;

    static int read (GifFileType* gif, GifByteType* buffer, int count)
    {
        auto& source = *static_cast<GifSource*> (gif->UserData);

        if (count <= 0)
            return 0;

        const auto available = source.numBytes - source.position;
        const auto n = juce::jmin ((size_t) count, available);
        std::memcpy (buffer, source.data + source.position, n);
        source.position += n;
        return (int) n;
    }
};

struct GifCloser
{
    void operator() (GifFileType* gif) const noexcept
    {
        int error = 0;
        DGifCloseFile (gif, &error);
    }
};

/** The rows of an image in the order they are stored: interlaced images come in four passes. */
std::vector<int> gifRowOrder (int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve ((size_t) height);

    if (! interlaced)
    {
        for (int y = 0; y < height; ++y)
            rows.push_back (y);

        return rows;
    }

    constexpr int starts[] = { 0, 4, 2, 1 };
    constexpr int steps[] = { 8, 8, 4, 2 };

    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            rows.push_back (y);

    return rows;
}

/** Reads the transparent colour index from a graphic control extension, else -1. */
int transparentIndexOf (const GifByteType* extension) noexcept
{
    // Length byte, then flags, delay (2 bytes) and the index; bit 0 of the flags turns it on.
    if (extension == nullptr || extension[0] < 4)
        return -1;

    return (extension[1] & 1) != 0 ? (int) extension[4] : -1;
}
} // namespace

//==============================================================================
juce::Image decodePng (const juce::uint8* data, size_t numBytes, const PictureHeader& header)
{
    PngImage png;

    if (png_image_begin_read_from_memory (&png.image, data, numBytes) == 0)
        return {};

    if ((juce::int64) png.image.width != header.width || (juce::int64) png.image.height != header.height)
        return {};

    // Eight-bit sRGB with straight alpha, bytes in JUCE's order; premultiplied below.
    png.image.format = PNG_FORMAT_BGRA;
    auto result = blankImage (header.width, header.height);
    juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

    if (pixels.pixelStride != bytesPerPixel || pixels.lineStride < header.width * bytesPerPixel)
        return {};

    // The row stride counts components, which are bytes in an eight-bit format.
    if (png_image_finish_read (&png.image, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr) == 0)
        return {};

    premultiply (pixels);
    return result;
}

juce::Image decodeJpeg (const juce::uint8* data, size_t numBytes, const PictureHeader& header)
{
    TurboJpegHandle jpeg;

    if (jpeg.handle == nullptr)
        return {};

    int width = 0, height = 0, subsampling = 0, colourSpace = 0;

    if (tjDecompressHeader3 (jpeg.handle, data, (unsigned long) numBytes, &width, &height, &subsampling, &colourSpace) != 0)
        return {};

    if (width != header.width || height != header.height)
        return {};

    auto result = blankImage (width, height);
    juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

    if (pixels.pixelStride != bytesPerPixel || pixels.lineStride < width * bytesPerPixel)
        return {};

    // Any warning (a damaged or cut-short file) ends the decoding, and a progressive file with
    // an absurd number of scans is refused instead of taking minutes. The alpha comes out 0xff.
    constexpr int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

    if (tjDecompress2 (jpeg.handle, data, (unsigned long) numBytes, pixels.data, width, pixels.lineStride, height, TJPF_BGRA, flags) != 0)
        return {};

    return result;
}

juce::Image decodeGif (const juce::uint8* data, size_t numBytes, const PictureHeader& header)
{
    GifSource source { data, numBytes };
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif (DGifOpen (&source, GifSource::read, &error));

    if (gif == nullptr)
        return {};

    const auto screenWidth = (int) gif->SWidth;
    const auto screenHeight = (int) gif->SHeight;

    // The header's size is the larger of screen and first image; an image inside the screen
    // leaves it at the screen's.
    if (screenWidth != header.width || screenHeight != header.height)
        return {};

    auto transparentIndex = -1;

    for (;;)
    {
        GifRecordType record = UNDEFINED_RECORD_TYPE;

        if (DGifGetRecordType (gif.get(), &record) == GIF_ERROR)
            return {};

        if (record == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* extension = nullptr;

            if (DGifGetExtension (gif.get(), &code, &extension) == GIF_ERROR)
                return {};

            if (code == GRAPHICS_EXT_FUNC_CODE)
                transparentIndex = transparentIndexOf (extension);

            while (extension != nullptr)
                if (DGifGetExtensionNext (gif.get(), &extension) == GIF_ERROR)
                    return {};

            continue;
        }

        if (record != IMAGE_DESC_RECORD_TYPE)
            return {}; // the end of the file, or something that is not a GIF record

        if (DGifGetImageDesc (gif.get()) == GIF_ERROR)
            return {};

        const auto& image = gif->Image;

        if (image.Left < 0 || image.Top < 0 || image.Width <= 0 || image.Height <= 0
            || image.Width > screenWidth - image.Left || image.Height > screenHeight - image.Top)
            return {};

        const auto* colours = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;

        if (colours == nullptr || colours->Colors == nullptr)
            return {};

        auto result = blankImage (screenWidth, screenHeight);
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);
        std::vector<GifPixelType> line ((size_t) image.Width);

        for (const auto y : gifRowOrder (image.Height, image.Interlace))
        {
            if (DGifGetLine (gif.get(), line.data(), image.Width) == GIF_ERROR)
                return {};

            auto* target = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (image.Top + y)) + image.Left;

            for (int x = 0; x < image.Width; ++x)
            {
                const auto index = (int) line[(size_t) x];

                // Indices past the colour table stay transparent, like the transparent one.
                if (index == transparentIndex || index >= colours->ColorCount)
                    continue;

                const auto& colour = colours->Colors[index];
                target[x].setARGB (0xff, colour.Red, colour.Green, colour.Blue);
            }
        }

        return result;
    }
}

juce::Image decodeWebp (const juce::uint8* data, size_t numBytes, const PictureHeader& header)
{
    WebPDecoderConfig config;

    if (WebPInitDecoderConfig (&config) == 0)
        return {};

    if (WebPGetFeatures (data, numBytes, &config.input) != VP8_STATUS_OK || config.input.has_animation != 0)
        return {};

    if (config.input.width != header.width || config.input.height != header.height)
        return {};

    auto result = blankImage (header.width, header.height);
    juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

    if (pixels.pixelStride != bytesPerPixel || pixels.lineStride < header.width * bytesPerPixel)
        return {};

    // Premultiplied B, G, R, A: JUCE's own layout, written straight into the image.
    config.output.colorspace = MODE_bgrA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels.data;
    config.output.u.RGBA.stride = pixels.lineStride;
    config.output.u.RGBA.size = (size_t) pixels.lineStride * (size_t) header.height;

    const auto status = WebPDecode (data, numBytes, &config);
    WebPFreeDecBuffer (&config.output);

    if (status != VP8_STATUS_OK)
        return {};

    return result;
}
} // namespace t3k
