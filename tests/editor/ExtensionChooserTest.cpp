#include "editor/ExtensionChooser.h"
#include "DisplayAtoms.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
TEST (ExtensionChooser, TheFilterMatchesExtensionsInAnyLetterCase)
{
    const ExtensionChooser::Filter filter ({ "nam", "krag" });

    const struct
    {
        const char* path;
        bool listed;
    } cases[] = {
        { "/c/lead.nam", true },
        { "/c/Lead.NAM", true },
        { "/c/Amp.Nam", true },
        { "/c/Song.Krag", true },
        { "/c/cab.wav", false },
        { "/c/nam", false },
        { "/c/lead.nam.bak", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (filter.isFileSuitable (juce::File (c.path)), c.listed) << c.path;

    EXPECT_TRUE (filter.isDirectorySuitable (juce::File ("/c/Sub.NAM")));
}

class ExtensionChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! kgmtest::displayAvailable())
            GTEST_SKIP() << kgmtest::needsDisplay;

        folder.deleteRecursively();
        folder.createDirectory();
        for (auto* name : { "a.nam", "B.NAM", "c.Nam", "d.wav", "e.txt" })
            folder.getChildFile (name).replaceWithText ("x");
        folder.getChildFile ("sub").createDirectory();
    }

    /** The names the open dialog lists, once it has read the folder. */
    juce::StringArray listed (ExtensionChooser& chooser)
    {
        auto& list = chooser.browser()->getDisplayComponent()->directoryContentsList;
        EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                         { return ! list.isStillLoading(); },
                                         10000));

        juce::StringArray names;
        for (int i = 0; i < list.getNumFiles(); ++i)
            names.add (list.getFile (i).getFileName());
        names.sort (true);
        return names;
    }

    juce::File folder = kgmtest::TestEnvironment::root().getChildFile ("choose");
    juce::File result { "/unset" };
    int calls = 0;
};

TEST_F (ExtensionChooserTest, ListsEveryCaseOfTheExtensionAndReturnsTheChoice)
{
    ExtensionChooser chooser ("Pick", folder, { "nam" }, ExtensionChooser::Mode::open);
    chooser.launchAsync ([this] (const juce::File& file)
                         {
                             result = file;
                             ++calls; });

    ASSERT_NE (chooser.dialog(), nullptr);
    EXPECT_TRUE (chooser.dialog()->isCurrentlyModal (false));
    EXPECT_EQ (listed (chooser).joinIntoString ("|"), "a.nam|B.NAM|c.Nam|sub");

    chooser.browser()->getDisplayComponent()->setSelectedFile (folder.getChildFile ("c.Nam"));
    chooser.dialog()->exitModalState (1);
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return calls > 0; }));
    EXPECT_EQ (result, folder.getChildFile ("c.Nam"));
    EXPECT_EQ (calls, 1);
}

TEST_F (ExtensionChooserTest, ACancelledDialogGivesNoFile)
{
    ExtensionChooser chooser ("Save", folder.getChildFile ("Mine.krag"), { "krag" }, ExtensionChooser::Mode::save);
    chooser.launchAsync ([this] (const juce::File& file)
                         {
                             result = file;
                             ++calls; });

    EXPECT_TRUE (chooser.browser()->isSaveMode());
    EXPECT_EQ (chooser.browser()->getSelectedFile (0), folder.getChildFile ("Mine.krag"));

    chooser.dialog()->exitModalState (0);
    ASSERT_TRUE (kgmtest::pumpUntil ([this]
                                     { return calls > 0; }));
    EXPECT_EQ (result, juce::File());
}

TEST_F (ExtensionChooserTest, AChooserThatGoesTakesItsDialogAndItsAnswerWithIt)
{
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    {
        ExtensionChooser chooser ("Pick", folder, { "nam" }, ExtensionChooser::Mode::open);
        chooser.launchAsync ([this] (const juce::File&)
                             { ++calls; });
        EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    }

    kgmtest::pumpMessages (100);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    EXPECT_EQ (calls, 0);
}
} // namespace
