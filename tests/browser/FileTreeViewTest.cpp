#include "browser/FileTreeView.h"
#include "FileBrowserTestSupport.h"
#include "FolderTreeTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace kgmtest;

/** What the view tells its listeners. */
struct Recorder : public juce::FileBrowserListener
{
    void selectionChanged() override { ++selections; }
    void fileClicked (const juce::File& file, const juce::MouseEvent&) override { clicked.add (file); }
    void fileDoubleClicked (const juce::File& file) override { doubleClicked.add (file); }
    void browserRootChanged (const juce::File&) override {}

    int selections = 0;
    juce::Array<juce::File> clicked, doubleClicked;
};

/** Draws nothing; remembers the file rows it was asked to draw. */
struct RowCounter : public juce::LookAndFeel_V4
{
    void drawFileBrowserRow (juce::Graphics&, int, int, const juce::File&, const juce::String& name, juce::Image*, const juce::String&, const juce::String&, bool isFolder, bool, int, juce::DirectoryContentsDisplayComponent&) override
    {
        drawn.add (name + (isFolder ? "/" : ""));
    }

    juce::StringArray drawn;
};

class FileTreeViewTest : public ::testing::Test
{
protected:
    // Before the first component asks about the display (see displayAvailable).
    static void SetUpTestSuite() { displayAvailable(); }

    void SetUp() override
    {
        folder = freshFolder ("view");
        makeEntries (folder, { "a.nam", "Pack/", "Pack/x.nam", "Pack/y.wav", "Pack/Deep/", "Pack/Deep/deep.nam", "z.wav" });
        view.setBounds (0, 0, 300, 10 * 22);
        view.addListener (&recorder);
    }

    void TearDown() override { view.removeListener (&recorder); }

    juce::ListBox& listOf() { return *childrenOf<juce::ListBox> (view).at (0); }

    juce::File fileOnRow (int row) { return stepped.tree.getRow (row)->file; }

    bool press (int keyCode) { return view.keyPressed (juce::KeyPress (keyCode)); }

    /** The component that shows the list's row `row` (while it is in sight). */
    juce::Component& rowComponentOf (int row)
    {
        auto* found = listOf().getComponentAt (150, row * 22 + 11);
        EXPECT_NE (found, nullptr);
        return *found;
    }

    /** A mouse event on the list's row `row`, `x` pixels from its left edge. */
    juce::MouseEvent eventOnRow (int row, float x, int clicks = 1)
    {
        auto* rowComponent = &rowComponentOf (row);
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at (x, 10.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, rowComponent, rowComponent, now, at, now, clicks, false);
    }

    /** Lists the folder and puts the view on the screen, where the mouse can reach it. */
    juce::ComponentPeer& showOnScreen()
    {
        stepped.tree.setRoot (folder);
        stepped.scanToEnd();
        view.addToDesktop (0);
        view.setVisible (true);
        return *view.getPeer();
    }

    /** A click with `button` on the row `row`, as the window receives it. */
    void clickThroughWindow (juce::ComponentPeer& peer, int row, juce::ModifierKeys button)
    {
        const auto at = juce::Point<float> (80.0f, 22.0f * (float) row + 11.0f);
        const auto now = juce::Time::getMillisecondCounter();
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, button, 1.0f, 0.0f, now);
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 1.0f, 0.0f, now + 10);
    }

    juce::File folder;
    SteppedFolderTree stepped;
    FileTreeView view { stepped.tree, stepped.thread };
    Recorder recorder;
};

TEST_F (FileTreeViewTest, KeysOpenCloseAndStepLikeATree)
{
    stepped.tree.setRoot (folder);
    stepped.scanToEnd();
    ASSERT_EQ (rowsOf (stepped.tree), (juce::StringArray { "a.nam", "Pack", "z.wav" }));

    EXPECT_TRUE (press (juce::KeyPress::homeKey));
    EXPECT_EQ (view.getSelectedFile(), folder.getChildFile ("a.nam"));
    EXPECT_EQ (recorder.selections, 1);

    press (juce::KeyPress::downKey);
    EXPECT_EQ (view.getSelectedFile(), folder.getChildFile ("Pack"));

    // Right opens the folder, which is read; right again steps into it.
    EXPECT_TRUE (press (juce::KeyPress::rightKey));
    stepped.scanToEnd();
    EXPECT_EQ (rowsOf (stepped.tree), (juce::StringArray { "a.nam", "Pack", "  Deep", "  x.nam", "  y.wav", "z.wav" }));
    EXPECT_EQ (view.getSelectedFile(), folder.getChildFile ("Pack"));
    press (juce::KeyPress::rightKey);
    EXPECT_EQ (view.getSelectedFile(), folder.getChildFile ("Pack/Deep"));

    // Left steps out to the parent, then closes it; Return opens it again.
    press (juce::KeyPress::downKey);
    press (juce::KeyPress::leftKey);
    EXPECT_EQ (view.getSelectedFile(), folder.getChildFile ("Pack"));
    press (juce::KeyPress::leftKey);
    EXPECT_EQ (rowsOf (stepped.tree), (juce::StringArray { "a.nam", "Pack", "z.wav" }));
    press (juce::KeyPress::returnKey);
    EXPECT_EQ (stepped.tree.getNumRows(), 6);
    EXPECT_EQ (recorder.selections, 5);

    press (juce::KeyPress::endKey);
    EXPECT_EQ (view.getSelectedFile(), folder.getChildFile ("z.wav"));
}

