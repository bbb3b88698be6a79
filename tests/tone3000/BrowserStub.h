#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace t3ktest
{
/** Stands in for the system browser while it lives.

    The system browser's launcher is replaced by a small script that records the address it is
    given and exits with success (or failure, to test that path). visit() then does what a
    browser does with the address: a GET that follows the service's redirect to the sign-in
    listener, on a thread of its own. The destructor joins the visits and puts the real
    launcher back. Message thread.
*/
class BrowserStub
{
public:
    enum class Launch
    {
        succeeds,
        fails
    };

    explicit BrowserStub (Launch launch = Launch::succeeds);
    ~BrowserStub();

    /** Every address the launcher was given, in the order of launch, once every launcher
        started so far has recorded its address (waiting up to 30 s). */
    [[nodiscard]] juce::StringArray openedAddresses() const;

    /** Visits `address` in the background, following redirects. */
    void visit (const juce::String& address);

    /** Visits the address opened last; false when none was opened. */
    bool visitLast();

private:
    /** The addresses of the launcher's lines ("pid address"), in the order of launch. */
    static juce::StringArray inOrderOfLaunch (const juce::StringArray& lines);

    juce::File script, record;
    int launchesBefore = 0;
    std::mutex mutex;
    std::vector<std::thread> visits;

    JUCE_DECLARE_NON_COPYABLE (BrowserStub)
};
} // namespace t3ktest
