#include "app/StandaloneSettings.h"
#include "support/FileSizeLimit.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
class StandaloneSettingsTest : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    juce::PropertiesFile::Options options() const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "NAM Kragmoor";
        options.filenameSuffix = ".settings";
        options.folderName = folder.getFullPathName();
        return options;
    }

    /** A value as large as the state of a chain with its files embedded. */
    [[nodiscard]] static juce::String largeState()
    {
        juce::MemoryBlock state (400000);

        for (size_t i = 0; i < state.getSize(); ++i)
            state[i] = (char) (i * 31 % 251);

        return state.toBase64Encoding();
    }

    juce::File folder = juce::File::createTempFile ("standalone-settings");
};

// The values go to the file where the framework's standalone application keeps them, in the
// form it reads, a while after a change and when the settings go.
TEST_F (StandaloneSettingsTest, WritesWhatTheFrameworkReadsAfterAChangeAndAtTheEnd)
{
    const auto audioSetup = "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>";

    {
        StandaloneSettings settings (options());
        EXPECT_EQ (settings.file(), options().getDefaultFile());
        settings.values().setValue ("lastStateFile", "/home/player/Set 1");
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return settings.file().existsAsFile(); },
                                         StandaloneSettings::saveDelayMilliseconds + 20000));

        settings.values().setValue ("audioSetup", audioSetup);
        settings.values().setValue ("filterState", largeState());
    }

    juce::PropertiesFile framework (options());
    EXPECT_EQ (framework.getValue ("lastStateFile"), "/home/player/Set 1");
    EXPECT_EQ (framework.getValue ("filterState"), largeState());
    ASSERT_NE (framework.getXmlValue ("audioSetup"), nullptr);
    EXPECT_EQ (framework.getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "ALSA");

    // And read back by the next run.
    StandaloneSettings next (options());
    EXPECT_EQ (next.values().getValue ("filterState"), largeState());
}

// A save that runs out of room (a full disk; here a file-size limit on this thread's write)
// leaves the file of the last run as it was, with nothing beside it, and keeps the values
// unsaved: the next save writes them.
TEST_F (StandaloneSettingsTest, ASaveThatRunsOutOfRoomKeepsTheFileAndTriesAgain)
{
    {
        StandaloneSettings lastRun (options());
        lastRun.values().setValue ("filterState", "the state of the last run");
    }

    const auto file = options().getDefaultFile();
    const auto earlier = kgmtest::bytesIn (file);
    ASSERT_FALSE (earlier.isEmpty());

    StandaloneSettings settings (options());
    settings.values().setValue ("filterState", largeState());

    for (const juce::int64 limit : { 0, 200000, 500000 })
    {
        SCOPED_TRACE (limit);
        const auto names = kgmtest::namesIn (folder);

        {
            const kgmtest::ScopedFileSizeLimit full (limit);
            ASSERT_TRUE (full.isSet());
            EXPECT_FALSE (settings.save());
        }

        EXPECT_EQ (kgmtest::bytesIn (file), earlier);
        EXPECT_EQ (kgmtest::namesIn (folder), names);
    }

    EXPECT_TRUE (settings.save());
    EXPECT_EQ (juce::PropertiesFile (options()).getValue ("filterState"), largeState());
}
} // namespace
