/*
 * Runs every Google Test with JUCE initialised, between the test environment's set-up and
 * tear-down, and turns the result into the exit status.
 */
#include "support/TestEnvironment.h"
#include "support/TestOutcome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    kgmtest::TestEnvironment::setUp();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    kgmtest::TestEnvironment::tearDown();
    return kgmtest::exitStatus (result);
}
