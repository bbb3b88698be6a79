// The program's pop-ups keep inside the desktop's work area: the tuner's list of tunings, the
// presets menu with 30 and with 80 presets, a block's context menu, the editor's tooltips, the
// standalone window's Options menu and the audio settings dialog's lists, with a panel of the
// desktop (the test makes it) at the bottom, the top or the left of the screen. Menus that are
// longer than the area scroll, and their arrows bring every item into view. CTest runs these
// once more on a laptop's and a netbook's screen, where the window is scaled down
// (tests/app/CMakeLists.txt).

#include "StandaloneTestSupport.h"

#include "editor/DesktopPanel.h"
#include "editor/EditorTestSupport.h"
#include "editor/PopupPlacement.h"
#include "editor/PresetList.h"
#include "services/SharedSettings.h"
#include "support/FakePointer.h"

namespace kgmtest
{
namespace
{
using Access = KragmoorEditorTestAccess;
using Edge = DesktopPanel::Edge;
using PopupPlacement::theMenuThatOpensKeepsInside;

/** How far a component's area lies from the panel's side of the work area. */
int distanceFromThePanel (juce::Rectangle<int> bounds, juce::Rectangle<int> area, Edge edge)
{
    switch (edge)
    {
        case Edge::left:
            return bounds.getX() - area.getX();
        case Edge::right:
            return area.getRight() - bounds.getRight();
        case Edge::top:
            return bounds.getY() - area.getY();
        case Edge::bottom:
            break;
    }
    return area.getBottom() - bounds.getBottom();
}
} // namespace

/** The standalone window on a desktop with a 40-pixel panel along one edge of the screen. */
class StandalonePopups : public StandaloneWindowTest
    , public ::testing::WithParamInterface<Edge>
{
protected:
    void SetUp() override
    {
        StandaloneWindowTest::SetUp();
        if (IsSkipped())
            return;

        ASSERT_TRUE (pointer.isOpen()) << "the display has no XTEST extension";
        panel = std::make_unique<DesktopPanel> (GetParam(), 40);
        ASSERT_TRUE (panel->isShown());
        ASSERT_TRUE (pumpUntil (PopupPlacement::frameworkSeesTheWorkArea)) << PopupPlacement::workArea().toString();
        area = PopupPlacement::workArea();

        shown = &openWindow();
        pumpUntil ([this]
                   { return area.contains (ScreenArea::windowAreaOf (*shown)); },
                   5000);

        editor = dynamic_cast<KragmoorEditor*> (shown->getAudioProcessor()->getActiveEditor());
        ASSERT_NE (editor, nullptr);

        // The program holds the keyboard focus: a menu closes at once while another has it.
        shown->toFront (true);
        ASSERT_TRUE (pumpUntil ([]
                                { return juce::Process::isForegroundProcess(); }));
        restThePointer();
    }

    void TearDown() override
    {
        if (! IsSkipped())
            juce::PopupMenu::dismissAllActiveMenus();
        StandaloneWindowTest::TearDown();
        panel.reset();
    }

    /** Puts the pointer at its resting place, away from the menus and their arrows. */
    void restThePointer()
    {
        pointer.moveTo (restingPlace());
        pumpMessages (20);
    }

    /** Checks the menu that opens: inside the work area, every item in reach of its scroll
        arrows; then closes it. */
    void expectTheMenuInside()
    {
        EXPECT_TRUE (theMenuThatOpensKeepsInside (area, pointer));
        restThePointer();
    }

    FakePointer pointer;
    std::unique_ptr<DesktopPanel> panel;
    juce::Rectangle<int> area;
    StandaloneWindow* shown = nullptr;
    KragmoorEditor* editor = nullptr;

    /** Where the pointer rests: on the editor's block card, unless a test moves it. */
    std::function<juce::Point<int>()> restingPlace = [this]
    { return Access::card (*editor).getScreenBounds().getCentre(); };
};

TEST_P (StandalonePopups, TheTunersListOfTuningsKeepsInside)
{
    Access::tunerButton (*editor).triggerClick();
    ASSERT_TRUE (pumpUntil ([this]
                            { return Access::tuner (*editor) != nullptr; }));
    auto* tuner = Access::tuner (*editor);
    auto& box = tuner->tuningBox;
    ASSERT_GT (box.getNumItems(), 20);

    // The list puts the chosen tuning over the box: the first one makes it hang down from the
    // box, the last one pulls it up.
    for (const int index : { 0, box.getNumItems() - 1 })
    {
        SCOPED_TRACE (box.getItemText (index) + " chosen, the window at " + ScreenArea::windowAreaOf (*shown).toString());
        box.setSelectedItemIndex (index, juce::dontSendNotification);
        box.showPopup();
        expectTheMenuInside();
    }
}

TEST_P (StandalonePopups, ThePresetsMenuKeepsInsideWithManyPresets)
{
    const auto folder = getPresetFolder();
    folder.deleteRecursively();
    const char* styles[] = { "Clean Chime", "Crunch Rhythm", "Lead Solo Boost", "Ambient Wash" };

    for (const int count : { 30, 80 })
    {
        SCOPED_TRACE (juce::String (count) + " presets, the window at " + ScreenArea::windowAreaOf (*shown).toString());

        for (int i = 0; i < count; ++i)
        {
            const auto name = juce::String (styles[i % 4]) + " " + juce::String (i + 1).paddedLeft ('0', 2) + "." + PresetList::extension();
            auto file = folder.getChildFile (name);
            if (! file.existsAsFile())
            {
                ASSERT_TRUE (file.create() && file.replaceWithText ("<Kragmoor kragmoorPreset=\"1\"><Chain/></Kragmoor>"));
            }
        }

        // The menu shows the last list the scan found, so the scan has seen them all first.
        auto& scanner = Access::presetScanner (*editor);
        scanner.rescan (folder);
        ASSERT_TRUE (pumpUntil ([&]
                                {
                                    const auto found = scanner.latest (folder);
                                    return found.has_value() && (int) found->size() == count; }));

        Access::presetButton (*editor).triggerClick();
        expectTheMenuInside();
    }
}

TEST_P (StandalonePopups, ABlocksContextMenuNearThePanelKeepsInside)
{
    // A right-click, through the X server, on the part of a block's tile nearest the panel
    // (a few units inside the tile, which the scaled window may round by a pixel).
    auto& bar = Access::bar (*editor);
    const auto onATile = [&bar] (int x, int y)
    {
        const int id = bar.tileAt ({ x, y });
        return id >= 0 && bar.tileAt ({ x - 4, y - 4 }) == id && bar.tileAt ({ x + 4, y + 4 }) == id;
    };

    juce::Point<int> nearest;
    int shortest = std::numeric_limits<int>::max();
    for (int y = 0; y < bar.getHeight(); y += 2)
        for (int x = 0; x < bar.getWidth(); x += 2)
            if (onATile (x, y))
            {
                const auto onScreen = bar.localPointToGlobal (juce::Point<int> (x, y));
                if (const auto distance = distanceFromThePanel ({ onScreen.x, onScreen.y, 1, 1 }, area, GetParam()); distance < shortest)
                {
                    shortest = distance;
                    nearest = onScreen;
                }
            }
    ASSERT_LT (shortest, std::numeric_limits<int>::max()) << "the chain shows no block";

    pointer.moveTo (nearest);
    pumpMessages (50);
    pointer.click (3);
    expectTheMenuInside();
}

TEST_P (StandalonePopups, ATooltipNearThePanelKeepsInside)
{
    // The control with a tooltip nearest the panel.
    juce::Component* nearest = nullptr;
    int shortest = std::numeric_limits<int>::max();
    for (auto* control : allOf<juce::Component> (*editor))
        if (auto* client = dynamic_cast<juce::TooltipClient*> (control); client != nullptr && control->isShowing() && client->getTooltip().isNotEmpty())
            if (const auto distance = distanceFromThePanel (control->getScreenBounds(), area, GetParam()); distance < shortest)
            {
                shortest = distance;
                nearest = control;
            }
    ASSERT_NE (nearest, nullptr);

    // The pointer rests on the part of it nearest the panel until the tip shows.
    const auto bounds = nearest->getScreenBounds().reduced (2);
    const auto at = GetParam() == Edge::left     ? bounds.getRelativePoint (0.0f, 0.5f)
                    : GetParam() == Edge::top    ? bounds.getRelativePoint (0.5f, 0.0f)
                    : GetParam() == Edge::bottom ? bounds.getRelativePoint (0.5f, 1.0f)
                                                 : bounds.getRelativePoint (1.0f, 0.5f);
    pointer.moveTo (at);
    juce::TooltipWindow* tip = nullptr;
    ASSERT_TRUE (pumpUntil ([&tip]
                            { return (tip = PopupPlacement::shownTooltip()) != nullptr; },
                            10000))
        << "no tooltip shows for " << dynamic_cast<juce::TooltipClient*> (nearest)->getTooltip();

    EXPECT_TRUE (area.contains (tip->getScreenBounds())) << "the tooltip covers " << tip->getScreenBounds().toString() << ", the work area is " << area.toString();
}

TEST_P (StandalonePopups, TheOptionsMenuAndTheAudioSettingsListsKeepInside)
{
    StandaloneWindowTestAccess::optionsButton (*shown)->triggerClick();
    expectTheMenuInside();

    ASSERT_EQ (FakeAudioDeviceType::useIn (shown->getDeviceManager()), "");
    StandaloneWindowTestAccess::choose (*shown, 1);
    auto* dialog = modalWindow();
    ASSERT_NE (dialog, nullptr);


    // The player has moved the dialog against the panel.
    auto moved = dialog->getBounds().constrainedWithin (area);
    switch (GetParam())
    {
        case Edge::left:
            moved.setX (area.getX());
            break;
        case Edge::right:
            moved.setX (area.getRight() - moved.getWidth());
            break;
        case Edge::top:
            moved.setY (area.getY());
            break;
        case Edge::bottom:
            moved.setY (area.getBottom() - moved.getHeight());
            break;
    }
    dialog->setBounds (moved);

    // The pointer rests on the dialog from now on, as the player's hand does (on a window
    // that has moved from under it, the framework may take it for a click beside a list).
    restingPlace = [dialog]
    { return dialog->getScreenBounds().getRelativePoint (0.5f, 0.02f); };
    restThePointer();

    const auto boxes = allOf<juce::ComboBox> (*dialog);
    ASSERT_FALSE (boxes.empty());
    for (auto* box : boxes)
    {
        if (! box->isShowing() || ! box->isEnabled())
            continue;
        SCOPED_TRACE ("the list of " + box->getText() + ", the dialog at " + dialog->getScreenBounds().toString());
        box->showPopup();
        expectTheMenuInside();
    }
}

INSTANTIATE_TEST_SUITE_P (Panels,
                          StandalonePopups,
                          ::testing::Values (Edge::bottom, Edge::top, Edge::left),
                          [] (const auto& testInfo)
                          { return std::string (DesktopPanel::nameOf (testInfo.param)) + "Panel"; });
} // namespace kgmtest
