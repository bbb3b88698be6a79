#pragma once

#include "tone3000/Picture.h"

/** The pixel decoders behind decodePicture, one per format, each driving the format's own
    library through its error-safe interface. Each is given data whose header already declared
    an acceptable size (`header`), refuses a picture whose decoder finds another size, and
    returns an ARGB image with premultiplied alpha, or a null image when the data does not
    decode cleanly. Any thread; allocates. Call decodePicture rather than these. */
namespace t3k
{
/** PNG through libpng's simplified API, which catches libpng's errors itself. */
[[nodiscard]] juce::Image decodePng (const juce::uint8* data, size_t numBytes, const PictureHeader& header);

/** JPEG through libjpeg, with an error handler that returns. A warning that libjpeg gives for
    damage it papers over (data cut short, a broken entropy segment) counts as a failure; one
    for bytes it skipped outside the image data (stray bytes before a marker) or an unknown
    JFIF version does not, since every pixel is still as the file holds it. */
[[nodiscard]] juce::Image decodeJpeg (const juce::uint8* data, size_t numBytes, const PictureHeader& header);

/** The first image of a GIF through giflib, read line by line; an image whose rectangle does
    not lie inside the screen is refused. The screen around it is transparent. */
[[nodiscard]] juce::Image decodeGif (const juce::uint8* data, size_t numBytes, const PictureHeader& header);

/** A still WebP (lossy, lossless or extended) through libwebp; an animation is refused. */
[[nodiscard]] juce::Image decodeWebp (const juce::uint8* data, size_t numBytes, const PictureHeader& header);
} // namespace t3k
