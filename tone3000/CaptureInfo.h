#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

namespace t3k
{
/** What the "capture.json" beside a downloaded capture says: where it came from at the
    service. A plain value; any thread. */
struct CaptureInfo
{
    int id = 0; // the tone's number; above 0 only for a capture from the service
    juce::String title;
    juce::String creator;
    juce::String url;
    juce::String license;
    juce::String image;
    juce::String folder; // the folder holding "capture.json"; empty when there was none

    /** The capture's "bild.png" from `folder`, through a process-wide cache keyed by the
        picture's path and modification time; null when `id` is 0 or less (no file access then)
        or there is no readable picture. Any thread. */
    [[nodiscard]] juce::Image picture() const;
};

/** The capture information of the "capture.json" in the folder of `captureFile`, through a
    process-wide cache keyed by folder and renewed when the file's modification time changes.
    A file outside the TONE3000 library, or one without a readable sidecar, gives id 0.
    Any thread. */
[[nodiscard]] CaptureInfo readCaptureInfo (const juce::File& captureFile);

/** Empties the capture-information cache and the picture cache. Any thread. */
void clearSidecarCaches();

/** The process-wide notifier that a capture picture ("bild.png") was stored. Broadcast on the
    message thread only; listeners are called later on the message thread. */
[[nodiscard]] juce::ChangeBroadcaster& pictureNotifier();
} // namespace t3k
