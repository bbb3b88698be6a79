#include "editor/MakerLink.h"

#include "services/SystemBrowser.h"

MakerLink::MakerLink()
    : juce::HyperlinkButton ({}, juce::URL())
{
    setTooltip (address().fromFirstOccurrenceOf ("://", false, false));

    // A failed launch has nothing to show: the link simply does nothing.
    onClick = []
    { (void) openSite(); };
}

juce::String MakerLink::address()
{
    return "https://www.velmira-soft.de";
}

bool MakerLink::openSite()
{
    return SystemBrowser::open (address());
}
