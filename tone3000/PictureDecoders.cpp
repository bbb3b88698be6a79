#include "tone3000/PictureDecoders.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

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
/** libjpeg's decoder with an error handler that returns instead of ending the process.

    libjpeg reports an error by calling a handler that must not return; this one jumps back
    to the setjmp() in readJpegHeader() or readJpegPixels(). Those two functions hold nothing
    that needs destroying, and libjpeg's own frames are C, so the jump skips no destructor.
    Warnings are sorted: damage that libjpeg papers over (data cut short, a broken entropy
    segment) ends the decoding as an error does, while bytes that libjpeg skipped outside
    the image data (stray bytes before a marker, common in real files) or a JFIF version it
    does not know leave every pixel as the file holds it, and the picture shows.
*/
struct JpegDecoder
{
    JpegDecoder() noexcept
    {
        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = leave;
        errors.manager.emit_message = sortMessage;
        errors.manager.output_message = [] (j_common_ptr) {}; // nothing goes to stderr
        progress.progress_monitor = limitScans;
    }

    ~JpegDecoder()
    {
        if (created)
            jpeg_destroy_decompress (&info);
    }

    /** libjpeg keeps a pointer to `manager`; the jump target lies beside it. */
    struct Errors
    {
        jpeg_error_mgr manager;
        std::jmp_buf exit;
    };

    static_assert (std::is_standard_layout_v<Errors>, "libjpeg's pointer to the manager is a pointer to Errors");

    static Errors& errorsOf (j_common_ptr common) noexcept { return *reinterpret_cast<Errors*> (common->err); }

    [[noreturn]] static void leave (j_common_ptr common) { std::longjmp (errorsOf (common).exit, 1); }

    /** Warnings that leave the pixels as the file holds them. */
    static bool isHarmless (int code) noexcept { return code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR; }

    static void sortMessage (j_common_ptr common, int level)
    {
        // Levels 0 and above are trace messages; below 0 a warning.
        if (level < 0 && ! isHarmless (common->err->msg_code))
            leave (common);
    }

    /** A progressive file with an absurd number of scans would take minutes. */
    static void limitScans (j_common_ptr common)
    {
        constexpr int maxScans = 500;

        if (common->is_decompressor && reinterpret_cast<j_decompress_ptr> (common)->input_scan_number > maxScans)
            leave (common);
    }

    jpeg_decompress_struct info {};
    Errors errors {};
    jpeg_progress_mgr progress {};
    bool created = false;

    JUCE_DECLARE_NON_COPYABLE (JpegDecoder)
};

/** Reads the header and sets the decoder up for B, G, R, A pixels; false on any error or
    harmful warning. */
bool readJpegHeader (JpegDecoder& jpeg, const juce::uint8* data, size_t numBytes) noexcept
{
    if (setjmp (jpeg.errors.exit) != 0)
        return false;

    jpeg_create_decompress (&jpeg.info);
    jpeg.created = true;
    jpeg.info.progress = &jpeg.progress;
    jpeg_mem_src (&jpeg.info, data, (unsigned long) numBytes);

    if (jpeg_read_header (&jpeg.info, TRUE) != JPEG_HEADER_OK)
        return false;

    // libjpeg-turbo writes JUCE's byte order itself; the alpha comes out 0xff.
    jpeg.info.out_color_space = JCS_EXT_BGRA;
    return true;
}

/** Decodes every row into `pixels` (`lineStride` bytes apart, room for the header's size),
    then reads on to the end of the image; false on any error or harmful warning. */
bool readJpegPixels (JpegDecoder& jpeg, juce::uint8* pixels, int lineStride) noexcept
{
    if (setjmp (jpeg.errors.exit) != 0)
        return false;

    if (! jpeg_start_decompress (&jpeg.info) || jpeg.info.output_components != bytesPerPixel)
        return false;

    while (jpeg.info.output_scanline < jpeg.info.output_height)
    {
        JSAMPROW row = pixels + (size_t) jpeg.info.output_scanline * (size_t) lineStride;

        if (jpeg_read_scanlines (&jpeg.info, &row, 1) != 1)
            return false;
    }

    // Reads up to the end marker, so that damage after the last row counts too.
    return jpeg_finish_decompress (&jpeg.info) != FALSE;
}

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
    JpegDecoder jpeg;

    if (! readJpegHeader (jpeg, data, numBytes))
        return {};

    if ((juce::int64) jpeg.info.image_width != header.width || (juce::int64) jpeg.info.image_height != header.height)
        return {};

    auto result = blankImage (header.width, header.height);

    {
        juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

        if (pixels.pixelStride != bytesPerPixel || pixels.lineStride < header.width * bytesPerPixel)
            return {};

        if (! readJpegPixels (jpeg, pixels.data, pixels.lineStride))
            return {};
    }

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
