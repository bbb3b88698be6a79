#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kgmtest
{
/** One word as a component's painting drew it: glyphs set one after the other in one font on
    one base line, up to a blank or a jump. Blanks are not drawn, so they separate words. */
struct DrawnWord
{
    const juce::Component* painter = nullptr; ///< whose paint() or paintOverChildren() drew it
    bool overChildren = false;                ///< drawn by paintOverChildren()
    juce::String text;
    juce::Rectangle<float> box;   ///< advance widths by ascent and descent, root coordinates
    juce::Rectangle<float> clip;  ///< bounds of the clip region when it was drawn, root coordinates
    float fontHeight = 0.0f;      ///< in root pixels
    float horizontalScale = 1.0f; ///< below 1: squeezed to fit
    float blankWidth = 0.0f;      ///< a blank's advance in that font, root pixels
    float letterSpacing = 0.0f;   ///< the font's extra kerning after each glyph, root pixels
};

/** Paints a component tree as the framework does (each component's paint(), its visible children
    clipped to their bounds, then paintOverChildren()) into an image, and returns every word
    drawn, in drawing order. The root's own position and transform are left out: root
    coordinates are the root's local ones. Message thread. */
[[nodiscard]] std::vector<DrawnWord> recordWords (juce::Component& root);

/** What the audit leaves alone. */
struct TextAuditOptions
{
    /** Components whose texts are the user's own (file names, paths, preset names), with their
        children: their painting may squeeze and shorten them, so only overlaps count there. */
    juce::Array<const juce::Component*> userTexts;

    /** Children that lie over their parent's painted texts on purpose. A child that paints
        nothing over a text (a transparent link, say) needs no mention here. */
    juce::Array<const juce::Component*> overlays;

    /** The interface's texts in the shown language. A drawn phrase that is the beginning of
        one of them, but none of them itself, was cut short without an ellipsis. */
    juce::StringArray knownTexts;

    /** Select every item of every visible combo box in turn and check its text too. */
    bool everyChoice = true;
};

/** Finds every text of a component tree that does not fit its place, in the interface's own
    fonts (whatever the look and feel and the painting code choose):
    - cut short with the framework's "..." (or, for a known text, without it) or running past
      its control's edge;
    - squeezed horizontally, or drawn in a smaller font than the look and feel gives the control
      (text buttons and labels shrink a text that does not fit), at the scale the root shows the
      control at (a root may hold a scaled content);
    - painted by a component under one of its visible children that paints over it;
    - overlapping, touching or crowding another text on the same line. Two texts in one font
      read as one unless a blank as the font sets it lies between them: the blank's advance
      with the letter spacing on both sides of it. Words drawn one after the other by one
      painter in one font a whole number of blanks apart count as one text. A text in another
      font or size (a note's octave), or a sign without letters or digits ("★"), must keep
      half a blank of the smaller font.
    Returns one readable line per fault; empty when every text fits. Message thread. */
[[nodiscard]] juce::StringArray findTextFaults (juce::Component& root, const TextAuditOptions& options = {});

/** A short name of a component for fault messages: its id, name or text, and its bounds. */
[[nodiscard]] juce::String describeComponent (const juce::Component& component);
} // namespace kgmtest
