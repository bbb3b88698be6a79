#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kgmtest
{
/** A document's text in the framework's binary XML form, as a host hands a state back: "VC2!",
    the text's length (32 bits, little-endian), the text, a zero byte. */
inline juce::MemoryBlock binaryDocument (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace kgmtest
