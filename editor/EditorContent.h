#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The component that fills the editor window in its design space and holds every other part
    of the interface; the editor scales it as a whole. It paints the window's backdrop: the
    background, the coloured top strip, the maker's badge and wordmark, the product title and
    subtitle, the frames of the block bar, the main area and the bottom row, the main area's
    headings, the status line and the highlight while files are dragged over the window.

    It decides none of its texts or rectangles: the editor's layout sets the frames, its
    refresh the texts and its drag handlers the highlight. Message thread.
*/
class EditorContent : public juce::Component
{
public:
    /** Parses the embedded badge drawing; a drawing that does not parse leaves no badge. */
    EditorContent();

    //==============================================================================
    std::unique_ptr<juce::Drawable> badge; ///< the maker's badge, or empty
    juce::Rectangle<int> chainFrame;       ///< the frame around the block bar
    juce::Rectangle<int> mainFrame;        ///< the frame of the main area
    juce::Rectangle<int> bottomFrame;      ///< the frame of the bottom row
    int browserWidth = 0;                  ///< width of the browser column, 0 while closed
    juce::String statusText;               ///< the status line
    juce::String blockTitle;               ///< heading of the main frame's left column
    juce::String sectionTitle;             ///< heading of the main frame's right column
    bool statusIsError = false;            ///< the status line reports an error
    bool dropHover = false;                ///< files are being dragged over the window

    //==============================================================================
    /** The product title's band in the header for a title `titleWidth` pixels wide: where the
        text starts and the two rules beside it, as (x, width) pairs. */
    struct TitleBand
    {
        float textX = 0.0f;
        juce::Rectangle<float> leftRule, rightRule;
    };

    /** The title band for a title of that width. */
    [[nodiscard]] static TitleBand titleBand (float titleWidth) noexcept;

    /** Where the product's subtitle may be drawn: left of the header's buttons, one line at
        its top or two lines when the text needs them. */
    [[nodiscard]] static juce::Rectangle<int> subtitleArea() noexcept;

    /** Where the status line lies within a block-bar frame. */
    [[nodiscard]] static juce::Rectangle<int> statusArea (juce::Rectangle<int> frame) noexcept;

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;

private:
    void paintHeader (juce::Graphics&) const;
    void paintFrames (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorContent)
};
