// Placeholder until the panel lands.
#pragma once

#include "processor/KragmoorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The file browser of the browser column. Message thread. */
class FileBrowser : public juce::Component
{
public:
    explicit FileBrowser (KragmoorProcessor& processor);

    /** Called when the panel asks to be closed. */
    std::function<void()> onClose;

    /** Shows a folder. */
    void setRoot (const juce::File& folder);

    /** Shows and marks a file without loading it. */
    void revealFile (const juce::File& file);

    /** Names the block a picked file would load into. */
    void updateTargetLabel();

private:
    KragmoorProcessor& processor;
    juce::TimeSliceThread scanThread { "Kragmoor Browser" };

public:
    /** The listing of the shown folder. */
    juce::DirectoryContentsList contents { nullptr, scanThread };
};
