#include "processor/FileHash.h"

#include "services/RegularFile.h"

#include <juce_cryptography/juce_cryptography.h>

juce::String sha256Hex (const void* data, size_t numBytes)
{
    return juce::SHA256 (data, numBytes).toHexString();
}

juce::String sha256Hex (const juce::MemoryBlock& data)
{
    return sha256Hex (data.getData(), data.getSize());
}

juce::String fileSha256Hex (const juce::File& file)
{
    if (! isRegularFile (file))
        return {};

    auto stream = file.createInputStream();

    if (stream == nullptr)
        return {};

    // Streamed through a buffer: the SHA-256 reader asks for 64 bytes at a time, and a matching
    // candidate may be large.
    const auto size = stream->getTotalLength();
    juce::BufferedInputStream buffered (*stream, 1 << 16);
    const juce::SHA256 hash (buffered, size);
    return buffered.getPosition() == size ? hash.toHexString() : juce::String();
}

bool fileMatches (const juce::File& file, juce::int64 expectedSize, const juce::String& expectedHash)
{
    if (! isRegularFile (file))
        return false;

    if (expectedSize > 0 && file.getSize() != expectedSize)
        return false;

    return expectedHash.isEmpty() || fileSha256Hex (file) == expectedHash;
}
