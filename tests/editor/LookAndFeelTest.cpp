/*
 * Checks a look-and-feel's colour table and fonts, and how it paints toggled and plain text
 * buttons, bar sliders, rotary knobs, file browser rows and the menu button. Each drawing test
 * renders a component, or draws straight into an image, and samples a few pixels against expected
 * colours within a summed channel tolerance. The fixture owns one look-and-feel. Each test
 * attaches it with setLookAndFeel and detaches it with nullptr before the component goes, so no
 * component keeps a pointer to it.
 */
#include "editor/MenuButton.h"
#include "editor/UiFont.h"
#include "editor/VelmiraLookAndFeel.h"

#include "DisplayAtoms.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
/** Sum of the absolute channel differences of two colours. */
int distance (juce::Colour a, juce::Colour b)
{
    // Alpha is ignored. For example, (200, 100, 50) against (190, 110, 50) gives 10 + 10 + 0 = 20.
    // The tests compare this sum against tolerances from 4 to 60.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

juce::Image render (juce::Component& component)
{
    // The snapshot spans the local bounds, so image coordinates equal component coordinates:
    // getPixelAt (10, 2) is 10 pixels in from the left and 2 down from the top.
    return component.createComponentSnapshot (component.getLocalBounds());
}

/** Whether the pixels of the area look like the yellow-to-orange value gradient. */
bool hasValueColours (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // The first pixel that has strong red, some green and little blue is enough. For
            // example, (220, 100, 50) passes. A pixel with red at 200 or below fails, whatever its
            // other channels are.
            if (pixel.getRed() > 200 && pixel.getBlue() < 120 && pixel.getGreen() > 90)
                return true;
        }
    return false;
}

class LookAndFeelTest : public ::testing::Test
{
protected:
    // Google Test builds a new fixture for every test, so no look-and-feel state carries over from
    // one test to the next.
    VelmiraLookAndFeel lookAndFeel;
};
} // namespace

