#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace kgmtest
{
void linkAllocationCounter() noexcept;
}

int main (int argc, char** argv)
{
    kgmtest::linkAllocationCounter();
    kgmtest::TestEnvironment::setUp();
    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        // The main thread is the message thread of every test.
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    kgmtest::TestEnvironment::tearDown();
    return result;
}
