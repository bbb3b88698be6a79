#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** Decoding pictures that come from the network.

    A picture file of a few kilobytes can declare 100000 x 100000 pixels, and a decoder would
    try to allocate the whole image before it notices that the data runs out. The size a
    picture declares is therefore read from its header first, and a picture above the limits
    is refused before any decoder sees it. No state; any thread.
*/
namespace t3k
{
/** The longest side a decoded picture may have, in pixels. */
constexpr int maxPictureSide = 10000;

/** The most pixels a decoded picture may have (about 100 MB as ARGB). */
constexpr juce::int64 maxPicturePixels = 25000000;

/** The formats the program decodes, recognised by their content. */
enum class PictureFormat
{
    png,
    jpeg,
    gif
};

/** What a picture's header declares. */
struct PictureHeader
{
    PictureFormat format = PictureFormat::png;
    int width = 0; // for a GIF the larger of its screen and its first image
    int height = 0;
};

/** Reads the format and the declared size of a PNG, JPEG or GIF from the first bytes of
    `data`; nullopt when the data is none of these or its header is cut short. */
[[nodiscard]] std::optional<PictureHeader> readPictureHeader (const void* data, size_t numBytes);

/** Decodes a PNG, JPEG or GIF with the decoder of the format its header names, after checking
    the declared size: a null image for 4 bytes or less, an unknown format, a side of 0, a side
    above maxPictureSide or more than maxPicturePixels pixels, or data that does not decode. */
[[nodiscard]] juce::Image decodePicture (const juce::MemoryBlock& data);
} // namespace t3k
