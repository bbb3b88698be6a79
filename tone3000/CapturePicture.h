#pragma once

#include <juce_core/juce_core.h>

namespace t3k
{
/** Stores a tone's picture beside its downloaded captures: the picture in `answerBody` is
    decoded (after its declared size was checked), cut to its centred square of at most 320 x
    320 pixels, encoded as PNG and written through a part file of its own to `pictureFile`
    ("bild.png"). An existing picture file is never replaced. True when the file was stored; on
    any failure nothing is left behind. Worker threads; touches the disk. */
[[nodiscard]] bool storeCapturePicture (const juce::MemoryBlock& answerBody, const juce::File& pictureFile);
} // namespace t3k
