// fuzz_picture: the fuzzer's bytes are a picture from the network; its header is read, and
// it is decoded only within the size limits.

#include "FuzzSupport.h"

#include "tone3000/Picture.h"

namespace
{
//==============================================================================
// The entry points under test: the declared-size check and the decoder behind it.
void readPicture (const std::uint8_t* data, std::size_t size)
{
    const auto header = t3k::readPictureHeader (data, size);
    const auto image = t3k::decodePicture (data, size);

    if (! image.isValid())
        return;

    kgmfuzz::require (header.has_value() && t3k::isAcceptablePictureSize (*header),
                      "only a picture with a readable header of an acceptable size decodes");
    kgmfuzz::require (image.getWidth() <= header->width && image.getHeight() <= header->height,
                      "a decoded picture keeps within the size its header declares");
    kgmfuzz::require (image.getWidth() >= 1 && image.getHeight() >= 1, "a decoded picture has pixels");
    kgmfuzz::require (image.getWidth() <= t3k::maxPictureSide && image.getHeight() <= t3k::maxPictureSide,
                      "a decoded picture keeps within the longest side");
    kgmfuzz::require ((juce::int64) image.getWidth() * image.getHeight() <= t3k::maxPicturePixels,
                      "a decoded picture keeps within the pixel count");
}
//==============================================================================
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    kgmfuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    readPicture (data, size);
    return 0;
}
