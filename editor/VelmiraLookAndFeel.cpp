/*
 * Gives the interface its dark, accent-coloured look. The constructor sets the standard colour ids
 * once, and the overrides draw buttons, combo boxes, linear and rotary sliders, file browser rows
 * and alert windows from the Palette constants of VelmiraLookAndFeel::Colours. Every font that the
 * framework asks this class for is built by uiFont. createAlertWindow builds an AlertBox, assigns
 * its keys and adds a margin. drawAlertBox then paints the icon and the text at offsets that match
 * that 25-pixel margin.
 */
#include "editor/VelmiraLookAndFeel.h"

#include "editor/AlertBox.h"
#include "editor/UiFont.h"

namespace
{
using Palette = VelmiraLookAndFeel::Colours;

// Wraps a Palette constant into a juce::Colour so that palette entries can be passed by name.
juce::Colour colour (juce::uint32 argb) noexcept
{
    return juce::Colour (argb);
}

/** A range symmetric about zero (such as a balance) fills from its middle. */
bool isSymmetricAboutZero (const juce::Slider& slider) noexcept
{
    const auto range = slider.getRange();
    // Compares the two ends with a tolerance instead of testing for equality. A range of -1..1
    // sums to 0 and fills from its middle. The ranges 0..1 (start not negative) and -1..2 (sum 1)
    // fill from the left.
    return range.getStart() < 0.0 && std::abs (range.getStart() + range.getEnd()) < 0.000001;
}

juce::Rectangle<float> insetArea (float width, float height) noexcept
{
    // The half-pixel inset centres a 1-pixel outline on the first and last pixel rows, so the
    // stroke stays inside the component. For 100 × 30 this gives {0.5, 0.5, 99, 29}. Sizes below
    // one pixel clamp to zero.
    return { 0.5f, 0.5f, juce::jmax (0.0f, width - 1.0f), juce::jmax (0.0f, height - 1.0f) };
}
} // namespace

VelmiraLookAndFeel::VelmiraLookAndFeel()
{
    // Pairs of colour id and ARGB value, applied in this order by the loop below. Any id not
    // listed keeps the base class's colour.
    const std::pair<int, juce::uint32> table[] = {
        { juce::Slider::textBoxTextColourId, 0xffcfe3ff },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxHighlightColourId, 0x662aa7ff },
        { juce::Label::textColourId, 0xff8fd0ff },
        { juce::Label::textWhenEditingColourId, 0xffffffff },
        { juce::TextEditor::focusedOutlineColourId, 0xff2aa7ff },
        { juce::TextEditor::backgroundColourId, 0xff061430 },
        { juce::CaretComponent::caretColourId, 0xffffffff },
        { juce::TextButton::buttonColourId, 0x14ffffff },
        { juce::TextButton::buttonOnColourId, 0xff2aa7ff },
        { juce::TextButton::textColourOffId, 0xffcfe3ff },
        { juce::TextButton::textColourOnId, 0xffffffff },
        { juce::ComboBox::outlineColourId, 0xff2f5f9e },
        { juce::ComboBox::textColourId, 0xffffffff },
        { juce::ComboBox::arrowColourId, 0xff8fd0ff },
        { juce::PopupMenu::backgroundColourId, 0xff061430 },
        { juce::PopupMenu::textColourId, 0xffcfe3ff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff2aa7ff },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::PopupMenu::headerTextColourId, 0xff8fd0ff },
        { juce::TooltipWindow::backgroundColourId, 0xff061430 },
        { juce::TooltipWindow::textColourId, 0xffcfe3ff },
        { juce::TooltipWindow::outlineColourId, 0xff2f5f9e },
        { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::ScrollBar::thumbColourId, 0xff2f5f9e },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xff2aa7ff },
        { juce::DirectoryContentsDisplayComponent::textColourId, 0xffcfe3ff },
        { juce::AlertWindow::backgroundColourId, 0xff061430 },
        { juce::AlertWindow::textColourId, 0xffcfe3ff },
        { juce::AlertWindow::outlineColourId, 0xff2f5f9e },
    };

    // Colours set on the look and feel reach every component that uses it, unless the component
    // sets its own colour.
    for (const auto& [id, argb] : table)
        setColour (id, juce::Colour (argb));
}