TEST_F (FileTreeViewTest, TheMarkStaysOnItsFileWhileRowsComeAndGo)
{
    const auto many = freshFolder ("many");
    for (int i = 0; i < 12; ++i)
        many.getChildFile ("Take " + juce::String (i) + ".wav").create();

    stepped.tree.setRoot (many);
    for (int i = 0; i < 10 && stepped.tree.getNumRows() < 2; ++i)
        stepped.step();
    ASSERT_GE (stepped.tree.getNumRows(), 2);
    ASSERT_LT (stepped.tree.getNumRows(), 12);

    // Mark the last of the first few; the batches that follow land before and after it.
    press (juce::KeyPress::endKey);
    const auto marked = view.getSelectedFile();
    EXPECT_EQ (recorder.selections, 1);

    stepped.scanToEnd();
    EXPECT_EQ (stepped.tree.getNumRows(), 12);
    EXPECT_EQ (view.getSelectedFile(), marked);
    EXPECT_EQ (fileOnRow (listOf().getSelectedRow()), marked);
    EXPECT_EQ (recorder.selections, 1); // moving along is no news

    // A search that hides it leaves nothing marked, quietly; nor does clearing it bring it back.
    stepped.tree.setSearchText ("none of these");
    EXPECT_EQ (view.getSelectedFile(), juce::File());
    EXPECT_EQ (listOf().getNumSelectedRows(), 0);
    stepped.tree.setSearchText ({});
    EXPECT_EQ (view.getSelectedFile(), juce::File());
    EXPECT_EQ (recorder.selections, 1);

    // Another root starts unmarked.
    press (juce::KeyPress::homeKey);
    stepped.tree.setRoot (folder);
    EXPECT_EQ (view.getSelectedFile(), juce::File());
    EXPECT_EQ (listOf().getNumSelectedRows(), 0);
}

TEST_F (FileTreeViewTest, MarkingAFileInAFolderNotReadYetWaitsForIt)
{
    const auto deep = folder.getChildFile ("Pack/Deep/deep.nam");
    stepped.tree.setRoot (folder);
    view.setSelectedFile (deep);
    EXPECT_EQ (view.getSelectedFile(), juce::File());

    stepped.scanToEnd();
    EXPECT_EQ (view.getSelectedFile(), deep);
    EXPECT_EQ (fileOnRow (listOf().getSelectedRow()), deep);
    EXPECT_EQ (recorder.selections, 1);
    EXPECT_EQ (rowsOf (stepped.tree), (juce::StringArray { "a.nam", "Pack", "  Deep", "    deep.nam", "  x.nam", "  y.wav", "z.wav" }));

    // A selection made while it waits ends the wait.
    stepped.tree.setRoot (folder.getChildFile ("Pack"));
    view.setSelectedFile (deep);
    for (int i = 0; i < 10 && stepped.tree.getNumRows() == 0; ++i)
        stepped.step();
    press (juce::KeyPress::homeKey);
    ASSERT_NE (view.getSelectedFile(), deep);
    const auto chosen = view.getSelectedFile();
    stepped.scanToEnd();
    EXPECT_EQ (view.getSelectedFile(), chosen);

    // A file outside the root unmarks everything.
    view.setSelectedFile (folder.getChildFile ("a.nam"));
    EXPECT_EQ (view.getSelectedFile(), juce::File());
}

