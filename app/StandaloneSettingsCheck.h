#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Decides whether the standalone program's settings file, and each value in it, may be handed
    to the framework's readers.

    The file is read as the shared settings file is (SettingsFileCheck, then SettingsFile::parse),
    but may be as large as the framework's base-64 text of the largest state the program saves
    (StateFiles::maxStateFileBytes(), about 1.13 GB, whose text is about 1.51 GB), which it keeps
    under "filterState", with room for the other values. The references times the bytes of
    each attribute value, added up, stay within maxReferenceWork as well: the framework's own
    parser copied the whole of an attribute's text again for each reference in it (400,000
    references in one value took 1.5 s), which the build's mended copy of it no longer does;
    the bound stays as a second one, far above what the file holds (the state's text has no
    reference, a path or the audio setup a few hundred).

    The framework then reads values of it on its own: the standalone wrapper parses "audioSetup"
    as XML (PropertySet::getXmlValue) and decodes "filterState" as base 64
    (MemoryBlock::fromBase64Encoding), both trusting their input. XmlDocument loops for ever, or
    overflows the stack, on the same shapes as in a file; the decoder allocates whatever size the
    text names, and throws on a negative one. So:
    - every value that starts like XML (after blanks, "<"), whatever its key, is a document in
      the strict form UntrustedXml accepts, of at most maxXmlValueBytes, nested at most 32 deep,
      within maxReferenceWork too (a value the file holds as an element is refused for its
      size already by SettingsFile::parse, before its text is made);
      a value that starts otherwise is no document to the framework's parser, which gives up at
      its first character;
    - "filterState", when not empty, is the framework's base-64 form of at most the largest
      state: its byte count, ".", and exactly as many characters of the framework's alphabet as
      that count takes.

    Any thread; never reads outside the given bytes or strings; allocates only a failure's
    message.
*/
struct StandaloneSettingsCheck
{
    /** What the file holds besides the state's text: the audio setup, the last state file, the
        window's place, with room to spare. */
    static constexpr std::size_t otherValuesBytes = 4u << 20;

    /** The largest value that starts like XML (the audio setup is a few kilobytes). */
    static constexpr std::size_t maxXmlValueBytes = 1u << 20;

    /** The most references times bytes of their attribute values that a file or a value may
        hold, added up (about 10 ms of the framework's parser before it was mended). */
    static constexpr std::size_t maxReferenceWork = std::size_t (1) << 30;

    /** The most bytes the file may hold: the base-64 text of the largest state, and
        otherValuesBytes. */
    [[nodiscard]] static std::size_t maxBytes() noexcept;

    /** Ok when the file's bytes may be parsed (SettingsFile::parse); otherwise a failure that
        names the first fault found. */
    [[nodiscard]] static juce::Result checkFile (const void* data, std::size_t numBytes);

    /** Ok when the framework may read every one of `values` as it does; otherwise a failure
        that names the first value at fault. */
    [[nodiscard]] static juce::Result checkValues (const juce::StringPairArray& values);

    /** The length of the framework's base-64 text of `numBytes` bytes: the count, ".", and a
        character for every six bits. */
    [[nodiscard]] static std::size_t base64Length (std::size_t numBytes) noexcept;
};
