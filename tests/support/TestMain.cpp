#include "services/BackgroundWriter.h"
#include "support/TestEnvironment.h"
#include "support/TestOutcome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if JUCE_LINUX
    #include <X11/Xlib.h>
#endif

namespace kgmtest
{
void linkAllocationCounter() noexcept;
}

#if JUCE_LINUX
namespace
{
/** A test program is no JUCE application, so JUCE leaves Xlib's default error handler in
    place, which ends the process on any error the X server reports. JUCE names some
    properties of its desktop windows by atoms that only a window manager creates; on the
    test's server without one, such a request fails with BadAtom (seen with a drag image).
    The program itself carries on past these (JUCE's handler in the standalone program, the
    host's in a plug-in); so do the tests. */
int carryOnPastXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace
#endif

int main (int argc, char** argv)
{
#if JUCE_LINUX
    XSetErrorHandler (carryOnPastXErrors);
#endif

    kgmtest::linkAllocationCounter();
    kgmtest::TestEnvironment::setUp();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        // The main thread is the message thread of every test.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();

        // What the tests asked to be written goes to their folders before JUCE and those
        // folders go, as at the program's end.
        BackgroundWriter::instance().waitUntilWritten();
    }

    kgmtest::TestEnvironment::tearDown();
    return kgmtest::exitStatus (result);
}
