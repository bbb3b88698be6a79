#include "processor/FileHash.h"

#include "services/RegularFile.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
/** A stream that ends where its source ends or once `stop` is raised, so that JUCE's SHA-256,
    which reads 64 bytes at a time until the stream runs dry, can be cut short. */
class StoppableInput final : public juce::InputStream
{
public:
    StoppableInput (juce::InputStream& sourceStream, const std::atomic<bool>* stopFlag) noexcept
        : source (sourceStream)
        , stop (stopFlag)
    {
    }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return isStopped() || source.isExhausted(); }
    int read (void* destination, int numBytes) override { return isStopped() ? 0 : source.read (destination, numBytes); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

private:
    bool isStopped() const noexcept { return stop != nullptr && stop->load (std::memory_order_relaxed); }

    juce::InputStream& source;
    const std::atomic<bool>* stop;
};

/** The hash of `numBytes` from `source`, or an empty text when fewer could be read. */
juce::String hashWhole (juce::InputStream& source, juce::int64 numBytes, const std::atomic<bool>* stop)
{
    StoppableInput input (source, stop);
    const juce::SHA256 hash (input, numBytes);
    return source.getPosition() == numBytes ? hash.toHexString() : juce::String();
}
} // namespace

juce::String sha256Hex (const void* data, size_t numBytes, const std::atomic<bool>* stop)
{
    if (stop == nullptr)
        return juce::SHA256 (data, numBytes).toHexString();

    juce::MemoryInputStream source (data, numBytes, false);
    return hashWhole (source, (juce::int64) numBytes, stop);
}

juce::String sha256Hex (const juce::MemoryBlock& data, const std::atomic<bool>* stop)
{
    return sha256Hex (data.getData(), data.getSize(), stop);
}

juce::String fileSha256Hex (const juce::File& file, const std::atomic<bool>* stop)
{
    if (! isRegularFile (file))
        return {};

    auto stream = file.createInputStream();

    if (stream == nullptr)
        return {};

    // Streamed through a buffer: the SHA-256 reader asks for 64 bytes at a time, and a matching
    // candidate may be large.
    juce::BufferedInputStream buffered (*stream, 1 << 16);
    return hashWhole (buffered, stream->getTotalLength(), stop);
}

bool fileMatches (const juce::File& file, juce::int64 expectedSize, const juce::String& expectedHash, const std::atomic<bool>* stop)
{
    if (! isRegularFile (file))
        return false;

    if (expectedSize > 0 && file.getSize() != expectedSize)
        return false;

    return expectedHash.isEmpty() || fileSha256Hex (file, stop) == expectedHash;
}
