#include "services/SharedSettings.h"
#include "services/PlatformFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct StringListCase
{
    const char* name;
    juce::StringArray stored;
    juce::StringArray expected;
};

class StringListTest : public ::testing::TestWithParam<StringListCase>
{
};

TEST_P (StringListTest, RoundTrip)
{
    saveStringList ("folders", GetParam().stored);
    EXPECT_EQ (loadStringList ("folders"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Lists,
                          StringListTest,
                          ::testing::Values (StringListCase { "empty", {}, {} },
                                             StringListCase { "plain", { "/a", "/b b" }, { "/a", "/b b" } },
                                             StringListCase { "blanksDropped", { "/a", "", "   ", "/b" }, { "/a", "/b" } },
                                             StringListCase { "duplicatesKept", { "/a", "/a" }, { "/a", "/a" } },
                                             StringListCase { "lineFeedSplits", { "/a\n/b" }, { "/a", "/b" } },
                                             StringListCase { "nonAscii", { juce::String::fromUTF8 ("/home/jörg/Töne – neu") }, { juce::String::fromUTF8 ("/home/jörg/Töne – neu") } }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

TEST (SharedSettings, UnwrittenKeyGivesEmptyList)
{
    EXPECT_TRUE (loadStringList ("hiddenPlaces").isEmpty());
    EXPECT_TRUE (loadFolders().isEmpty());
}

TEST (SharedSettings, LivesInTheProgramDataFolderOfTheConfigHome)
{
    saveFolders ({ "/x" });
    auto expected = kgmtest::TestEnvironment::home().getChildFile (".config/Velmira Soft/Kragmoor/Kragmoor.settings");
    EXPECT_EQ (getSharedSettingsFile(), expected);
    EXPECT_TRUE (expected.existsAsFile());
    EXPECT_TRUE (juce::XmlDocument::parse (expected) != nullptr);
}

TEST (SharedSettings, PresetFolderDefaultsToDocuments)
{
    auto expected = kgmtest::TestEnvironment::home().getChildFile ("Documents/Kragmoor/Presets");
    EXPECT_EQ (getPresetFolder(), expected);
    EXPECT_FALSE (expected.exists());
}

TEST (SharedSettings, PresetFolderTakesOnlyAbsolutePaths)
{
    {
        auto settings = openSettings();
        settings->setValue ("presetFolder", "relative/presets");
    }
    EXPECT_EQ (getPresetFolder(), kgmtest::TestEnvironment::home().getChildFile ("Documents/Kragmoor/Presets"));

    auto chosen = kgmtest::TestEnvironment::root().getChildFile ("Meine Presets");
    {
        auto settings = openSettings();
        settings->setValue ("presetFolder", chosen.getFullPathName());
    }
    EXPECT_EQ (getPresetFolder(), chosen);
}

TEST (SharedSettings, DocumentsFolderFollowsUserDirsFile)
{
    ::unsetenv ("XDG_DOCUMENTS_DIR");
    auto docs = kgmtest::TestEnvironment::home().getChildFile ("Dokumente");
    docs.createDirectory();
    PlatformFolders::applicationData().getChildFile ("user-dirs.dirs").replaceWithText ("# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ (PlatformFolders::documents(), docs);
}

TEST (SharedSettings, AnotherInstanceSeesAChangeAtItsNextAccess)
{
    auto first = openSettings();
    first->setValue ("t3kUser", "anna");
    first->saveIfNeeded();
    first.reset();

    EXPECT_EQ (openSettings()->getValue ("t3kUser"), "anna");
}

TEST (SharedSettings, MalformedFileReadsAsEmpty)
{
    getSharedSettingsFile().getParentDirectory().createDirectory();
    getSharedSettingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"folders\" val=");
    EXPECT_TRUE (loadFolders().isEmpty());
    EXPECT_EQ (getPresetFolder(), kgmtest::TestEnvironment::home().getChildFile ("Documents/Kragmoor/Presets"));
}

// Two writers that change different keys at the same time must both keep every change.
TEST (SharedSettings, ConcurrentWritersFromTwoThreadsLoseNothing)
{
    constexpr int rounds = 40;

    auto writer = [] (const juce::String& prefix)
    {
        for (int i = 0; i < rounds; ++i)
        {
            auto settings = openSettings();
            settings->setValue (prefix + juce::String (i), i);
            settings->saveIfNeeded();
        }
    };

    std::thread a (writer, "a");
    std::thread b (writer, "b");
    a.join();
    b.join();

    auto settings = openSettings();
    for (int i = 0; i < rounds; ++i)
    {
        EXPECT_TRUE (settings->containsKey ("a" + juce::String (i))) << i;
        EXPECT_TRUE (settings->containsKey ("b" + juce::String (i))) << i;
    }
}

// Run by the next test in a second process that shares this process's HOME.
TEST (SharedSettings, DISABLED_WriterProcess)
{
    for (int i = 0; i < 40; ++i)
    {
        auto settings = openSettings();
        settings->setValue ("child" + juce::String (i), i);
        settings->saveIfNeeded();
    }
}

TEST (SharedSettings, ConcurrentWritersFromTwoProcessesLoseNothing)
{
    auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;
    ::setenv ("KGM_TEST_INHERIT_HOME", "1", 1);
    const bool started = child.start (juce::StringArray { self.getFullPathName(),
                                                          "--gtest_also_run_disabled_tests",
                                                          "--gtest_filter=SharedSettings.DISABLED_WriterProcess" });
    ::unsetenv ("KGM_TEST_INHERIT_HOME");
    ASSERT_TRUE (started);

    for (int i = 0; i < 40; ++i)
    {
        auto settings = openSettings();
        settings->setValue ("parent" + juce::String (i), i);
        settings->saveIfNeeded();
    }

    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    ASSERT_EQ (child.getExitCode(), 0u);

    auto settings = openSettings();
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_TRUE (settings->containsKey ("parent" + juce::String (i))) << i;
        EXPECT_TRUE (settings->containsKey ("child" + juce::String (i))) << i;
    }
}
} // namespace
