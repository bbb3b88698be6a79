/*
 * Turns a fetched picture into a square PNG and stores it through a part file.
 */
#include "tone3000/CapturePicture.h"

#include "tone3000/Images.h"
#include "services/PartFile.h"
#include "tone3000/Picture.h"

namespace t3k
{
bool storeCapturePicture (const juce::MemoryBlock& answerBody, const juce::File& pictureFile)
{
    const auto square = Images::squarePicture (decodePicture (answerBody));

    if (! square.isValid())
        return false;

    juce::MemoryOutputStream png;

    if (! juce::PNGImageFormat().writeImageToStream (square, png) || png.getDataSize() == 0)
        return false;

    PartFile part (pictureFile);
    // The commit runs only after a complete write, and with Replace::no it never overwrites an
    // existing picture.
    return part.write (png.getData(), png.getDataSize()) && part.commit (PartFile::Replace::no);
}
} // namespace t3k
