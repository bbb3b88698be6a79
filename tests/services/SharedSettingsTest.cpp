#include "services/SharedSettings.h"
#include "services/BackgroundWriter.h"
#include "services/PlatformFolders.h"
#include "services/SettingsFile.h"
#include "support/FileSizeLimit.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
bool everythingWritten()
{
    return BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds);
}

/** The values in the file on the disk, whatever this process has yet to write. */
juce::StringPairArray onDisk()
{
    return SettingsFile::parse (kgmtest::bytesIn (getSharedSettingsFile())).value_or (juce::StringPairArray (false));
}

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
                          [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });

TEST (SharedSettings, UnwrittenKeyGivesEmptyList)
{
    EXPECT_TRUE (loadStringList ("hiddenPlaces").isEmpty());
    EXPECT_TRUE (loadFolders().isEmpty());
}

TEST (SharedSettings, LivesInTheProgramDataFolderOfTheConfigHome)
{
    saveFolders ({ "/x" });
    ASSERT_TRUE (everythingWritten());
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
        {
            auto settings = openSettings();
            settings->setValue ("child" + juce::String (i), i);
        }

        editStringList ("shared", [i] (juce::StringArray& list)
                        {
                            list.add ("child" + juce::String (i));
                            return true; });
    }
}

// Both processes set keys of their own and add to one list at the same time: every value and
// every entry reaches the file.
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
        {
            auto settings = openSettings();
            settings->setValue ("parent" + juce::String (i), i);
        }

        editStringList ("shared", [i] (juce::StringArray& list)
                        {
                            list.add ("parent" + juce::String (i));
                            return true; });
    }

    ASSERT_TRUE (child.waitForProcessToFinish (kgmtest::eventWaitMilliseconds));
    ASSERT_EQ (child.getExitCode(), 0u);
    ASSERT_TRUE (everythingWritten());

    const auto stored = onDisk();
    const auto shared = juce::StringArray::fromLines (stored["shared"]);

    for (int i = 0; i < 40; ++i)
    {
        for (auto* name : { "parent", "child" })
        {
            const auto entry = name + juce::String (i);
            EXPECT_TRUE (stored.containsKey (entry)) << entry;
            EXPECT_TRUE (shared.contains (entry)) << entry;
        }
    }

    EXPECT_EQ (shared.size(), 80);
}

//==============================================================================
/** The program's writer, held by a write of the test's own until the test lets it go, so that
    whatever the settings ask for meanwhile waits in its queue. */
class SettingsWithTheWriterHeld : public ::testing::Test
{
protected:
    void holdTheWriter()
    {
        BackgroundWriter::instance().submit ("held by the test", [this]
                                             {
                                                 started.set_value();
                                                 letGoInTime = release.get_future().wait_for (std::chrono::milliseconds (kgmtest::eventWaitMilliseconds))
                                                               == std::future_status::ready;
                                                 return true; });
        started.get_future().wait();
    }

    void letGo() { release.set_value(); }

    std::promise<void> started, release;
    bool letGoInTime = false; // written by the held write, read after everythingWritten()
};

// Saves and reads on the message thread return while the writer is held (a save that waited
// for it would wait until the held write gives up, a minute later); this process reads its
// own changes at once, the file keeps its earlier bytes, and once the writer is let go the
// newest value of every key is on the disk.
TEST_F (SettingsWithTheWriterHeld, SavesAndReadsOnTheMessageThreadReturnAndSeeTheirOwnChanges)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    saveFolders ({ "/earlier" });
    saveStringList ("hiddenPlaces", { "/hidden" });
    ASSERT_TRUE (everythingWritten());
    const auto earlier = kgmtest::bytesIn (getSharedSettingsFile());

    holdTheWriter();

    saveFolders ({ "/a" });
    saveFolders ({ "/a", "/b" });
    editStringList ("folders", [] (juce::StringArray& list)
                    {
                        list.add ("/c");
                        return true; });
    saveStringList ("hiddenPlaces", {});
    i18n::setLanguage ("fr");

    {
        auto settings = openSettings();
        settings->setValue ("t3kUser", "anna");
        settings->setValue ("presetFolder", "/first");
    }

    {
        auto settings = openSettings();
        settings->setValue ("presetFolder", "/presets");
    }

    EXPECT_EQ (loadFolders(), (juce::StringArray { "/a", "/b", "/c" }));
    EXPECT_TRUE (loadStringList ("hiddenPlaces").isEmpty());
    EXPECT_EQ (openSettings()->getValue ("language"), "fr");
    EXPECT_EQ (openSettings()->getValue ("t3kUser"), "anna");
    EXPECT_EQ (getPresetFolder(), juce::File ("/presets"));
    EXPECT_TRUE (kgmtest::bytesIn (getSharedSettingsFile()) == earlier) << "written while the writer was held";
    EXPECT_TRUE (BackgroundWriter::instance().isPending (getSharedSettingsFile().getFullPathName()));

    letGo();
    ASSERT_TRUE (everythingWritten());
    EXPECT_TRUE (letGoInTime) << "a save or a read waited for the writer";

    const auto stored = onDisk();
    EXPECT_EQ (stored["folders"], "/a\n/b\n/c");
    EXPECT_TRUE (stored.containsKey ("hiddenPlaces"));
    EXPECT_EQ (stored["hiddenPlaces"], "");
    EXPECT_EQ (stored["language"], "fr");
    EXPECT_EQ (stored["t3kUser"], "anna");
    EXPECT_EQ (stored["presetFolder"], "/presets");
}

