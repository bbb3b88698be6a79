/*
 * Checks how a SlotView card draws its title, lines, picture and badge, by rendering it to an
 * image and testing chosen pixels against the layout: lines from y 40 in steps of 17, a picture in
 * an 84 x 84 square at (12, 40), text from x 106. The free helpers turn a view into a snapshot and
 * scan regions of it for bright or near-red pixels. One test puts a paint-counting subclass on the
 * desktop to check that content which does not change triggers no repaint, and it is skipped
 * without a display.
 */
#include "editor/SlotView.h"
#include "editor/VelmiraLookAndFeel.h"
#include "support/MessagePump.h"

#include "DisplayAtoms.h"

#include <gtest/gtest.h>

namespace
{
// Sums the per-channel differences and ignores alpha, giving 0 to 765; red against white gives 0 +
// 255 + 255 = 510.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

/** Whether the area holds a pixel brighter than `level` in every channel. */
bool hasBrightPixel (const juce::Image& image, juce::Rectangle<int> area, int level = 200)
{
    // Returns at the first matching pixel, so an empty area yields false.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel.getRed() > level && pixel.getGreen() > level && pixel.getBlue() > level)
                return true;
        }
    return false;
}

// Delegates to the base paint after counting, so what it draws is unchanged.
class CountingSlotView : public SlotView
{
public:
    void paint (juce::Graphics& g) override
    {
        ++paints;
        SlotView::paint (g);
    }

    int paints = 0;
};

juce::Image render (SlotView& view)
{
    // The snapshot covers the local bounds, so every coordinate in these tests is relative to the
    // card.
    return view.createComponentSnapshot (view.getLocalBounds());
}

juce::StringArray blockLines (int count)
{
    juce::StringArray lines;
    // Twelve wide capitals per line make sure each drawn row holds bright pixels.
    for (int i = 0; i < count; ++i)
        lines.add (juce::String::repeatedString ("MMMM", 3));
    return lines;
}
} // namespace

TEST (SlotView, StartsAsAnEmptyHint)
{
    SlotView view;
    EXPECT_TRUE (view.isPlaceholder());
    EXPECT_TRUE (view.getTitle().isEmpty());
    EXPECT_FALSE (view.getPicture().isValid());
}

TEST (SlotView, TheUsualCardHoldsSixLines)
{
    SlotView view;
    view.setBounds (0, 0, 306, 156);
    view.setContent ("Title", blockLines (7), {}, false);
    const auto image = render (view);

    // Lines from y 40 in steps of 17: the sixth ends at 142, the seventh is not drawn.
    for (int line = 0; line < 6; ++line)
        EXPECT_TRUE (hasBrightPixel (image, { 12, 40 + 17 * line, 100, 17 }, 150)) << line;
    // A seventh line would start at 40 + 17 * 6 = 142, so this band is where it would show.
    EXPECT_FALSE (hasBrightPixel (image, { 12, 143, 100, 6 }, 150));
}

TEST (SlotView, APictureTakesTheLeftOfTheLines)
{
    SlotView view;
    view.setBounds (0, 0, 306, 156);
    juce::Image picture (juce::Image::RGB, 40, 20, false);
    picture.clear (picture.getBounds(), juce::Colours::red);
    view.setPicture (picture);
    view.setContent ("Title", blockLines (1), {}, false);
    const auto image = render (view);

    // Scaled to fill 84 x 84 at (12, 40); the text column starts at 106.
    EXPECT_LE (distance (image.getPixelAt (54, 82), juce::Colours::red), 30);
    EXPECT_LE (distance (image.getPixelAt (20, 118), juce::Colours::red), 30);
    // The point lies below 40 + 84 = 124, where the picture ends.
    EXPECT_GT (distance (image.getPixelAt (54, 130), juce::Colours::red), 200);
    // The gap between the picture's right edge at 96 and the text column holds no ink.
    EXPECT_FALSE (hasBrightPixel (image, { 96, 40, 8, 17 }, 150));
    EXPECT_TRUE (hasBrightPixel (image, { 106, 40, 100, 17 }, 150));
}

TEST (SlotView, HintsAreDimmedAndNamesWhite)
{
    SlotView view;
    view.setBounds (0, 0, 306, 156);

    view.setContent ("Block in der Signalkette anklicken", {}, {}, true);
    // The high threshold of 235 tells a dimmed hint from a white name.
    EXPECT_FALSE (hasBrightPixel (render (view), { 12, 8, 282, 28 }, 235));

    view.setContent ("Block in der Signalkette anklicken", {}, {}, false);
    EXPECT_TRUE (hasBrightPixel (render (view), { 12, 8, 282, 28 }, 235));
}

TEST (SlotView, ABadgeSitsAtTheRightOfTheTitleRow)
{
    SlotView view;
    view.setBounds (0, 0, 306, 156);
    view.setContent ("Name", {}, "A2", false);
    auto image = render (view);

    // The pill's gradient runs from yellow to orange, right-aligned in the title row.
    const auto right = image.getPixelAt (288, 22);
    EXPECT_GT (right.getRed(), 200);
    EXPECT_LT (right.getBlue(), 100);
    // This point is in the title row but left of the badge, so it is not part of the pill.
    EXPECT_LT (image.getPixelAt (200, 22).getRed(), 100);

    // A badge wider than the card takes the whole row: no room for the title.
    view.setContent ("Name", {}, juce::String::repeatedString ("W", 60), false);
    image = render (view);
    EXPECT_GT (image.getPixelAt (20, 14).getRed(), 200);
    EXPECT_LT (image.getPixelAt (20, 14).getBlue(), 100);
}

TEST (SlotView, SettingTheSameContentRepaintsOnce)
{
    if (! kgmtest::displayAvailable())
        GTEST_SKIP() << kgmtest::needsDisplay;

    CountingSlotView view;
    view.setBounds (0, 0, 306, 156);
    view.addToDesktop (0);
    view.setVisible (true);
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return view.paints > 0; }));
    kgmtest::pumpMessages (100);

    // Resetting here leaves out the first paints that showing the window causes.
    view.paints = 0;
    view.setContent ("Title", { "a", "b" }, "IR", false);
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return view.paints > 0; }));
    kgmtest::pumpMessages (100);
    const int afterFirst = view.paints;

    view.setContent ("Title", { "a", "b" }, "IR", false);
    // The picture is already empty, so neither call changes anything, and the 150 ms pump gives
    // any pending repaint time to arrive.
    view.setPicture ({});
    kgmtest::pumpMessages (150);
    EXPECT_EQ (view.paints, afterFirst);

    // A single changed line is enough to repaint again.
    view.setContent ("Title", { "a", "c" }, "IR", false);
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return view.paints > afterFirst; }));
    view.removeFromDesktop();
}
