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

    /** Opens address() in the system browser; false when it could not be opened (nothing is
        shown then). Message thread. */
    static bool openSite();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MakerLink)
};
