#include "processor/StateDocument.h"

#include "processor/EmbeddedFile.h"
#include "processor/StateValues.h"

namespace StateDocument
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" read as a little-endian number
constexpr std::size_t binaryHeaderBytes = 8;

/** The most text one block's embedded file takes: the base-64 text of the largest zlib stream
    of a file of maxEmbeddedFileBytes (4 characters per 3 bytes, with room for zlib's overhead
    and the byte count in front). */
constexpr std::size_t maxEmbeddedTextBytes = (std::size_t) maxEmbeddedFileBytes / 3 * 4 + (1u << 20);

/** Everything but the embedded files: parameters, 24 blocks with their bands and paths, the
    view. */
constexpr std::size_t maxPlainTextBytes = 32u << 20;

/** The most characters of text the writer keeps: per block the file's path and name and the
    capture's title, creator, licence, address and picture address; in the view two paths, a
    tuning and a gear key (StateValues::fitsText()). */
constexpr std::size_t maxBlockTextCharacters = 2 * StateValues::maxTextLength (StateValues::Text::path)
                                               + 3 * StateValues::maxTextLength (StateValues::Text::name)
                                               + 2 * StateValues::maxTextLength (StateValues::Text::address);
constexpr std::size_t maxViewTextCharacters = 2 * StateValues::maxTextLength (StateValues::Text::path)
                                              + StateValues::maxTextLength (StateValues::Text::tuning)
                                              + StateValues::maxTextLength (StateValues::Text::gearKey);

// Spelled with the most bytes a character takes, these texts leave room for the rest (numbers,
// bands, parameters, the markup): a state the program writes is one it reads.
static_assert ((24 * maxBlockTextCharacters + maxViewTextCharacters) * StateValues::maxBytesPerWrittenCharacter
               <= maxPlainTextBytes - (4u << 20));
} // namespace

UntrustedXml::Limits limits() noexcept
{
    UntrustedXml::Limits result;
    result.maxBytes = 24 * maxEmbeddedTextBytes + maxPlainTextBytes;
    result.maxDepth = 32;
    return result;
}

std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= (int) binaryHeaderBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return nullptr;

    // The stated length may claim more than the bytes hold: only what is there is read.
    const auto statedLength = (std::size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto available = (std::size_t) sizeInBytes - binaryHeaderBytes;
    return UntrustedXml::parse (bytes + binaryHeaderBytes, juce::jmin (statedLength, available), limits());
}

UntrustedXml::Reading readFile (const juce::File& file, const std::atomic<bool>* stop)
{
    return UntrustedXml::read (file, limits(), stop);
}
} // namespace StateDocument
