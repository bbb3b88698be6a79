/*
 * Tests how StateDocument::fromBinary turns a framework state blob back into XML, and the size and
 * depth limits it reports. The helper wrapped builds a blob by hand: a four-byte magic, a 32-bit
 * stated length stored low byte first, the text and a closing zero byte. Each case can then change
 * the magic or the stated length apart from the bytes really present. The last case checks that a
 * blob written by AudioProcessor::copyXmlToBinary reads back as an equivalent element.
 */
#include "processor/StateDocument.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>
#include <string>

namespace
{
std::string wrapped (juce::uint32 statedLength, const std::string& text, const char* magic = "VC2!")
{
    std::string bytes (magic, 4);
    // Stores the length low byte first, so a stated length of 0x1D becomes the bytes 1D 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes += (char) ((statedLength >> (8 * i)) & 0xff);
    // The trailing zero byte ends the text, so a stated length larger than the text still finds a
    // terminated string.
    return bytes + text + std::string (1, '\0');
}

std::unique_ptr<juce::XmlElement> read (const std::string& bytes)
{
    return StateDocument::fromBinary (bytes.data(), (int) bytes.size());
}
} // namespace

TEST (StateDocument, TheBinaryWrapperIsReadOnlyWithinItsBytes)
{
    const std::string text = "<Kragmoor><Chain/></Kragmoor>";

    EXPECT_NE (read (wrapped ((juce::uint32) text.size(), text)), nullptr);
    EXPECT_NE (read (wrapped (0xffffffffu, text)), nullptr);                    // a length beyond the bytes reads what is there
    EXPECT_NE (read (wrapped (0x80000000u, text)), nullptr);                    // negative as a 32-bit int
    // One byte short drops the last '>' of the closing tag, so the parser gets a document that is
    // not well-formed.
    EXPECT_EQ (read (wrapped ((juce::uint32) text.size() - 1, text)), nullptr); // cut short: not well-formed
    EXPECT_EQ (read (wrapped ((juce::uint32) text.size(), text, "VC1!")), nullptr);
    // A stated length of zero yields no document, even though the text follows.
    EXPECT_EQ (read (wrapped (0, text)), nullptr);
    // The header states five bytes but none follow, so nothing can be read.
    EXPECT_EQ (read (std::string ("VC2!\x05\0\0\0", 8)), nullptr);
    // A null pointer and a negative size are both refused before any byte is read.
    EXPECT_EQ (StateDocument::fromBinary (nullptr, 100), nullptr);
    EXPECT_EQ (StateDocument::fromBinary (text.data(), -1), nullptr);

    // What the framework writes reads back.
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), state);
    const auto xml = StateDocument::fromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->isEquivalentTo (juce::parseXML (text).get(), false));
}

TEST (StateDocument, LimitsFitTheLargestDocumentTheProgramWrites)
{
    const auto limits = StateDocument::limits();
    // The product is 24 × (11184810 × 4) = 24 × 44739240 = 1073741760 bytes. Together with the
    // next check, the limit must hold that product and still stay below the int maximum of
    // 2147483647.
    EXPECT_GE (limits.maxBytes, (std::size_t) 24 * (33554432 / 3 * 4));
    EXPECT_LT (limits.maxBytes, (std::size_t) std::numeric_limits<int>::max());
    EXPECT_EQ (limits.maxDepth, 32);
}
