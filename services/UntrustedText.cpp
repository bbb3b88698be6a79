#include "services/UntrustedText.h"

#include <string>

namespace
{
/** The length of the well-formed sequence that starts at `bytes[0]`, or 0 when none does. */
std::size_t wellFormedLength (const unsigned char* bytes, std::size_t available) noexcept
{
    const unsigned char lead = bytes[0];

    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead == 0xe0)
        length = 3, low = 0xa0; // no overlong three-byte forms
    else if (lead >= 0xe1 && lead <= 0xec)
        length = 3;
    else if (lead == 0xed)
        length = 3, high = 0x9f; // no surrogates
    else if (lead >= 0xee && lead <= 0xef)
        length = 3;
    else if (lead == 0xf0)
        length = 4, low = 0x90; // no overlong four-byte forms
    else if (lead >= 0xf1 && lead <= 0xf3)
        length = 4;
    else if (lead == 0xf4)
        length = 4, high = 0x8f; // nothing above U+10FFFF
    else
        return 0; // continuation bytes, 0xc0, 0xc1 and 0xf5 .. 0xff never lead

    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;

    for (std::size_t i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xbf)
            return 0;

    return length;
}
} // namespace

bool isValidUtf8 (const void* data, std::size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (std::size_t i = 0; i < numBytes;)
    {
        const auto length = wellFormedLength (bytes + i, numBytes - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String textFromUntrustedBytes (const void* data, std::size_t numBytes)
{
    static constexpr char replacement[] = "\xef\xbf\xbd"; // U+FFFD
    static constexpr std::size_t largest = 256u << 20;    // every reader bounds its input far below

    if (numBytes > largest)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    std::string clean;
    clean.reserve (numBytes);

    for (std::size_t i = 0; i < numBytes;)
    {
        const auto length = wellFormedLength (bytes + i, numBytes - i);

        if (length == 0 || bytes[i] == 0)
        {
            clean += replacement;
            ++i; // an ill-formed sequence is replaced byte by byte
            continue;
        }

        clean.append (reinterpret_cast<const char*> (bytes + i), length);
        i += length;
    }

    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}

juce::String textFromUntrustedBytes (const juce::MemoryBlock& bytes)
{
    return textFromUntrustedBytes (bytes.getData(), bytes.getSize());
}
