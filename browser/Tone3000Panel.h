#pragma once

#include "tone3000/Client.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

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

    struct GearChoice
    {
        const char* key;
        const char* german; // the label of "all kinds"; the others come from t3k::gearLabel
    };

    /** The gear filter's items: index 0 shows every kind. */
    static constexpr std::array<GearChoice, 6> gearKeys { {
        { "", "Alle Arten" },
        { "amp", nullptr },
        { "amp-cab", nullptr },
        { "pedal", nullptr },
        { "cab", nullptr },
        { "outboard", nullptr },
    } };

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
    void setStatus (const juce::String& text, bool isError);
    void showTones (const juce::Array<t3k::Tone>& tones, bool showMore);
    void updateLayout();
    void updateAccountButton();
    void filterLocally();
    void applySearch();
    void handleList (int requestNumber, bool fresh, bool filteredHere, bool success, const t3k::ToneList& list, const juce::String& error);
    [[nodiscard]] int currentKind() const;
    [[nodiscard]] juce::String currentGear() const;
    [[nodiscard]] static int gearIndexOf (const juce::String& gearKey);
    [[nodiscard]] const kgm::Block* selectedBlock() const;

    //==============================================================================
    void startSignIn (std::function<void()> onDone);
    void accountClicked();
    void accountMenuChosen (int itemId);
    void openCatalog();
    void openToneId (int toneId);
    void openTone (const t3k::Tone& tone);
    void loadModel (const t3k::Tone& tone, const t3k::Model& model);
    void loadDownloaded (const t3k::Tone& tone, const t3k::Model& model, const juce::File& file);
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
