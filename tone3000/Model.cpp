/*
 * Reads model objects from catalogue answers through the Json readers, so odd values fall back to
 * the defaults. Also derives a model's file extension from its address.
 */
#include "tone3000/Model.h"

#include "services/UntrustedJson.h"
#include "tone3000/Json.h"

namespace t3k
{
juce::String Model::extension() const
{
    auto path = modelUrl.upToFirstOccurrenceOf ("?", false, false);
    // For a path ending in "Amp.WAV?v=2", the query is cut off, the tail ".WAV" is lowered to
    // ".wav", and it matches. A path with no dot is compared whole and never matches.
    auto tail = path.lastIndexOfChar ('.') >= 0 ? path.fromLastOccurrenceOf (".", true, false) : path;
    tail = tail.toLowerCase();

    for (auto* known : { ".nam", ".wav", ".aif", ".aiff", ".flac" })
        if (tail == known)
            return tail;

    return {};
}

Model parseModel (const juce::var& object)
{
    Model model;
    model.id = jsonInt (object, "id");
    model.name = jsonString (object, "name");
    model.modelUrl = jsonString (object, "model_url");
    model.size = jsonString (object, "size");
    return model;
}

juce::Array<Model> parseModels (const juce::String& bodyText)
{
    juce::var root;

    if (parseUntrustedJson (bodyText, root).failed())
        return {};

    return modelsOfAnswer (root);
}

juce::Array<Model> modelsOfAnswer (const juce::var& root)
{
    juce::Array<Model> models;

    // A root that is not an object, or a "data" that is not an array, gives no array and so no
    // models. A non-object element still yields a default Model.
    if (auto* data = root.getProperty ("data", {}).getArray())
        for (auto& element : *data)
            models.add (parseModel (element));

    return models;
}
} // namespace t3k
