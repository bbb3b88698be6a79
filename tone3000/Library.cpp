/*
 * Builds the paths of the local library from the service's numbers and from texts passed through
 * safeFileName(), without touching the disk.
 */
#include "tone3000/Library.h"

#include "services/PlatformFolders.h"

namespace t3k
{
juce::File downloadFolder()
{
    return PlatformFolders::applicationData().getChildFile ("Velmira Soft/Kragmoor/TONE3000");
}

juce::String safeFileName (const juce::String& text)
{
    auto name = text.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_ ()+.").trim();

    while (name.contains ("  "))
        name = name.replace ("  ", " ");

    while (name.startsWithChar ('.'))
        name = name.substring (1);

    // The 60-character cut can end on a blank, so the name is trimmed again.
    name = name.substring (0, 60).trim();

    // Dots freed by the trim (". .." gives "..") would name this folder or its parent.
    if (name.containsOnly ("."))
        return "Capture";

    return name;
}

juce::File downloadTarget (const Tone& tone, const Model& model)
{
    auto extension = model.extension();

    // With no known extension in the model's address, the tone's format picks one.
    if (extension.isEmpty())
        extension = tone.format == "ir" ? ".wav" : ".nam";

    // The id prefix keeps tones of equal title apart, and the " #id" suffix does the same for
    // models of equal name.
    const auto toneFolder = downloadFolder().getChildFile (juce::String (tone.id) + " " + safeFileName (tone.title));
    return toneFolder.getChildFile (safeFileName (model.name) + " #" + juce::String (model.id) + extension);
}
} // namespace t3k