//==============================================================================
void VelmiraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    const auto area = insetArea (width, height);
    const auto bottomY = juce::jmax (0.0f, height - 1.0f);

    // When the button is on, the gradient runs from its background colour down to the same colour
    // darkened by 30%.
    if (button.getToggleState())
    {
        // A translucent "on" colour would wash out against the dark window: use the accent.
        const auto top = backgroundColour.isOpaque() ? backgroundColour : colour (Palette::accent);
        g.setGradientFill (juce::ColourGradient::vertical (top, 0.0f, top.darker (0.3f), bottomY));
    }
    else
    {
        // When the button is off, the fill ignores backgroundColour, so every off button gets the
        // same palette gradient whatever buttonColourId says.
        g.setGradientFill (juce::ColourGradient::vertical (colour (Palette::gradientTop), 0.0f, colour (Palette::gradientBottom), bottomY));
    }

    g.fillRoundedRectangle (area, 6.0f);

    // A pressed button gets a translucent black layer of the same rounded shape on top of its
    // fill, which darkens it without changing its hue.
    if (shouldDrawButtonAsDown)
    {
        g.setColour (colour (Palette::black).withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (area, 6.0f);
    }

    // The outline turns to the accent colour only when the button is both highlighted and enabled.
    // A disabled button under the mouse keeps the plain outline.
    g.setColour (colour (shouldDrawButtonAsHighlighted && button.isEnabled() ? Palette::accent : Palette::outline));
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}

juce::Font VelmiraLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return uiFont (13.0f, juce::Font::bold);
}

//==============================================================================
void VelmiraLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&, const juce::String& filename, juce::Image*, const juce::String&, const juce::String&, bool isDirectory, bool isItemSelected, int, juce::DirectoryContentsDisplayComponent&)
{
    const auto w = (float) width;
    const auto h = (float) height;

    if (isItemSelected)
    {
        g.setColour (juce::Colour (0x732aa7ff));
        g.fillRoundedRectangle (0.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f);
    }

    // Directories are marked yellow, ".nam" files orange (matched ignoring case), and every other
    // file in the accent colour.
    const auto markColour = isDirectory ? Palette::yellow
                                        : (filename.endsWithIgnoreCase (".nam") ? Palette::orange : Palette::accent);
    g.setColour (colour (markColour));

    // Directories get a small rounded square and files get a dot, both centred on the row's
    // middle.
    if (isDirectory)
        g.fillRoundedRectangle (4.0f, h / 2.0f - 4.0f, 10.0f, 9.0f, 2.0f);
    else
        g.fillEllipse (5.0f, h / 2.0f - 4.0f, 8.0f, 8.0f);

    g.setColour (colour (isItemSelected ? Palette::white : Palette::text));
    g.setFont (uiFont (13.0f, isDirectory ? juce::Font::bold : juce::Font::plain));
    // The text starts at x = 20, clear of the mark. It stays on one line and is squeezed down to
    // 80% width before it is cut short.
    g.drawFittedText (filename, 20, 0, width - 24, height, juce::Justification::centredLeft, 1, 0.8f);
}

juce::Font VelmiraLookAndFeel::getPopupMenuFont()
{
    return uiFont (14.0f, juce::Font::plain);
}

//==============================================================================
void VelmiraLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto area = insetArea (w, h);

    g.setGradientFill (juce::ColourGradient::vertical (colour (Palette::gradientTop), 0.0f, colour (Palette::gradientBottom), h));
    g.fillRoundedRectangle (area, 5.0f);

    // Passing true to hasKeyboardFocus also counts focus held by a child, such as the box's own
    // text label.
    g.setColour (colour (box.hasKeyboardFocus (true) && box.isEnabled() ? Palette::accent : Palette::outline));
    g.drawRoundedRectangle (area, 5.0f, 1.0f);

    juce::Path arrow;
    // A downward triangle 8 px wide near the right edge. For 150 × 24 its corners are (134, 10),
    // (142, 10) and (138, 15).
    arrow.addTriangle (w - 16.0f, h / 2.0f - 2.0f, w - 8.0f, h / 2.0f - 2.0f, w - 12.0f, h / 2.0f + 3.0f);
    g.setColour (colour (Palette::light));
    g.fillPath (arrow);
}

