// Placeholder until the panel lands.
#include "browser/FileBrowser.h"

FileBrowser::FileBrowser (KragmoorProcessor& processorToUse)
    : processor (processorToUse)
{
}

void FileBrowser::setRoot (const juce::File&) {}
void FileBrowser::revealFile (const juce::File&) {}
void FileBrowser::updateTargetLabel() {}