TEST_F (LookAndFeelTest, ColourTableOverTheDefaultScheme)
{
    const std::pair<int, juce::uint32> expected[] = {
        { juce::Slider::textBoxTextColourId, 0xffcfe3ff },
        { juce::Slider::textBoxHighlightColourId, 0x662aa7ff },
        { juce::Label::textColourId, 0xff8fd0ff },
        { juce::TextButton::buttonColourId, 0x14ffffff },
        { juce::TextButton::buttonOnColourId, 0xff2aa7ff },
        { juce::ComboBox::arrowColourId, 0xff8fd0ff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff2aa7ff },
        { juce::TooltipWindow::outlineColourId, 0xff2f5f9e },
        { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::DirectoryContentsDisplayComponent::textColourId, 0xffcfe3ff },
    };

    for (const auto& [id, argb] : expected)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST_F (LookAndFeelTest, FontsComeFromTheInterfaceFont)
{
    juce::Label label;
    juce::TextButton button;
    juce::ComboBox box;
    juce::Slider slider;

    struct Case
    {
        juce::Font font;
        float height;
        bool bold;
    };
    // Each case pairs the font the look-and-feel returns with the expected height and weight. The
    // button font is asked for a 30-pixel-high button.
    const Case cases[] = {
        { lookAndFeel.getLabelFont (label), 12.5f, false },
        { lookAndFeel.getTextButtonFont (button, 30), 13.0f, true },
        { lookAndFeel.getComboBoxFont (box), 12.5f, true },
        { lookAndFeel.getPopupMenuFont(), 14.0f, false },
        { lookAndFeel.getSliderPopupFont (slider), 12.0f, false },
    };

    for (const auto& test : cases)
    {
        // Every font, whatever its size, must use the typeface that uiTypefaceName() reports.
        EXPECT_EQ (test.font.getTypefaceName(), uiTypefaceName());
        EXPECT_FLOAT_EQ (test.font.getHeight(), test.height);
        EXPECT_EQ (test.font.isBold(), test.bold);
        EXPECT_FALSE (test.font.isItalic());
    }
}

TEST_F (LookAndFeelTest, ALabelGivenABoldFontShowsAndEditsInThePlainLabelFont)
{
    juce::Label label;
    label.setLookAndFeel (&lookAndFeel);
    // The label's own font is bold and 20 high. The check below expects the editor to ignore it
    // and use the plain 12.5 label font.
    label.setFont (uiFont (20.0f, juce::Font::bold));
    label.setEditable (true);
    label.setBounds (0, 0, 200, 24);
    label.setText ("Text", juce::dontSendNotification);

    // An editor takes the keyboard focus, which needs a label on the screen.
    kgmtest::prepareDisplayForWindows();
    // The label goes onto the desktop, and messages are pumped, before showEditor is called. The
    // editor's request for focus needs a peer that exists.
    label.addToDesktop (0);
    label.setVisible (true);
    kgmtest::pumpMessages (20);

    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 12.5f);
    EXPECT_FALSE (editor->getFont().isBold());

    // The editor is closed and the peer removed before the look-and-feel is detached, so nothing
    // redraws with a dangling style.
    label.hideEditor (true);
    label.removeFromDesktop();
    label.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, ToggledButtonsFillWithTheirOnColourOrTheAccent)
{
    struct Case
    {
        juce::uint32 onColour;
        juce::uint32 top;
        juce::uint32 bottom;
    };
    const Case cases[] = {
        { 0xff2aa7ff, 0xff2aa7ff, 0xff2080c4 },
        { 0xff2185cc, 0xff2185cc, 0xff19669c },
        { 0x802185cc, 0xff2aa7ff, 0xff2080c4 }, // translucent: the accent instead
    };

    for (const auto& test : cases)
    {
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 120, 40);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (test.onColour));
        button.setToggleState (true, juce::dontSendNotification);

        const auto image = render (button);
        // Pixel y = 2 samples the top of the 40-pixel button's gradient, and y = 37 samples its
        // bottom. A summed deviation of 16 allows for antialiasing and rounding in the gradient.
        EXPECT_LE (distance (image.getPixelAt (10, 2), juce::Colour (test.top)), 16) << std::hex << test.onColour;
        EXPECT_LE (distance (image.getPixelAt (10, 37), juce::Colour (test.bottom)), 16) << std::hex << test.onColour;
        button.setLookAndFeel (nullptr);
    }

    // Off: the dark gradient whatever the colour.
    juce::TextButton off;
    off.setLookAndFeel (&lookAndFeel);
    off.setBounds (0, 0, 120, 40);
    // A strong off colour is set on purpose, to show that the off state paints its own dark
    // gradient and ignores buttonColourId.
    off.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    const auto image = render (off);
    EXPECT_LE (distance (image.getPixelAt (10, 2), juce::Colour (0xff12386e)), 16);
    EXPECT_LE (distance (image.getPixelAt (10, 37), juce::Colour (0xff0a2147)), 16);
    off.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, BarSlidersFillFromZeroOnlyWhenTheRangeIsSymmetric)
{
    struct Case
    {
        double minimum, maximum, value;
        bool fillsLeftQuarter;
        bool fillsRightOfMiddle;
    };
    // On a 200-wide bar, x = 30 lies in the left quarter and x = 120 just right of the middle. For
    // the range -1..1, the value 0.5 maps to x = 150, so the fill spans 100..150: pixel 120 is
    // filled and pixel 30 is not. For the range -36..12, the value 6 maps to (6 + 36) / 48 =
    // 0.875, which is x = 175, and the fill starts at the left edge.
    const Case cases[] = {
        { -1.0, 1.0, 0.5, false, true },   // from the middle to 3/4
        { 0.0, 1.0, 0.75, true, true },    // from the left
        { -36.0, 12.0, 6.0, true, true },  // not symmetric: from the left
        { -1.0, 1.0, -0.5, false, false }, // from 1/4 to the middle only
    };

    for (const auto& test : cases)
    {
        juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setRange (test.minimum, test.maximum);
        slider.setValue (test.value, juce::dontSendNotification);
        slider.setBounds (0, 0, 200, 30);

        const auto image = render (slider);
        const auto fill = juce::Colour (0xff2aa7ff).withAlpha (0.38f);
        // The expected fill is the accent at 38 % opacity composited over the bar's background.
        // This mirrors how a translucent fill would appear on that background.
        const auto onBackground = juce::Colour (0xff061430).overlaidWith (fill);
        EXPECT_EQ (distance (image.getPixelAt (30, 15), onBackground) < 20, test.fillsLeftQuarter) << test.minimum << " " << test.value;
        EXPECT_EQ (distance (image.getPixelAt (120, 15), onBackground) < 20, test.fillsRightOfMiddle) << test.minimum << " " << test.value;
        slider.setLookAndFeel (nullptr);
    }

    {
        juce::Slider balance (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        balance.setLookAndFeel (&lookAndFeel);
        balance.setRange (-1.0, 1.0);
        balance.setValue (-0.5, juce::dontSendNotification);
        balance.setBounds (0, 0, 200, 30);
        const auto onBackground = juce::Colour (0xff061430).overlaidWith (juce::Colour (0xff2aa7ff).withAlpha (0.38f));
        // The value -0.5 maps to x = 50, so the fill runs from 50 to the middle at 100. Pixel 75
        // lies inside it.
        EXPECT_LT (distance (render (balance).getPixelAt (75, 15), onBackground), 20);
        balance.setLookAndFeel (nullptr);
    }

    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setBounds (0, 0, 110, 30);
    const auto layout = lookAndFeel.getSliderLayout (slider);
    // Even with a left text box, both rectangles cover the whole slider, so the value text is
    // drawn over the bar and takes no width from it.
    EXPECT_EQ (layout.sliderBounds, slider.getLocalBounds());
    EXPECT_EQ (layout.textBoxBounds, slider.getLocalBounds());
    slider.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, RotaryKnobsDrawTheirValueArcFromTheRightStart)
{
    struct Case
    {
        double minimum, maximum, value;
        bool valueArc;
    };
    const Case cases[] = {
        { -1.0, 1.0, 0.0, false }, // centre of a symmetric range: no arc
        { -1.0, 1.0, 0.6, true },
        { 0.0, 1.0, 0.0, false },
        { 0.0, 1.0, 0.5, true },
    };

    for (const auto& test : cases)
    {
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&lookAndFeel);
        // The arc runs from 1.25π to 2.75π with stopAtEnd set. At the centre of -1..1, or at the
        // minimum of 0..1, the value arc has zero length and no value colours appear.
        knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        knob.setRange (test.minimum, test.maximum);
        knob.setValue (test.value, juce::dontSendNotification);
        knob.setBounds (0, 0, 80, 80);

        // The whole 80 × 80 snapshot is searched. A single value-coloured pixel anywhere counts as
        // an arc.
        EXPECT_EQ (hasValueColours (render (knob), { 0, 0, 80, 80 }), test.valueArc) << test.minimum << " " << test.value;
        knob.setLookAndFeel (nullptr);
    }

    // Knobs of the editor's size get 4-pixel arcs, larger ones 5: the arc's band at the top.
    auto arcThickness = [this] (int size)
    {
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&lookAndFeel);
        knob.setRange (0.0, 1.0);
        knob.setValue (1.0, juce::dontSendNotification);
        knob.setBounds (0, 0, size, size);
        const auto image = render (knob);
        knob.setLookAndFeel (nullptr);

        int thickness = 0;
        // The code counts pixels down the centre column in the top half of the snapshot whose red
        // exceeds 180. This count is taken as the arc band's thickness in pixels.
        for (int y = 0; y < size / 2; ++y)
            if (image.getPixelAt (size / 2, y).getRed() > 180)
                ++thickness;
        return thickness;
    };
    // A 66-pixel knob must draw at most 4 such pixels. A 120-pixel knob must draw at least 5.
    EXPECT_LE (arcThickness (66), 4);
    EXPECT_GE (arcThickness (120), 5);
}

