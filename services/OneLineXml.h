#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

/** The framework's one-line text of an element (XmlElement::toString with
    TextFormat().singleLine().withoutHeader()), which is how the framework's properties file
    gives back a value that it stored as an element, made without the framework's cost.

    The framework's writer escapes every character outside a short list of ASCII (a DEL byte
    becomes "&#127;"), builds a String for each one it escapes and grows its buffer as it goes.
    Here the text's length is counted first from the element alone (names, values and text with
    the writer's escapes), without allocating, so that a text longer than the caller allows is
    refused before any of it is made; the text is then written in one pass into a buffer of
    that length.

    The text is the framework's, byte for byte, for every element its one-line writer can spell.
    It cannot spell an element that follows text within the same element (it crashes on the
    line end it then writes); here that element is written on the same line.
*/
struct OneLineXml
{
    /** The element's one-line text; nullopt, with nothing allocated, when it would be longer
        than `maxBytes` bytes or than a String can hold. Any thread; recurses once per level of
        the element's nesting; time linear in the text (each attribute is found by its index,
        which the checks of outside documents allow 128 of an element); allocates only the text
        and a buffer of its length. */
    [[nodiscard]] static std::optional<juce::String> textWithin (const juce::XmlElement& element, std::size_t maxBytes);
};
