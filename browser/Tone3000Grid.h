#pragma once

#include "browser/Tone3000Panel.h"

/** The tones of a list as cards in three columns: picture, gear chip, title, creator and file
    count. It paints what the panel put into it, asks the client's picture cache for the
    pictures of the cards it paints, and reports a click on a card. The panel sets its width;
    its height follows from the number of cards. Message thread.
*/
class Tone3000Panel::Grid : public juce::Component
{
public:
    /** `pictureSource` is the panel's client; it must outlive the grid (may be null). */
    explicit Grid (t3k::Client* pictureSource);
    ~Grid() override;

    /** The card that contains `point` (left and top edges inclusive), or -1. */
    [[nodiscard]] int indexAt (juce::Point<int> point) const;

    /** The rectangle of card `index` for the present width: a square picture over 60 px of
        text; cards and rows 10 px apart. */
    [[nodiscard]] juce::Rectangle<int> cardBounds (int index) const;

    /** The side of a card for the present width: (width - 20) / 3; 0 or less draws nothing. */
    [[nodiscard]] int cardSide() const;

    //==============================================================================
    juce::Array<t3k::Tone> tones;                  ///< the cards, in display order
    juce::String message;                          ///< shown while there are no cards
    int hovered = -1;                              ///< the card under the pointer, -1 for none
    std::function<void (const t3k::Tone&)> onPick; ///< a click on a card
    t3k::Client* client = nullptr;                 ///< not owned; only for pictures

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void mouseMove (const juce::MouseEvent&) override;
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;

private:
    void paintCard (juce::Graphics& g, int index, juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Grid)
};
