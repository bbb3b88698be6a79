// fuzz_ir: an impulse response file from the fuzzer's bytes is loaded from memory for a 48 kHz
// chain and, when it loads, convolved with a signal that starts with an impulse; the response
// must be trimmed to its promised size (its first second, plus at most 8 ms of conversion
// tail), its rate at least 8 kHz, and the output must be finite.
//
// Bytes that begin like an audio file ("RIFF", "RF64", "FORM", "fLaC" or an "ID3" tag) are that
// file. Any other input is a recipe from which IrFileRecipe builds a file: WAV, RF64, AIFF,
// AIFC or FLAC with chunks and metadata blocks before and after the samples, nested LIST
// chunks, and sizes that are true or lie. So the fuzzer reaches the chunk structures that
// real files carry without having to find their shapes in random bytes.

#include "FuzzSupport.h"
#include "IrFileRecipe.h"

#include "engine/ImpulseResponse.h"
#include "engine/IrRateConverter.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
/** The name the bytes' own header asks for: the reader picks the decoder by extension, so a
    mutated WAV stays a WAV. */
const char* fileNameFor (const std::uint8_t* data, std::size_t size)
{
    const auto startsWith = [data, size] (const char* magic)
    { return size >= 4 && std::memcmp (data, magic, 4) == 0; };

    if (startsWith ("FORM"))
        return "response.aiff";
    if (startsWith ("fLaC") || (size >= 3 && std::memcmp (data, "ID3", 3) == 0))
        return "response.flac";
    return "response.wav";
}

bool isAudioFile (const std::uint8_t* data, std::size_t size)
{
    for (const char* magic : { "RIFF", "RF64", "FORM", "fLaC" })
        if (size >= 4 && std::memcmp (data, magic, 4) == 0)
            return true;

    return size >= 3 && std::memcmp (data, "ID3", 3) == 0;
}

//==============================================================================
// The entry point under test: the impulse-response loader, fed the file's bytes.
std::shared_ptr<kgm::IrResource> loadResponseFromBytes (const std::uint8_t* data, std::size_t size, const char* fileName, double processingRate)
{
    std::shared_ptr<kgm::IrResource> resource;
    const auto error = kgm::loadImpulseResponse (data, size, fileName, processingRate, resource);

    kgmfuzz::require (error.isEmpty() == (resource != nullptr), "a response loads exactly when no error is reported");
    return resource;
}
//==============================================================================

void convolve (const kgm::IrResource& resource)
{
    kgmfuzz::require (resource.convolver != nullptr, "a loaded response has its convolver");
    kgmfuzz::require (resource.info.channels == 1 || resource.info.channels == 2, "a response uses one or two channels");
    kgmfuzz::require (resource.ir.getNumChannels() == resource.info.channels, "the kept response has the channels it reports");
    kgmfuzz::require (resource.ir.getNumSamples() >= 1 && resource.ir.getNumSamples() <= (int) resource.irRate + 1, "a response keeps at most its first second");
    kgmfuzz::require (resource.irRate >= 8000.0, "a response at a rate below 8 kHz is refused");
    kgmfuzz::require (resource.convolver->getIrLength() <= (int) std::floor (resource.rate * (1.0 + kgm::IrRateConverter::maxTailSeconds)) + 1,
                      "a response plays at most its first second and the conversion's short tail");

    constexpr int length = 4096;
    std::vector<float> left (length, 0.0f), right (length, 0.0f), outLeft (length, 0.0f), outRight (length, 0.0f);
    left[0] = 1.0f;
    right[0] = 1.0f;
    for (int i = 1; i < length; ++i)
        left[(size_t) i] = right[(size_t) i] = (float) ((i * 7919) % 200 - 100) * 0.001f;

    int done = 0;
    for (const int n : { 64, 1, 500, 3000, 531 })
    {
        resource.convolver->process (left.data() + done, right.data() + done, outLeft.data() + done, outRight.data() + done, n);
        done += n;
    }

    kgmfuzz::require (kgmfuzz::allFinite (outLeft.data(), length) && kgmfuzz::allFinite (outRight.data(), length),
                      "the convolution of a loaded response is finite");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    kgmfuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (isAudioFile (data, size))
    {
        if (const auto resource = loadResponseFromBytes (data, size, fileNameFor (data, size), 48000.0))
            convolve (*resource);

        return 0;
    }

    const auto file = kgmfuzz::buildIrFile (data, size);

    if (const auto resource = loadResponseFromBytes (file.bytes.data(), file.bytes.size(), file.name, 48000.0))
        convolve (*resource);

    return 0;
}
