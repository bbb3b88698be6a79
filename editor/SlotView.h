#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The card of the selected block: a dark rounded panel with a title, an optional badge at the
    right of the title, an optional picture and a few lines of facts. It decides no text
    itself; the editor's refresh fills it and it repaints only when something changed.
    No timer, no listener, no mouse handling. Message thread.
*/
class SlotView : public juce::Component
{
public:
    SlotView() = default;

    /** Stores a title, the fact lines in display order, a badge text (empty: no badge) and
        whether the title is a hint (drawn dimmed and italic). Repaints only when any of them
        differs from what is shown. */
    void setContent (const juce::String& newTitle, const juce::StringArray& newLines, const juce::String& newBadge, bool isPlaceholder);

    /** Stores the picture of a catalogue capture (null: none); repaints only when it is not the
        same image (the same pixel data, or both null). */
    void setPicture (const juce::Image& newPicture);

    //==============================================================================
    /** The shown title, lines, badge, hint flag and picture. */
    [[nodiscard]] const juce::String& getTitle() const noexcept { return title; }
    [[nodiscard]] const juce::StringArray& getLines() const noexcept { return lines; }
    [[nodiscard]] const juce::String& getBadge() const noexcept { return badge; }
    [[nodiscard]] bool isPlaceholder() const noexcept { return placeholder; }
    [[nodiscard]] const juce::Image& getPicture() const noexcept { return picture; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;

private:
    juce::Image picture;
    juce::String title;
    juce::String badge;
    juce::StringArray lines;
    bool placeholder = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotView)
};
