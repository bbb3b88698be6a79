// Pop-up menus, combo-box lists and sub-menus keep inside the desktop's work area: opened from
// a component beside a panel of the desktop (the test makes it) at the bottom, the top, the
// left or the right of the screen, inside a window scaled as the editor scales on small
// screens. The framework placed them by the display's whole area and ran them under the panel;
// its GUI basics module is patched (cmake/patches/juce-7.0.5-gui-basics-x11.patch).

#include "DesktopPanel.h"
#include "DisplayAtoms.h"
#include "PopupPlacement.h"
#include "editor/VelmiraLookAndFeel.h"
#include "support/FakePointer.h"
#include "support/MessagePump.h"

namespace kgmtest
{
namespace
{
using Edge = DesktopPanel::Edge;
using PopupPlacement::menuLiesInside;
using PopupPlacement::theMenuThatOpensKeepsInside;
using PopupPlacement::waitForMenuWindows;

constexpr int panelThickness = 40;

/** The combo box's items: more than the work area holds in one column at any of the scales. */
constexpr int listLength = 50;

/** A menu of `count` numbered entries. */
juce::PopupMenu numberedMenu (int count, int firstId = 1)
{
    juce::PopupMenu menu;
    for (int i = 0; i < count; ++i)
        menu.addItem (firstId + i, "Entry " + juce::String (i + 1));
    return menu;
}

/** A window over the whole work area, its content scaled as the editor's is, with a button
    and a combo box in the content's strip beside the panel. */
class PopupsBesideAPanel : public ::testing::TestWithParam<std::tuple<Edge, float>>
{
protected:
    void SetUp() override
    {
        if (! displayAvailable())
            GTEST_SKIP() << needsDisplay;

        ASSERT_TRUE (pointer.isOpen()) << "the display has no XTEST extension";
        panel = std::make_unique<DesktopPanel> (edge(), panelThickness);
        ASSERT_TRUE (panel->isShown());
        ASSERT_TRUE (pumpUntil (PopupPlacement::frameworkSeesTheWorkArea)) << PopupPlacement::workArea().toString();
        area = PopupPlacement::workArea();

        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (area);
        window.addAndMakeVisible (content);
        const auto scale = std::get<1> (GetParam());
        content.setBounds (0, 0, juce::roundToInt ((float) area.getWidth() / scale), juce::roundToInt ((float) area.getHeight() / scale));
        content.setTransform (juce::AffineTransform::scale (scale));

        // The controls stand 4 units from the content's edge beside the panel.
        const auto inside = content.getLocalBounds().reduced (4);
        const juce::Rectangle<int> size (160, 26);
        const auto beside = [&] (int along)
        {
            switch (edge())
            {
                case Edge::left:
                    return size.withPosition (inside.getX(), inside.getY() + along);
                case Edge::right:
                    return size.withPosition (inside.getRight() - size.getWidth(), inside.getY() + along);
                case Edge::top:
                    return size.withPosition (inside.getX() + along, inside.getY());
                case Edge::bottom:
                    break;
            }
            return size.withPosition (inside.getX() + along, inside.getBottom() - size.getHeight());
        };

        // Along the edge, a third of the way in, where a menu has room on both sides.
        const auto third = (edge() == Edge::left || edge() == Edge::right ? inside.getHeight() : inside.getWidth()) / 3;
        button.setBounds (beside (third));
        box.setBounds (beside (third + 200));
        for (int i = 1; i <= listLength; ++i)
            box.addItem ("Choice " + juce::String (i), i);
        content.addAndMakeVisible (button);
        content.addAndMakeVisible (box);

        // The program holds the keyboard focus: a menu closes at once while another has it.
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        ASSERT_TRUE (pumpUntil ([]
                                { return juce::Process::isForegroundProcess(); }));
        restThePointer();
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;

        PopupPlacement::closeMenus();
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    static Edge edge() { return std::get<0> (GetParam()); }

    /** Puts the pointer on the window far from the menus, which open near the panel a third of
        the way along it. */
    void restThePointer()
    {
        const auto awayFromTheMenus = edge() == Edge::right ? 0.1f : 0.9f;
        pointer.moveTo (area.getRelativePoint (awayFromTheMenus, 0.5f));
        pumpMessages (20);
    }

    /** A point of the work area one pixel from the panel, a third of the way along it. */
    juce::Point<int> pointBesideThePanel() const
    {
        switch (edge())
        {
            case Edge::left:
                return { area.getX() + 1, area.getY() + area.getHeight() / 3 };
            case Edge::right:
                return { area.getRight() - 2, area.getY() + area.getHeight() / 3 };
            case Edge::top:
                return { area.getX() + area.getWidth() / 3, area.getY() + 1 };
            case Edge::bottom:
                break;
        }
        return { area.getX() + area.getWidth() / 3, area.getBottom() - 2 };
    }

    FakePointer pointer;
    std::unique_ptr<DesktopPanel> panel;
    juce::Rectangle<int> area;
    VelmiraLookAndFeel lookAndFeel;
    juce::Component window, content;
    juce::TextButton button { "Menu" };
    juce::ComboBox box;
};

TEST_P (PopupsBesideAPanel, ALongListFromAButtonKeepsInsideAndScrollsToEveryItem)
{
    // In one column, as a list is shown, the entries are longer than the work area.
    numberedMenu (120).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button).withMaximumNumColumns (1));
    const auto menus = waitForMenuWindows();
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_TRUE (PopupPlacement::scrolls (*menus.front())) << "120 entries in one column are longer than the work area";
    EXPECT_TRUE (theMenuThatOpensKeepsInside (area, pointer));
}

TEST_P (PopupsBesideAPanel, AComboBoxListKeepsInsideWhicheverItemIsChosen)
{
    // The list puts the chosen item over the box, so the last one pulls the list towards the
    // top of the screen and the first towards its foot.
    for (const int chosen : { 1, listLength / 2, listLength })
    {
        SCOPED_TRACE ("item " + juce::String (chosen) + " chosen");
        box.setSelectedId (chosen, juce::dontSendNotification);
        box.showPopup();
        EXPECT_TRUE (theMenuThatOpensKeepsInside (area, pointer));
        restThePointer();
    }
}

TEST_P (PopupsBesideAPanel, AContextMenuAtAPointBesideThePanelKeepsInside)
{
    // As a right-click opens one: at the pointer, scaled as the component clicked.
    for (const int entries : { 12, 80 })
    {
        SCOPED_TRACE (juce::String (entries) + " entries");
        const auto at = pointBesideThePanel();
        numberedMenu (entries).showMenuAsync (juce::PopupMenu::Options()
                                                  .withTargetComponent (&content)
                                                  .withTargetScreenArea ({ at.x, at.y, 1, 1 }));
        EXPECT_TRUE (theMenuThatOpensKeepsInside (area, pointer));
        restThePointer();
    }
}

TEST_P (PopupsBesideAPanel, ASubMenuKeepsInside)
{
    // The sub-menu's entry is the last, nearest the panel where the menu opens upwards; the
    // sub-menu is higher than the work area, so it takes columns as high as the area allows.
    auto menu = numberedMenu (6);
    menu.addSubMenu ("More", numberedMenu (80, 100));
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button));

    auto menus = waitForMenuWindows();
    ASSERT_EQ (menus.size(), 1u);

    // With the keys, as the pointer would pass over other entries: the last entry, then
    // into its sub-menu.
    menus.front()->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    menus.front()->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    menus = waitForMenuWindows (2);
    ASSERT_EQ (menus.size(), 2u);

    EXPECT_TRUE (menuLiesInside (*menus[0], area));
    EXPECT_TRUE (menuLiesInside (*menus[1], area));
}

INSTANTIATE_TEST_SUITE_P (
    PanelsAndScales,
    PopupsBesideAPanel,
    ::testing::Combine (::testing::Values (Edge::bottom, Edge::top, Edge::left, Edge::right),
                        ::testing::Values (0.55f, 0.77f, 1.0f)),
    [] (const auto& testInfo)
    { return std::string (DesktopPanel::nameOf (std::get<0> (testInfo.param))) + "PanelAtScale" + juce::String (juce::roundToInt (std::get<1> (testInfo.param) * 100.0f)).toStdString(); });
} // namespace
} // namespace kgmtest