juce::Font VelmiraLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return uiFont (12.5f, juce::Font::bold);
}

//==============================================================================
juce::Font VelmiraLookAndFeel::getLabelFont (juce::Label&)
{
    // Every label, shown or being edited, uses this font whatever font was set on it.
    return uiFont (12.5f, juce::Font::plain);
}

//==============================================================================
void VelmiraLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto fx = (float) x;
    const auto fy = (float) y;
    const auto w = (float) width;
    const auto h = (float) height;
    const bool hovered = slider.isMouseOverOrDragging();

    if (style == juce::Slider::LinearBar)
    {
        const juce::Rectangle<float> area (fx + 0.5f, fy + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
        g.setColour (colour (Palette::background));
        g.fillRoundedRectangle (area, 5.0f);

        // A range symmetric about zero fills from the pixel of value 0. Any other range fills from
        // the bar's left edge.
        const auto start = isSymmetricAboutZero (slider) ? (float) slider.getPositionOfValue (0.0) : area.getX();

        if (slider.isEnabled())
        {
            g.setColour (colour (Palette::accent).withAlpha (hovered ? 0.55f : 0.38f));
            // The fill runs from the lesser of the value position and the start, with the absolute
            // distance as its width, so negative values fill leftwards. With start 100 and
            // sliderPos 50 it covers x 50 to 100.
            g.fillRoundedRectangle (juce::jmin (sliderPos, start), area.getY() + 1.0f, std::abs (sliderPos - start), area.getHeight() - 2.0f, 4.0f);
        }

        g.setColour (colour (hovered ? Palette::accent : Palette::outline));
        g.drawRoundedRectangle (area, 5.0f, 1.0f);
        return;
    }

    // All other linear styles are drawn horizontally: a 5 px track centred vertically, a
    // yellow-to-orange fill up to the value, and a 14 px thumb centred on sliderPos.
    const auto cy = fy + h / 2.0f;
    g.setColour (colour (Palette::track));
    g.fillRoundedRectangle (fx, cy - 2.5f, w, 5.0f, 2.5f);

    if (slider.isEnabled())
    {
        g.setGradientFill (juce::ColourGradient (colour (Palette::yellow), fx, cy, colour (Palette::orange), fx + w, cy, false));
        // jmax keeps the width from going negative when sliderPos lies left of the track's start;
        // in that case no fill is drawn.
        g.fillRoundedRectangle (juce::jmin (sliderPos, fx), cy - 2.5f, juce::jmax (0.0f, sliderPos - fx), 5.0f, 2.5f);
    }

    g.setColour (colour (slider.isEnabled() ? Palette::white : Palette::dim));
    g.fillEllipse (sliderPos - 7.0f, cy - 7.0f, 14.0f, 14.0f);
}

void VelmiraLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // The knob keeps a 3 px margin on each side and takes half the smaller side as its radius. For
    // 80 × 100 that is rw 74, rh 94, radius 37, a 5 px line (radius above 30), an arc radius of
    // 34.5 and a knob radius of 37 - 5 - 4 = 28.
    const auto rw = juce::jmax (0.0f, (float) width - 6.0f);
    const auto rh = juce::jmax (0.0f, (float) height - 6.0f);
    const auto radius = juce::jmin (rw, rh) / 2.0f;
    const auto cx = (float) x + 3.0f + rw / 2.0f;
    const auto cy = (float) y + 3.0f + rh / 2.0f;
    // Maps the proportional position linearly onto the rotary angle range, in radians.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const bool hovered = slider.isMouseOverOrDragging();
    const bool enabled = slider.isEnabled();

    const auto lineWidth = radius > 30.0f ? 5.0f : 4.0f;
    const auto arcRadius = radius - lineWidth / 2.0f;
    const juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (colour (Palette::track));
    g.strokePath (background, stroke);

    // A range symmetric about zero grows its value arc from the middle of the sweep, in both
    // directions.
    const auto valueStart = isSymmetricAboutZero (slider) ? (rotaryStartAngle + rotaryEndAngle) / 2.0f : rotaryStartAngle;

    // A value within 0.01 radians of its starting angle draws no arc, so the rounded caps leave no
    // dot.
    if (enabled && std::abs (angle - valueStart) > 0.01f)
    {
        juce::Path value;
        // Ordering the two angles lets the same call draw arcs on either side of the middle.
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (angle, valueStart), juce::jmax (angle, valueStart), true);
        // The gradient runs diagonally from bottom-left yellow to top-right orange, following the
        // way a clockwise sweep usually rises.
        g.setGradientFill (juce::ColourGradient (colour (Palette::yellow), cx - radius, cy + radius, colour (Palette::orange), cx + radius, cy - radius, false));
        g.strokePath (value, stroke);
    }

    // The knob body sits inside the arc with a 4 px gap left between the two.
    const auto knobRadius = radius - lineWidth - 4.0f;

    if (knobRadius <= 0.0f)
        return; // too small for a body: the arcs alone show the value

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff415f8a), cy - knobRadius, colour (Palette::background), cy + knobRadius));
    g.fillEllipse (cx - knobRadius, cy - knobRadius, knobRadius * 2.0f, knobRadius * 2.0f);
    g.setColour (colour (hovered ? Palette::accent : Palette::outline));
    g.drawEllipse (cx - knobRadius, cy - knobRadius, knobRadius * 2.0f, knobRadius * 2.0f, 1.0f);

    juce::Path pointer;
    // The pointer is drawn pointing up from the origin: it starts 3 px inside the knob's top edge
    // and is 55% of the knob's radius long. Rotating it by the angle and moving it to the centre
    // then aims it at the value.
    pointer.addRoundedRectangle (-1.5f, 3.0f - knobRadius, 3.0f, 0.55f * knobRadius, 1.5f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (colour (enabled ? Palette::white : Palette::dim));
    g.fillPath (pointer);
}

juce::Label* VelmiraLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The value label is made transparent with no outline, so its text lies straight on the
    // slider's own drawing; for LinearBar that is the bar itself.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textColourId, colour (Palette::text));
    return label;
}

juce::Font VelmiraLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return uiFont (12.0f, juce::Font::plain);
}

juce::Slider::SliderLayout VelmiraLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    auto bounds = slider.getLocalBounds();

    // LinearBar: the bar and the text share the whole area. Rotary: the bottom 20 px hold the text
    // and the rest holds the knob, so 80 × 100 gives an 80 × 80 knob. Other styles: the right 74
    // px hold the text. Components smaller than the text area give it all to the text, which
    // leaves the slider part empty.
    if (slider.getSliderStyle() == juce::Slider::LinearBar)
    {
        // The value text lies over the whole bar.
        layout.sliderBounds = bounds;
        layout.textBoxBounds = bounds;
    }
    else if (slider.isRotary())
    {
        layout.textBoxBounds = bounds.removeFromBottom (juce::jmin (bounds.getHeight(), 20));
        layout.sliderBounds = bounds;
    }
    else
    {
        layout.textBoxBounds = bounds.removeFromRight (juce::jmin (bounds.getWidth(), 74));
        layout.sliderBounds = bounds;
    }

    return layout;
}

