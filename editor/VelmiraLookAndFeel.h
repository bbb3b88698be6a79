#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark blue look of the whole window. The editor sets it on itself, so every panel inside
    inherits it: its colour table, the fonts of labels, buttons, combo boxes, menus and slider
    bubbles (all through uiFont()), and the drawing of buttons, combo boxes, sliders and file
    rows. Alert boxes asked for through it (AlertBox) carry a look of their own with the same
    colours, fonts and an icon drawn inside the box. Message thread; keeps no state beyond the
    colour table set in the constructor.
*/
class VelmiraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    //==============================================================================
    /** The palette of the interface (ARGB). */
    struct Colours
    {
        static constexpr juce::uint32 background = 0xff061430;
        static constexpr juce::uint32 accent = 0xff2aa7ff;
        static constexpr juce::uint32 outline = 0xff2f5f9e;
        static constexpr juce::uint32 light = 0xff8fd0ff;
        static constexpr juce::uint32 text = 0xffcfe3ff;
        static constexpr juce::uint32 white = 0xffffffff;
        static constexpr juce::uint32 gradientTop = 0xff12386e;
        static constexpr juce::uint32 gradientBottom = 0xff0a2147;
        static constexpr juce::uint32 track = 0xff1d3b66;
        static constexpr juce::uint32 yellow = 0xffffcf3f;
        static constexpr juce::uint32 orange = 0xffff7a2a;
        static constexpr juce::uint32 dim = 0xffa9bbd6;
        static constexpr juce::uint32 black = 0xff000000;
    };

    /** Sets the colour table over LookAndFeel_V4's default scheme. */
    VelmiraLookAndFeel();

    //==============================================================================
    /** @internal */
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** @internal */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    /** @internal */
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription, const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    /** @internal */
    juce::Font getPopupMenuFont() override;
    /** @internal */
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    /** @internal */
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    /** @internal */
    juce::Font getLabelFont (juce::Label&) override;
    /** @internal */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    /** @internal */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    /** @internal */
    juce::Label* createSliderTextBox (juce::Slider&) override;
    /** @internal */
    juce::Font getSliderPopupFont (juce::Slider&) override;
    /** @internal */
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    /** @internal */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1, const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType iconType, int numButtons, juce::Component* associatedComponent) override;
    /** @internal */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    /** @internal */
    int getAlertWindowButtonHeight() override;
    /** @internal */
    juce::Font getAlertWindowTitleFont() override;
    /** @internal */
    juce::Font getAlertWindowMessageFont() override;
    /** @internal */
    juce::Font getAlertWindowFont() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmiraLookAndFeel)
};
