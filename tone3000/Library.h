#pragma once

#include "tone3000/Model.h"
#include "tone3000/Tone.h"

/** The local TONE3000 library: one folder per tone below the user's application-data folder.

    Folder and file names are built only from the service's numbers and from texts passed
    through safeFileName(), so no text of the service can lead outside the library. Nothing here
    touches the disk; any thread.
*/
namespace t3k
{
/** <application data>/Velmira Soft/Kragmoor/TONE3000; not created here. */
[[nodiscard]] juce::File downloadFolder();

/** `text` made safe as one file or folder name: only "A-Z a-z 0-9 - _ space ( ) + ." are kept,
    runs of blanks become one, leading dots go, at most 60 characters, trimmed; "Capture" when
    nothing is left. The result never holds a separator, "#", or a name of only dots. */
[[nodiscard]] juce::String safeFileName (const juce::String& text);

/** Where a model of a tone is or will be stored: <library>/<tone id> <safe title>/<safe model
    name> #<model id><extension>, the extension from the model's address, else ".wav" for an
    "ir" tone and ".nam" for the rest. */
[[nodiscard]] juce::File downloadTarget (const Tone& tone, const Model& model);
} // namespace t3k
