#include "processor/EmbeddedFile.h"

#include "processor/FileHash.h"
#include "processor/LibraryPath.h"
#include "processor/StateValues.h"
#include "services/RegularFile.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace
{
/** The process-wide record cache, shared by every plug-in instance of the process. */
struct EmbeddedFileCache
{
    static constexpr size_t maxEntriesBeforeClearing = 64;

    std::mutex mutex;
    std::map<juce::String, EmbeddedFileInfo> entries; // full path as given -> record
};

EmbeddedFileCache& embeddedFileCache()
{
    static EmbeddedFileCache cache;
    return cache;
}

/** The most bytes zlib can need for a stream of maxEmbeddedFileBytes (its compressBound()). */
constexpr juce::int64 maxCompressedBytes = maxEmbeddedFileBytes + (maxEmbeddedFileBytes >> 12)
                                           + (maxEmbeddedFileBytes >> 14) + (maxEmbeddedFileBytes >> 25) + 13;

juce::String zlibBase64 (const juce::MemoryBlock& bytes)
{
    juce::MemoryOutputStream compressed;

    {
        // Window bits 0 selects zlib's default: a zlib stream (RFC 1950) with a 32 KiB window.
        juce::GZIPCompressorOutputStream zlib (compressed, 9, 0);
        zlib.write (bytes.getData(), bytes.getSize());
    }

    return compressed.getMemoryBlock().toBase64Encoding();
}

/** The record of the file's current content, or nothing when it cannot be read. */
std::optional<EmbeddedFileInfo> readFileInfo (const juce::File& file, juce::int64 modifiedTime)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return std::nullopt;

    EmbeddedFileInfo info;
    info.size = (juce::int64) bytes.getSize();
    info.modifiedTime = modifiedTime;
    info.hash = sha256Hex (bytes);

    if (info.size <= maxEmbeddedFileBytes)
        info.data = zlibBase64 (bytes);

    return info;
}

/** Whether `stop` (when given) is raised. */
bool isStopped (const std::atomic<bool>* stop) noexcept
{
    return stop != nullptr && stop->load (std::memory_order_relaxed);
}

/** The six-bit value of each character of juce::MemoryBlock's base-64 text, as its decoder
    reads them: the characters of its alphabet their place in it, other characters from '+' to
    'z' zero, and every other character (-1) nothing. */
std::array<int, 256> base64Values() noexcept
{
    constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::array<int, 256> values {};
    values.fill (-1);

    for (int c = '+'; c <= 'z'; ++c)
        values[(size_t) c] = 0;

    for (int i = 0; alphabet[i] != 0; ++i)
        values[(size_t) (unsigned char) alphabet[i]] = i;

    return values;
}

/** JUCE's base-64 text decoded as MemoryBlock::fromBase64Encoding does (six bits per
    character, least significant first), refused before any allocation when it announces more
    bytes than a stream of the largest embedded file can have, or more than its characters
    carry (fromBase64Encoding would otherwise allocate whatever the count says). Decoded here
    in chunks, so that a raised `stop` ends it within 64 Ki characters. */
std::optional<juce::MemoryBlock> decodeBase64 (const juce::String& text, const std::atomic<bool>* stop)
{
    const int dot = text.indexOfChar ('.');

    if (dot <= 0)
        return std::nullopt;

    const auto count = text.substring (0, dot);

    if (count.length() > 12 || ! count.containsOnly ("0123456789"))
        return std::nullopt;

    const auto numBytes = count.getLargeIntValue();
    const auto numCharacters = (juce::int64) (text.length() - dot - 1);

    if (numBytes <= 0 || numBytes > maxCompressedBytes || numBytes * 8 > numCharacters * 6)
        return std::nullopt;

    static const auto values = base64Values();
    juce::MemoryBlock decoded ((size_t) numBytes, true);
    auto* out = static_cast<unsigned char*> (decoded.getData());
    const auto size = (size_t) numBytes;
    size_t written = 0;
    std::uint32_t bits = 0;
    int numBits = 0;

    // The count holds digits only, so the dot's character index is its byte index in UTF-8;
    // the bytes of other characters than ASCII read as nothing, as their code points do.
    const auto* character = reinterpret_cast<const unsigned char*> (text.toRawUTF8()) + dot + 1;

    for (size_t i = 0; *character != 0; ++character, ++i)
    {
        if ((i & 0xffff) == 0 && isStopped (stop))
            return std::nullopt;

        const auto value = values[*character];

        if (value < 0)
            continue;

        bits |= (std::uint32_t) value << numBits;
        numBits += 6;

        if (numBits >= 8)
        {
            if (written < size)
                out[written++] = (unsigned char) (bits & 0xff);

            bits >>= 8;
            numBits -= 8;
        }
    }

    if (numBits > 0 && written < size)
        out[written] = (unsigned char) bits;

    return decoded;
}

