#pragma once

#include <juce_core/juce_core.h>

namespace t3k
{
/** One catalogue entry of the service, as read from its JSON.

    A plain value: built on a worker thread, moved to the message thread, copied freely.
*/
struct Tone
{
    int id = 0;
    juce::String title;
    juce::String description;
    juce::String gear;   // a gear key: "amp", "amp-cab", "pedal", "cab", "outboard", "space", "experimental" or another
    juce::String format; // "nam", "ir" or another platform's key
    juce::String license;
    juce::String url;         // the tone's page at the service
    juce::StringArray images; // picture addresses; the first is the tone's picture
    juce::StringArray makes;
    juce::StringArray tags;
    juce::String creator; // display name, else user name
    juce::String creatorUrl;
    juce::String avatarUrl;
    bool verified = false;
    int modelsCount = 0;
    int irsCount = 0;
    int downloadsCount = 0;
    int favoritesCount = 0;

    /** Writes "capture.json" (id, title, creator, url, license, first image) into `folder`,
        creating the folder when needed. The file is replaced whole or not at all (PartFile), so
        a reader sees the old or the new file; false when it could not be written, and then an
        earlier file is as it was. Any thread; touches the disk. */
    bool writeCaptureInfo (const juce::File& folder) const;
};

/** Reads a tone object (an element of a list's "data", or a whole tone answer). Never fails:
    missing or odd values give the defaults. The service's gear "ir" becomes "cab" (with format
    "ir" when none came) and "full-rig" becomes "amp-cab". Any thread. */
[[nodiscard]] Tone parseTone (const juce::var& object);

/** The label of a gear key in the interface language ("amp" gives the translated
    "Verstärker"); an unknown key, the empty one included, comes back unchanged. Any thread. */
[[nodiscard]] juce::String gearLabel (const juce::String& gearKey);
} // namespace t3k
