/*
 * Tests neighbourFile, which steps from a file to another of the same kind in its folder and wraps
 * around at either end. The flag passed as true picks captures (".nam"), and false picks responses
 * (".wav", ".aiff"). Files are ordered naturally with case ignored, and the exact name breaks
 * ties. Each test starts from an empty folder made by SetUp and fills it through make.
 */
#include "processor/FolderStepping.h"
#include "support/RawFileName.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace
{
class FolderSteppingTest : public ::testing::Test
{
protected:
    // Shared by every test and emptied again in SetUp, so files from one test never reach the
    // next.
    juce::File folder = kgmtest::TestEnvironment::root().getChildFile ("stepping");

    void SetUp() override
    {
        folder.deleteRecursively();
        folder.createDirectory();
    }

    // Writes one character so that the file really exists on disk, then returns its path.
    juce::File make (const juce::String& name)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText ("x");
        return file;
    }
};

TEST_F (FolderSteppingTest, NaturalOrderWrapsAround)
{
    auto one = make ("Amp 1.nam");
    auto two = make ("Amp 2.nam");
    auto ten = make ("Amp 10.nam");

    // Natural order reads the numbers, giving 1, 2, 10, so 2 steps to 10; plain text order would
    // put 10 before 2. A step of 3 around three files comes back to the start.
    EXPECT_EQ (neighbourFile (two, 1, true), ten);
    EXPECT_EQ (neighbourFile (ten, 1, true), one);
    EXPECT_EQ (neighbourFile (one, -1, true), ten);
    EXPECT_EQ (neighbourFile (one, 3, true), one);
}

TEST_F (FolderSteppingTest, KindsStayApartAndCapitalsAndHiddenFilesCount)
{
    auto model = make ("lead.nam");
    auto shout = make ("LOUD.NAM");
    auto hidden = make (".secret.nam");
    auto ir1 = make ("a.wav");
    auto ir2 = make ("b.AIFF");
    make ("c.txt");
    folder.getChildFile ("sub.wav").createDirectory();

    // The order here is ".secret.nam", "lead.nam", "LOUD.NAM": the hidden file counts and capitals
    // do not split the list. "c.txt" and the folder "sub.wav" are left out, and "b.AIFF" counts as
    // a response.
    EXPECT_EQ (neighbourFile (hidden, 1, true), model);
    EXPECT_EQ (neighbourFile (model, 1, true), shout);
    EXPECT_EQ (neighbourFile (shout, 1, true), hidden);

    EXPECT_EQ (neighbourFile (ir1, 1, false), ir2);
    EXPECT_EQ (neighbourFile (ir2, 1, false), ir1);
}

TEST_F (FolderSteppingTest, NamesThatDifferOnlyInLetterCaseAreTwoFiles)
{
    // Equal in natural order ignoring case; the exact name decides, and the current file is
    // found by its exact path.
    auto upper = make ("Amp.nam");
    auto lower = make ("amp.nam");
    auto other = make ("bass.nam");

    EXPECT_EQ (neighbourFile (upper, 1, true), lower);
    EXPECT_EQ (neighbourFile (lower, 1, true), other);
    EXPECT_EQ (neighbourFile (lower, -1, true), upper);
}

TEST_F (FolderSteppingTest, NothingToStepTo)
{
    auto only = make ("only.nam");
    make ("room.wav");
    // A lone file of its kind has no neighbour, even though a file of the other kind is present.
    EXPECT_EQ (neighbourFile (only, 1, true), juce::File());

    auto gone = make ("gone.nam");
    make ("other.nam");
    gone.deleteFile();
    // A current file that no longer exists, an empty File and a folder all give an empty File.
    EXPECT_EQ (neighbourFile (gone, 1, true), juce::File());
    EXPECT_EQ (neighbourFile (juce::File(), 1, true), juce::File());
    EXPECT_EQ (neighbourFile (folder, 1, true), juce::File());
}

TEST_F (FolderSteppingTest, NamesThatAreNotUtf8ArePassedBy)
{
    // Beside captures and responses, files whose names the framework cannot read as text.
    auto one = make ("Amp 1.nam");
    auto two = make ("Amp 2.nam");
    auto room = make ("Room.wav");
    auto hall = make ("Hall.wav");

    // If these were listed, each kind would have three files; steps of 1 and 2 landing as among
    // two show they are skipped.
    const kgmtest::EntryNamedByBytes oddCapture (folder, kgmtest::nameThatIsNotUtf8 (".nam"));
    const kgmtest::EntryNamedByBytes oddResponse (folder, kgmtest::nameThatIsNotUtf8 (".wav"));
    ASSERT_TRUE (oddCapture.exists() && oddResponse.exists());

    EXPECT_EQ (neighbourFile (one, 1, true), two);
    EXPECT_EQ (neighbourFile (two, 1, true), one);
    EXPECT_EQ (neighbourFile (one, 2, true), one);
    EXPECT_EQ (neighbourFile (hall, 1, false), room);
    EXPECT_EQ (neighbourFile (room, 1, false), hall);
}

TEST_F (FolderSteppingTest, AFileOutsideTheKindCountsAsBeforeTheFirst)
{
    auto a = make ("a.nam");
    auto b = make ("b.nam");
    auto c = make ("c.nam");
    auto foreign = make ("model.json");

    // The foreign file stands at position -1. A step of 1 gives index 0 (a), -1 gives -2 ≡ 1 (b),
    // and -4 gives -5 ≡ 1 (b).
    EXPECT_EQ (neighbourFile (foreign, 1, true), a);
    EXPECT_EQ (neighbourFile (foreign, -1, true), b);
    EXPECT_EQ (neighbourFile (foreign, -4, true), b);
    (void) c;
}

TEST_F (FolderSteppingTest, StepsWrapTheSameWayInBothDirections)
{
    const std::array<juce::File, 3> files { make ("a.nam"), make ("b.nam"), make ("c.nam") };

    // Position 0 plus the step, counted around three files: an independent 64-bit remainder.
    const auto expected = [&] (long long step)
    { return files[(size_t) (((step % 3) + 3) % 3)]; };

    // int max leaves remainder 1 and int min leaves -2, which becomes 1, so both extremes expect
    // b.
    for (const int step : { -7, -6, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 6, 7, 3001, -3001, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
        EXPECT_EQ (neighbourFile (files[0], step, true), expected (step)) << "step " << step;

    // -4 from a is c, +4 is b.
    EXPECT_EQ (neighbourFile (files[0], -4, true), files[2]);
    EXPECT_EQ (neighbourFile (files[0], 4, true), files[1]);
}
} // namespace
