#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Decoding pictures that come from the network or from the capture library.

    A picture file of a few kilobytes can declare 100000 x 100000 pixels, and a decoder would
    try to allocate the whole image before it notices that the data runs out. The size a
    picture declares is therefore read from its header first, and a picture above the limits
    is refused before any decoder sees it. The pixels are then decoded by the format's own
    library through its error-safe interface (libpng's simplified API, libjpeg with an error
    handler that returns, giflib, libwebp): damaged data gives a null image, never a jump
    into a dead stack frame or a write past a buffer. Every picture the program reads from
    outside goes through here. No state; any thread.
*/
namespace t3k
{
/** The longest side a decoded picture may have, in pixels. */
constexpr int maxPictureSide = 10000;

/** The most pixels a decoded picture may have (about 100 MB as ARGB). */
constexpr juce::int64 maxPicturePixels = 25000000;

/** The largest picture file read from disk, in bytes (12 MiB). */
constexpr juce::int64 maxPictureFileBytes = 12582912;

/** The formats the program decodes, recognised by their content. */
enum class PictureFormat
{
    png,
    jpeg,
    gif,
    webp
};

/** What a picture's header declares. */
struct PictureHeader
{
    PictureFormat format = PictureFormat::png;
    int width = 0; // for a GIF the larger of its screen and its first image; for a WebP its canvas
    int height = 0;
};

/** Reads the format and the declared size of a PNG, JPEG, GIF or WebP (lossy, lossless or
    extended) from the first bytes of `data`; nullopt when the data is none of these or its
    header is cut short. Reads nothing past `numBytes`. */
[[nodiscard]] std::optional<PictureHeader> readPictureHeader (const void* data, size_t numBytes);

/** True when a picture of the declared size may be decoded: both sides from 1 to
    maxPictureSide and at most maxPicturePixels pixels. */
[[nodiscard]] bool isAcceptablePictureSize (const PictureHeader& header) noexcept;

/** Decodes a PNG, JPEG, GIF (its first image) or WebP (a still one) with the library of the
    format its header names, after checking the declared size. A null image for 4 bytes or
    less, an unknown format, a size refused by isAcceptablePictureSize, a decoder that finds
    another size than the header declares, or data that does not decode cleanly (a damaged
    or cut-short JPEG is refused, not shown half grey; one with stray bytes before a marker
    shows). Otherwise an ARGB image with premultiplied alpha,
    as JUCE draws it. Any thread; allocates the image and the decoder's working memory. */
[[nodiscard]] juce::Image decodePicture (const void* data, size_t numBytes);

/** The same for a block of memory. */
[[nodiscard]] juce::Image decodePicture (const juce::MemoryBlock& data);

/** Reads a picture file of at most maxPictureFileBytes and decodes it with decodePicture; a
    null image for a missing, unreadable, larger or undecodable file. Any thread; reads the
    disk. */
[[nodiscard]] juce::Image loadPictureFile (const juce::File& file);
} // namespace t3k
