#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The header's link to the maker's web site, laid over the badge. A click opens the site in
    the system browser through SystemBrowser (never a shell); the button itself carries no
    address, so the framework's own launcher never runs. Message thread.
*/
class MakerLink : public juce::HyperlinkButton
{
public:
    /** An empty link button whose click opens the maker's site and whose tooltip is that
        address without its scheme. */
    MakerLink();

    /** The maker's web site. */
    [[nodiscard]] static juce::String address();

    /** Opens address() in the system browser without waiting for it; false when the launcher
        could not be started. A launcher that fails later is not reported: the link then
        simply does nothing. Message thread. */
    static bool openSite();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MakerLink)
};
