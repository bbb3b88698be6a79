#pragma once

#include "services/UntrustedXml.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** Reading the bytes of a plug-in state or a preset file into an XML tree, as untrusted input.

    A state arrives in the framework's binary XML form: "VC2!", the text's byte count as a
    32-bit little-endian number, the text, a zero byte. A preset file is the XML text itself.
    Both go through UntrustedXml with limits that every document the program writes fits: at
    most 24 blocks, each with an embedded file of at most 32 MiB, nested four levels deep.
    Anything else gives no tree, so a damaged or hostile document changes nothing.
*/
namespace StateDocument
{
/** The limits a state or preset document must keep. */
[[nodiscard]] UntrustedXml::Limits limits() noexcept;

/** The document in the framework's binary XML form; nullptr when the bytes are not that form,
    the stated length does not fit, or the text is refused. Any thread. */
[[nodiscard]] std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);

/** The document of a preset file, or why there is none: the file is missing or unreadable,
    too large, or refused (UntrustedXml::Refusal). No document and no refusal when `stop`
    (when given) is raised on another thread while it is read. Reads the file on the calling
    thread. */
[[nodiscard]] UntrustedXml::Reading readFile (const juce::File& file, const std::atomic<bool>* stop = nullptr);
} // namespace StateDocument