TEST_F (FileTreeViewTest, ClicksOpenFoldersOnTheirButtonAndReachTheListenersOnTheName)
{
    stepped.tree.setRoot (folder);
    stepped.scanToEnd();

    // The button in front of "Pack" (row 1) opens it and marks it, as a click in a list does.
    rowComponentOf (1).mouseDown (eventOnRow (1, 6.0f));
    stepped.scanToEnd();
    EXPECT_EQ (stepped.tree.getNumRows(), 6);
    EXPECT_TRUE (recorder.clicked.isEmpty());

    // On a name the listeners hear the click, and a double click.
    rowComponentOf (3).mouseDown (eventOnRow (3, 80.0f));
    EXPECT_EQ (recorder.clicked, juce::Array<juce::File> { folder.getChildFile ("Pack/x.nam") });
    EXPECT_EQ (view.getSelectedFile(), folder.getChildFile ("Pack/x.nam"));
    rowComponentOf (3).mouseDoubleClick (eventOnRow (3, 80.0f, 2));
    EXPECT_EQ (recorder.doubleClicked, juce::Array<juce::File> { folder.getChildFile ("Pack/x.nam") });

    // The button closes it again (on a marked row, a click acts when the button comes up).
    rowComponentOf (1).mouseDown (eventOnRow (1, 6.0f));
    rowComponentOf (1).mouseUp (eventOnRow (1, 6.0f));
    EXPECT_EQ (stepped.tree.getNumRows(), 3);
}

TEST_F (FileTreeViewTest, AClickOnARowGivesTheTreeTheKeys)
{
    if (! displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    clickThroughWindow (showOnScreen(), 2, juce::ModifierKeys::leftButtonModifier); // "z.wav"

    EXPECT_EQ (view.getSelectedFile(), folder.getChildFile ("z.wav"));
    EXPECT_TRUE (view.hasKeyboardFocus (false));
    view.removeFromDesktop();
}

TEST_F (FileTreeViewTest, ARightClickIsAClickThatMarksNothing)
{
    if (! displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    auto& peer = showOnScreen();
    const auto click = [&] (int row, juce::ModifierKeys button)
    { clickThroughWindow (peer, row, button); };

    // Rows: a.nam, Pack, z.wav. Nothing marked yet: a right click on z.wav is heard as a click only.
    click (2, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (recorder.clicked, juce::Array<juce::File> { folder.getChildFile ("z.wav") });
    EXPECT_EQ (recorder.selections, 0);
    EXPECT_EQ (view.getSelectedFile(), juce::File());
    EXPECT_EQ (listOf().getNumSelectedRows(), 0);

    // With a.nam marked, a right click elsewhere keeps the mark; a left click moves it.
    click (0, juce::ModifierKeys::leftButtonModifier);
    ASSERT_EQ (view.getSelectedFile(), folder.getChildFile ("a.nam"));
    const auto selectionsBefore = recorder.selections;
    click (2, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (recorder.selections, selectionsBefore);
    EXPECT_EQ (view.getSelectedFile(), folder.getChildFile ("a.nam"));
    EXPECT_EQ (listOf().getSelectedRow(), 0);

    click (2, juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (view.getSelectedFile(), folder.getChildFile ("z.wav"));
    EXPECT_EQ (recorder.selections, selectionsBefore + 1);
    view.removeFromDesktop();
}

TEST_F (FileTreeViewTest, OnlyTheRowsInSightAreDrawn)
{
    const auto many = freshFolder ("long list");
    for (int i = 0; i < 500; ++i)
        many.getChildFile ("Capture " + juce::String (i) + ".nam").create();

    SteppedFolderTree bigSteps (200);
    FileTreeView bigView (bigSteps.tree, bigSteps.thread);
    bigView.setBounds (0, 0, 300, 10 * 22);
    RowCounter counter;
    bigView.setLookAndFeel (&counter);

    bigSteps.tree.setRoot (many);
    bigSteps.scanToEnd();
    ASSERT_EQ (bigSteps.tree.getNumRows(), 500);

    bigView.createComponentSnapshot (bigView.getLocalBounds());
    EXPECT_GE (counter.drawn.size(), 10);
    EXPECT_LE (counter.drawn.size(), 12);
    EXPECT_EQ (counter.drawn[0], "Capture 0.nam");

    // Marking the last row scrolls it into sight.
    counter.drawn.clear();
    bigView.setSelectedFile (many.getChildFile ("Capture 499.nam"));
    bigView.createComponentSnapshot (bigView.getLocalBounds());
    EXPECT_LE (counter.drawn.size(), 12);
    EXPECT_TRUE (counter.drawn.contains ("Capture 499.nam"));

    bigView.setLookAndFeel (nullptr);
}
} // namespace