//==============================================================================
juce::AlertWindow* VelmiraLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1, const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType iconType, int numButtons, juce::Component* associatedComponent)
{
    // The unique_ptr owns the box while its buttons are added; release hands it to the framework's
    // caller at the end.
    auto box = std::make_unique<AlertBox> (title, message, iconType, associatedComponent);

    // The framework's keys: Return takes the first of two buttons, Escape the last one, and a
    // button's first letter is its shortcut.
    const auto letterKey = [] (const juce::String& text)
    { return juce::KeyPress ((int) juce::CharacterFunctions::toLowerCase (text[0]), 0, 0); };

    if (numButtons == 1)
    {
        // A lone button returns 0 and answers to both Escape and Return.
        box->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    }
    else
    {
        const auto firstKey = letterKey (button1);
        // When both labels start with the same letter, the second button gets no letter key, so
        // one key press cannot match two buttons. "Save" and "Skip", for example, leave only
        // "Save" on S.
        const auto secondKey = letterKey (button2) == firstKey ? juce::KeyPress() : letterKey (button2);

        if (numButtons == 2)
        {
            // With two buttons, the first returns 1 on Return or its letter, and the second
            // returns 0 on Escape or its letter.
            box->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), firstKey);
            box->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), secondKey);
        }
        else if (numButtons == 3)
        {
            // With three buttons they return 1, 2 and 0. Only the last one answers to Escape, and
            // none answers to Return.
            box->addButton (button1, 1, firstKey);
            box->addButton (button2, 2, secondKey);
            box->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
        }
    }

    // A margin of 25 pixels around what the framework laid out; the buttons keep their place
    // at the bottom.
    box->setBounds (box->getBounds().withSizeKeepingCentre (box->getWidth() + 50, box->getHeight() + 50));

    // Only text buttons are moved. The box grew by 50 each way about its centre, so 25 to the
    // right re-centres each button horizontally, and 40 down uses 40 of the 50 extra pixels of
    // height.
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            button->setBounds (button->getBounds() + juce::Point<int> (25, 40));

    return box.release();
}

void VelmiraLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    const auto bounds = alert.getLocalBounds();
    // Fills the whole window and draws a 1-pixel frame along its edge.
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (bounds, 1);

    // The framework's layout keeps 80 pixels left of the text for an icon; the icon stands
    // inside them, clear of the box's edges.
    auto textLeft = 25;
    const auto type = alert.getAlertType();

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // A 50 × 50 icon placed 25 px in from the left and 26 px from the top, inside the 80 px
        // that the text leaves free.
        const juce::Rectangle<float> icon (25.0f, 26.0f, 50.0f, 50.0f);
        const bool warning = type == juce::MessageBoxIconType::WarningIcon;

        if (warning)
        {
            juce::Path triangle;
            triangle.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(), icon.getBottom());
            g.setColour (colour (Palette::yellow));
            g.fillPath (triangle.createPathWithRoundedCorners (4.0f));
        }
        else
        {
            g.setColour (colour (Palette::accent));
            g.fillEllipse (icon);
        }

        g.setColour (colour (Palette::background));
        g.setFont (uiFont (30.0f, juce::Font::bold));
        // Warning shows "!", info shows "i" and any other icon type shows "?". Trimming 10 px off
        // the top lowers the "!" into the triangle's wider lower part.
        g.drawText (warning ? "!" : (type == juce::MessageBoxIconType::InfoIcon ? "i" : "?"), icon.withTrimmedTop (warning ? 10.0f : 0.0f), juce::Justification::centred, false);
        textLeft = 25 + 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text starts at textLeft and 30 px down, keeps 25 px clear on the right, and clamps both
    // sizes at zero for very small windows.
    textLayout.draw (g, juce::Rectangle<int> (textLeft, 30, juce::jmax (0, bounds.getWidth() - textLeft - 25), juce::jmax (0, bounds.getHeight() - 30)).toFloat());
}

int VelmiraLookAndFeel::getAlertWindowButtonHeight()
{
    // Every alert button gets a height of 30 px, whatever its text.
    return 30;
}

juce::Font VelmiraLookAndFeel::getAlertWindowTitleFont()
{
    return uiFont (16.0f, juce::Font::bold);
}

juce::Font VelmiraLookAndFeel::getAlertWindowMessageFont()
{
    return uiFont (14.0f, juce::Font::plain);
}

juce::Font VelmiraLookAndFeel::getAlertWindowFont()
{
    return uiFont (13.0f, juce::Font::plain);
}
