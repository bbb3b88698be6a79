#pragma once

#include "tone3000/Client.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class KragmoorProcessor;

namespace kgm
{
struct Block;
}

/** The TONE3000 tab of the browser column: the service's catalogue in a grid of cards, one
    tone's models in a detail view, sign-in, the catalogue pick in the system browser, and
    loading a picked model into the matching block.

    It takes the shared client when it is built and holds it until it goes, listens to its
    sign-in changes, and keeps the list kind and gear filter in the processor's view fields.
    Every answer of the client comes back to a callback that holds only a safe pointer to the
    panel, so an answer that arrives after the panel was deleted does nothing; list answers
    carry the number of their request, so only the newest request changes the grid.

    Message thread only.
*/
class Tone3000Panel : public juce::Component
    , public juce::ChangeListener
    , public juce::Timer
{
public:
    /** The cards of a tone list (browser/Tone3000Grid.h). */
    class Grid;

    /** One tone at length with its models as rows (browser/Tone3000Detail.h). */
    class Detail;

    /** Builds the panel for `processor`, which must outlive it, and posts the first list
        request. */
    explicit Tone3000Panel (KragmoorProcessor& processor);

    /** Stops listening and drops every view; answers that arrive later do nothing. */
    ~Tone3000Panel() override;

    //==============================================================================
    /** Called by the "Zuklappen" button; set by the editor. */
    std::function<void()> onClose;

    /** Requests the current list: `fresh` starts again at page 1 and returns to the grid;
        otherwise the next page is fetched and appended to the cards. */
    void reload (bool fresh);

    /** Returns from a tone's detail to the grid at the scroll position it had; nothing while
        the grid is shown. */
    void closeDetail();

    /** Rewrites the line that names the block a picked file goes into, from the selected
        block; an open detail repaints its rows. */
    void updateTargetLabel();

    /** Called after the editor selected a block and set the processor's gear for a pick from
        the catalogue: takes that gear into the filter, shows the grid (reloading it when the
        gear changed) and prompts for a capture for the block. */
    void pickForSelectedBlock();

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    friend struct Tone3000PanelTestAccess;

    /** The gear keys of the filter's items; item 0, the empty key, shows every kind. */
    static constexpr std::array<const char*, 6> gearKeys { "", "amp", "amp-cab", "pedal", "cab", "outboard" };

    /** A model handed to the processor, until its load ended. */
    struct PendingLoad
    {
        int blockId = -1;
        juce::String path;
        juce::String loadedText;
    };

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    //==============================================================================
    /** The panel's own status line: normal or in the error colour; empty clears it. */
    void setStatus (const juce::String& text, bool isError);
    /** Returns to the grid and shows `tones`, with the empty-list text that fits. */
    void showTones (const juce::Array<t3k::Tone>& tones, bool showMore);
    /** Sizes the grid or the detail and places the sign-in and "more" buttons. */
    void updateLayout();
    void updateAccountButton();
    /** Shows the tones of the last open list that match the search text. */
    void filterLocally();
    /** Applies a changed search text: filters an open list, asks again for a user list. */
    void applySearch();
    void handleList (int requestNumber, bool fresh, bool filteredHere, bool success, const t3k::ToneList& list, const juce::String& error);
    [[nodiscard]] int currentKind() const;
    [[nodiscard]] juce::String currentGear() const;
    [[nodiscard]] static int gearIndexOf (const juce::String& gearKey);
    [[nodiscard]] std::optional<kgm::Block> selectedBlock() const;

    //==============================================================================
    /** Signs in through the system browser; `onDone` runs after a successful sign-in. */
    void startSignIn (std::function<void()> onDone);
    void accountClicked();
    void accountMenuChosen (int itemId);
    /** Lets the user pick a capture in the service's catalogue in the system browser. */
    void openCatalog();
    void openToneId (int toneId);
    /** Shows `tone` in a new detail and asks for its models when it can be loaded. */
    void openTone (const t3k::Tone& tone);
    /** Downloads `model` (signing in first when needed) and loads it into its block. */
    void loadModel (const t3k::Tone& tone, const t3k::Model& model);
    void loadDownloaded (const t3k::Tone& tone, const t3k::Model& model, const juce::File& file);
    /** Reports the end of the load handed to the processor last: loaded, or its error. */
    void checkPendingLoad();

    /** The service's web site: the base address the client talks to. */
    [[nodiscard]] static juce::String siteAddress();

    //==============================================================================
    KragmoorProcessor& processor;
    std::shared_ptr<t3k::Client> client;

    juce::Label titleLabel, targetLabel, statusLabel;
    juce::TextButton accountButton, closeButton, catalogButton, signInButton, moreButton;
    juce::ComboBox kindBox, gearBox;
    juce::TextEditor searchEditor;
    juce::HyperlinkButton footerLink;
    juce::Viewport viewport;
    std::unique_ptr<Grid> grid;
    std::unique_ptr<Detail> detail;

    juce::Array<t3k::Tone> allTones; // the last Trending or Neueste answer, before the search
    int page = 1;
    int requestCounter = 0;
    juce::String query;
    juce::Point<int> savedScroll;
    PendingLoad pendingLoad;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tone3000Panel)
};