TEST_F (LookAndFeelTest, FileRowsMarkFoldersCapturesAndOtherFiles)
{
    juce::TimeSliceThread thread ("rows");
    // The list has no filter and the thread is never started. They exist only because
    // drawFileBrowserRow takes a FileListComponent, which needs a contents list.
    juce::DirectoryContentsList list (nullptr, thread);
    juce::FileListComponent fileList (list);

    struct Case
    {
        const char* name;
        bool folder;
        juce::uint32 mark;
    };
    const Case cases[] = {
        { "Amp.NAM", false, 0xffff7a2a },
        { "cab.wav", false, 0xff2aa7ff },
        { "Captures", true, 0xffffcf3f },
    };

    for (const auto& test : cases)
    {
        juce::Image image (juce::Image::RGB, 200, 20, true);
        {
            // The Graphics lives in an inner scope so that it is destroyed before the image's
            // pixels are read.
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff061430));
            lookAndFeel.drawFileBrowserRow (g, 200, 20, {}, test.name, nullptr, {}, {}, test.folder, false, 0, fileList);
        }
        // Pixel x = 9 samples the row's type mark, allowing 24 of deviation. Pixel x = 190 must
        // stay within 4 of the background, so an unselected row paints nothing at its right end.
        EXPECT_LE (distance (image.getPixelAt (9, 10), juce::Colour (test.mark)), 24) << test.name;
        EXPECT_LE (distance (image.getPixelAt (190, 10), juce::Colour (0xff061430)), 4) << test.name;
    }

    juce::Image selected (juce::Image::RGB, 200, 20, true);
    {
        juce::Graphics g (selected);
        g.fillAll (juce::Colour (0xff061430));
        lookAndFeel.drawFileBrowserRow (g, 200, 20, {}, "x.nam", nullptr, {}, {}, false, true, 0, fileList);
    }
    // A selected row adds a translucent accent over the background, which is visible at the row's
    // right end.
    EXPECT_LE (distance (selected.getPixelAt (190, 10), juce::Colour (0xff061430).overlaidWith (juce::Colour (0x732aa7ff))), 8);
}

TEST_F (LookAndFeelTest, MenuButtonDrawsThreeBars)
{
    MenuButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 38, 30);
    const auto image = render (button);

    // Bars at the middle and 6 pixels above and below; background between them.
    const int centreX = 19;
    // The code samples the centre column at y = 9, 15 and 21 for the bar colour, allowing 60 of
    // deviation.
    for (int offset : { -6, 0, 6 })
        EXPECT_LE (distance (image.getPixelAt (centreX, 15 + offset), juce::Colour (0xffcfe3ff)), 60) << offset;
    // Pixel y = 12 lies between two bars. It must differ from the bar colour by more than 200, so
    // the bars are separate rather than one block.
    EXPECT_GT (distance (image.getPixelAt (centreX, 12), juce::Colour (0xffcfe3ff)), 200);
    EXPECT_EQ (button.getName(), "menu");
    button.setLookAndFeel (nullptr);
}
