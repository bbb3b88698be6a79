#pragma once

#include "browser/Tone3000Panel.h"

/** One tone at length: picture, title, creator, facts, counts, makes and tags, description,
    and below them the tone's model files as rows, the row of the file loaded in the selected
    block marked. A back button returns to the grid and a page button opens the tone's page at
    the service. It paints what the panel put into it, asks only the picture cache for itself,
    and reports a click on a row. The panel sizes it (headerHeight() plus the rows).
    Message thread.
*/
class Tone3000Panel::Detail : public juce::Component
{
public:
    /** Both are borrowed and must outlive the detail (either may be null). */
    Detail (t3k::Client* pictureSource, KragmoorProcessor* processorToShow);
    ~Detail() override;

    /** The row whose rectangle contains `point`, or -1. */
    [[nodiscard]] int rowAt (juce::Point<int> point) const;

    /** Where the rows start for `width`: 242 without a description, else the description's
        height rounded up plus 254. */
    [[nodiscard]] int headerHeight (int width) const;

    /** The description (trimmed, cut after 700 characters) laid out for `width`. */
    [[nodiscard]] juce::TextLayout descriptionLayout (int width) const;

    /** The description as shown: trimmed, and cut to 700 characters followed by "…". */
    [[nodiscard]] juce::String descriptionText() const;

    //==============================================================================
    t3k::Tone tone;                                 ///< the tone shown
    juce::Array<t3k::Model> models;                 ///< the rows, in display order
    bool loading = true;                            ///< the models are still being fetched
    juce::String message;                           ///< shown instead of rows: an error or a hint
    int loadingRow = -1;                            ///< the row being downloaded, -1 for none
    int hoveredRow = -1;                            ///< the row under the pointer, -1 for none
    std::function<void()> onBack;                   ///< the back button
    std::function<void (const t3k::Model&)> onPick; ///< a click on a row
    juce::TextButton backButton;
    juce::TextButton pageButton;
    t3k::Client* client = nullptr;          ///< not owned; only for pictures
    KragmoorProcessor* processor = nullptr; ///< not owned; finds the selected block's file

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;

private:
    void paintHeader (juce::Graphics& g, int width);
    void paintRows (juce::Graphics& g, int width, int top);
    [[nodiscard]] juce::String loadedFilePath() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Detail)
};
