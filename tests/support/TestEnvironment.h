#pragma once

#include <juce_core/juce_core.h>

namespace kgmtest
{
/** The private folders of one test process.

    Before JUCE starts, the test main points HOME and the XDG folders (config, documents,
    downloads, desktop) at a fresh temporary folder, so no test touches the real user's files.
    Message thread only.
*/
struct TestEnvironment
{
    /** Creates the temporary root and sets the variables; called once by the test main.
        A process started with KGM_TEST_INHERIT_HOME set keeps its parent's folders. */
    static void setUp();

    /** Removes the temporary root; called once by the test main. */
    static void tearDown();

    /** The temporary root of this process. */
    [[nodiscard]] static juce::File root();

    /** The current HOME. */
    [[nodiscard]] static juce::File home();

    /** Points HOME and the XDG variables at a fresh home named `name` below root(), as if the
        test moved to another machine; returns the new home. */
    static juce::File switchMachine (const juce::String& name);

    /** The folder of the project's test data (tests/data). */
    [[nodiscard]] static juce::File dataFolder();
};
} // namespace kgmtest