/** The zlib stream inflated up to its end or its damage, or nothing when it yields more than
    `maxBytes` or `stop` is raised (checked after each 64 KiB). */
std::optional<juce::MemoryBlock> inflateAtMost (const juce::MemoryBlock& compressed, juce::int64 maxBytes, const std::atomic<bool>* stop)
{
    juce::MemoryInputStream source (compressed, false);
    juce::GZIPDecompressorInputStream zlib (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryOutputStream inflated;
    juce::HeapBlock<char> buffer (1 << 16);

    for (;;)
    {
        if (isStopped (stop))
            return std::nullopt;

        const int n = zlib.read (buffer.get(), 1 << 16);

        if (n <= 0)
            break;

        if ((juce::int64) inflated.getDataSize() + n > maxBytes)
            return std::nullopt;

        inflated.write (buffer.get(), (size_t) n);
    }

    return inflated.getMemoryBlock();
}
} // namespace

void embedFile (const juce::String& path, juce::ValueTree& block)
{
    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);

    // A named pipe or a device under the block's name would block the read or never end.
    if (! isRegularFile (file))
        return;

    const auto size = file.getSize();
    const auto modifiedTime = file.getLastModificationTime().toMilliseconds();
    auto& cache = embeddedFileCache();
    std::optional<EmbeddedFileInfo> info;

    {
        const std::lock_guard<std::mutex> lock (cache.mutex);

        if (auto found = cache.entries.find (path); found != cache.entries.end()
                                                    && found->second.size == size
                                                    && found->second.modifiedTime == modifiedTime)
            info = found->second;
    }

    if (! info.has_value())
    {
        // Read, hashed and compressed outside the lock: another instance may be saving too.
        info = readFileInfo (file, modifiedTime);

        if (! info.has_value())
            return;

        const std::lock_guard<std::mutex> lock (cache.mutex);

        if (cache.entries.size() > EmbeddedFileCache::maxEntriesBeforeClearing)
            cache.entries.clear();

        cache.entries[path] = *info;
    }

    block.setProperty ("fileName", fileNameOfPath (file.getFullPathName()), nullptr);
    block.setProperty ("fileSize", info->size, nullptr);
    block.setProperty ("fileHash", info->hash, nullptr);

    if (info->data.isNotEmpty())
        block.setProperty ("fileData", info->data, nullptr);
    else
        block.removeProperty ("fileData", nullptr);
}

bool hasEmbeddedData (const juce::ValueTree& block)
{
    return block.getProperty ("fileData").toString().isNotEmpty();
}

juce::MemoryBlock decodeEmbeddedFile (const juce::ValueTree& block, const std::atomic<bool>* stop)
{
    if (! hasEmbeddedData (block))
        return {};

    // The stated size bounds the inflation, so a small text that inflates without end (or
    // states an absurd size) fails here instead of exhausting memory.
    const auto statedSize = StateValues::readByteCount (block, "fileSize");
    const auto statedHash = block.getProperty ("fileHash").toString();

    if (statedSize <= 0 || statedSize > maxEmbeddedFileBytes || statedHash.isEmpty())
        return {};

    const auto compressed = decodeBase64 (block.getProperty ("fileData").toString(), stop);

    if (! compressed.has_value())
        return {};

    auto bytes = inflateAtMost (*compressed, statedSize, stop);

    // A hash cut short by `stop` is empty and matches no stated hash.
    if (! bytes.has_value() || bytes->isEmpty() || sha256Hex (*bytes, stop) != statedHash)
        return {};

    return std::move (*bytes);
}