// A write that fails (a full disk; here a file-size limit while it is written) leaves the file
// as it was and tells every change's owner on the message thread. The changes are dropped, so
// this process reads what is stored again, and a later save is written as usual.
TEST (SharedSettings, AWriteThatFailsTellsEveryOwnerAndDropsItsChanges)
{
    saveFolders ({ "/earlier" });
    ASSERT_TRUE (everythingWritten());
    const auto earlier = kgmtest::bytesIn (getSharedSettingsFile());
    const auto failures = std::make_shared<juce::StringArray>();

    {
        const kgmtest::ScopedFileSizeLimit full (0);
        ASSERT_TRUE (full.isSet());

        saveFolders ({ "/lost" }, [failures] (const SettingsOutcome& outcome)
                     { failures->add (outcome.written ? "written" : outcome.key); });
        editStringList (
            "hiddenPlaces", [] (juce::StringArray& list)
            {
                list.add ("/lost");
                return true; },
            [failures] (const SettingsOutcome& outcome)
            { failures->add (outcome.written ? "written" : outcome.key); });
        saveStringList ("presetFolder", { "/lost" });
        ASSERT_TRUE (everythingWritten());
    }

    EXPECT_TRUE (kgmtest::pumpUntil ([failures]
                                     { return failures->size() >= 2; }));
    EXPECT_TRUE (kgmtest::pumpPostedMessages());
    failures->sort (false);
    EXPECT_EQ (failures->joinIntoString (", "), "folders, hiddenPlaces");

    EXPECT_TRUE (kgmtest::bytesIn (getSharedSettingsFile()) == earlier) << "the settings file changed";
    EXPECT_EQ (loadFolders(), juce::StringArray { "/earlier" });
    EXPECT_TRUE (loadStringList ("hiddenPlaces").isEmpty());
    EXPECT_FALSE (openSettings()->containsKey ("presetFolder"));

    saveFolders ({ "/later" });
    ASSERT_TRUE (everythingWritten());
    EXPECT_EQ (onDisk()["folders"], "/later");
    EXPECT_EQ (failures->size(), 2);
}

// Whoever asks for a change hears what became of it, with its key: dropped by a write that
// failed, or written by one that worked, heard in that order. A value made again after its
// write failed is written, even though this process reads it as stored already.
TEST (SharedSettings, EveryChangeHearsWhetherItWasWrittenInTheOrderOfTheWrites)
{
    saveSetting ("language", "de");
    ASSERT_TRUE (everythingWritten());

    const auto heard = std::make_shared<juce::StringArray>();
    const auto report = [heard] (const SettingsOutcome& outcome)
    { heard->add (outcome.key + (outcome.written ? " written" : " lost")); };

    {
        const kgmtest::ScopedFileSizeLimit full (0);
        ASSERT_TRUE (full.isSet());
        saveSetting ("language", "es", report);
        saveFolders ({ "/lost" }, report);
        ASSERT_TRUE (everythingWritten());
    }

    // Once more what the file holds, and a list edit.
    saveSetting ("language", "de", report);
    editStringList (
        "folders", [] (juce::StringArray& list)
        {
            list.add ("/kept");
            return true; },
        report);
    ASSERT_TRUE (everythingWritten());

    ASSERT_TRUE (kgmtest::pumpUntil ([heard]
                                     { return heard->size() >= 4; }));
    EXPECT_TRUE (kgmtest::pumpPostedMessages());
    EXPECT_EQ (*heard, juce::StringArray ({ "language lost", "folders lost", "language written", "folders written" }));
    EXPECT_EQ (onDisk()["language"], "de");
    EXPECT_EQ (onDisk()["folders"], "/kept");
}
} // namespace
