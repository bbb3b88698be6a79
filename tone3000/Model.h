#pragma once

#include <juce_core/juce_core.h>

namespace t3k
{
/** One downloadable file of a tone. A plain value; any thread. */
struct Model
{
    int id = 0;
    juce::String name;
    juce::String modelUrl; // where the file is downloaded from
    juce::String size;     // as the service sent it; may be empty

    /** The lower-case extension of `modelUrl` (".nam", ".wav", ".aif", ".aiff" or ".flac") when
        it is one the program loads, else empty. The query is ignored. */
    [[nodiscard]] juce::String extension() const;
};

/** Reads a model object; never fails (odd values give the defaults). Any thread. */
[[nodiscard]] Model parseModel (const juce::var& object);

/** The models of a models answer's "data" array, in the service's order; empty when the text is
    not JSON or has no such array. Any thread. */
[[nodiscard]] juce::Array<Model> parseModels (const juce::String& bodyText);

/** The same for an answer already parsed (Response::json). Any thread. */
[[nodiscard]] juce::Array<Model> modelsOfAnswer (const juce::var& root);
} // namespace t3k
