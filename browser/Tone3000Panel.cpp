/*
 * Builds and runs the TONE3000 tab. The constructor wires the controls, restores the list kind and
 * gear from the processor's view and posts the first request. reload asks the client for a page,
 * and handleList accepts only the newest answer. Public lists are fetched whole and searched
 * locally; user lists send the search text to the service. A picked card opens a Detail, a picked
 * model is downloaded and handed to the processor, and processor change messages drive
 * checkPendingLoad until that load has ended.
 */
#include "browser/Tone3000Panel.h"

#include "browser/Tone3000Colours.h"
#include "browser/Tone3000Detail.h"
#include "browser/Tone3000Grid.h"
#include "browser/ToneLabels.h"
#include "editor/UiFont.h"
#include "processor/KragmoorProcessor.h"
#include "services/SystemBrowser.h"
#include "services/Translation.h"
#include "tone3000/ServiceConfig.h"

namespace
{
// Used both as the viewport's scroll bar width and as the amount updateLayout subtracts, so cards
// never sit under the bar.
constexpr int scrollBarThickness = 8;
// Every keystroke restarts the timer, so a search runs once typing has paused this long.
constexpr int searchDelayMs = 350;
constexpr int listKinds = 5;

/** The list kinds in the order of t3k::ListKind. */
constexpr const char* kindNames[listKinds] = { "Trending", "Neueste", "Meine Favoriten", "Heruntergeladen", "Eigene Captures" };

// Kinds from favorited onward need an account; by kindNames' order those are the last three
// entries, while Trending and Neueste work signed out and are also the lists filtered locally.
bool needsSignIn (int kind) noexcept
{
    return kind >= (int) t3k::ListKind::favorited;
}

// A case-insensitive substring test; filterLocally handles an empty search itself before calling
// it.
bool mentions (const juce::String& text, const juce::String& part)
{
    return text.containsIgnoreCase (part);
}
} // namespace

//==============================================================================
Tone3000Panel::Tone3000Panel (KragmoorProcessor& processorToServe)
    : processor (processorToServe)
    , client (t3k::Client::shared())
    , grid (std::make_unique<Grid> (client.get()))
{
    titleLabel.setText ("TONE3000", juce::dontSendNotification);
    titleLabel.setFont (uiFont (11.5f, juce::Font::bold).withExtraKerningFactor (0.3f));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (tone3000Colours::link));
    addAndMakeVisible (titleLabel);

    targetLabel.setFont (uiFont (12.0f, juce::Font::italic));
    targetLabel.setColour (juce::Label::textColourId, juce::Colour (tone3000Colours::muted));
    addAndMakeVisible (targetLabel);

    statusLabel.setFont (uiFont (11.5f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (tone3000Colours::muted));
    statusLabel.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (statusLabel);

    // The button only forwards to onClose, and does nothing while the editor has not set it.
    closeButton.setButtonText (i18n::tr ("Zuklappen"));
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    accountButton.onClick = [this]
    { accountClicked(); };
    addAndMakeVisible (accountButton);

    // Item ids are index + 1 because a JUCE ComboBox does not accept id 0; the selected item index
    // therefore equals the ListKind value.
    for (int i = 0; i < listKinds; ++i)
        kindBox.addItem (i18n::tr (kindNames[i]), i + 1);

    // The stored kind is clamped, so a value outside 0..4 in the view selects the nearest end; no
    // notification is sent, so no request is made before the constructor's own posted reload.
    const auto kept = processor.getView();
    kindBox.setSelectedItemIndex (juce::jlimit (0, listKinds - 1, kept.t3kList), juce::dontSendNotification);
    // A new kind is written back to the view so it survives the panel, then the list starts again
    // at page 1.
    kindBox.onChange = [this]
    {
        processor.editView ([kind = kindBox.getSelectedItemIndex()] (auto& view)
                            { view.t3kList = kind; });
        reload (true);
    };
    addAndMakeVisible (kindBox);

    // Item 1, at index 0, stands for gearKeys[0], the empty key; the loop starts at 1 so every
    // item index equals its gearKeys index.
    gearBox.addItem (i18n::tr ("Alle Arten"), 1);

    for (int i = 1; i < (int) gearKeys.size(); ++i)
        gearBox.addItem (t3k::gearLabel (gearKeys[(size_t) i]), i + 1);

    // An unknown or empty stored gear maps to index 0, the "all kinds" item.
    gearBox.setSelectedItemIndex (gearIndexOf (kept.t3kGear), juce::dontSendNotification);
    gearBox.onChange = [this]
    {
        processor.editView ([gear = currentGear()] (auto& view)
                            { view.t3kGear = gear; });
        reload (true);
    };
    addAndMakeVisible (gearBox);

    searchEditor.setTextToShowWhenEmpty (i18n::tr ("In dieser Liste suchen …"), juce::Colour (tone3000Colours::muted));
    searchEditor.setFont (uiFont (13.0f));
    searchEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (tone3000Colours::background));
    searchEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (tone3000Colours::outline));
    searchEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    // Typing only restarts the delay, and Return applies the search at once; applySearch stops the
    // timer, so the two never both run for one change.
    searchEditor.onTextChange = [this]
    { startTimer (searchDelayMs); };
    searchEditor.onReturnKey = [this]
    { applySearch(); };
    addAndMakeVisible (searchEditor);

    catalogButton.setButtonText (i18n::tr ("Im Katalog suchen …"));
    catalogButton.setTooltip (i18n::tr ("Öffnet den ganzen TONE3000-Katalog im Browser – mit Suche, Filtern und Hörproben. Das gewählte Capture erscheint danach hier und lässt sich laden."));
    catalogButton.onClick = [this]
    { openCatalog(); };
    addAndMakeVisible (catalogButton);

    signInButton.setButtonText (i18n::tr ("Bei TONE3000 anmelden"));
    signInButton.setColour (juce::TextButton::buttonColourId, juce::Colour (tone3000Colours::signInButton));
    signInButton.onClick = [this]
    {
        // A successful sign-in reloads fresh, which also closes an open detail and returns to the
        // grid.
        startSignIn ([safeThis = juce::Component::SafePointer<Tone3000Panel> (this)]
                     {
                         if (safeThis != nullptr)
                             safeThis->reload (true); });
    };
    // Hidden at first; updateLayout and openTone decide when it shows.
    addChildComponent (signInButton);

    // A child of the grid, so it scrolls with the cards.
    moreButton.setButtonText (i18n::tr ("Weitere laden"));
    moreButton.setColour (juce::TextButton::buttonColourId, juce::Colour (tone3000Colours::card));
    moreButton.setColour (juce::TextButton::textColourOffId, juce::Colour (tone3000Colours::buttonText));
    moreButton.onClick = [this]
    { reload (false); };
    // Added hidden; updateLayout places it at the bottom of the grid whenever a paged list has
    // further pages.
    grid->addChildComponent (moreButton);

    // The link is opened here rather than by the button, so it goes through SystemBrowser.
    footerLink.setButtonText (i18n::tr ("Captures und Bilder von TONE3000 – " KGM_T3K_WEB_HOST));
    footerLink.setTooltip (siteAddress());
    footerLink.setFont (uiFont (11.5f), false, juce::Justification::centredLeft);
    footerLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (tone3000Colours::link));
    footerLink.onClick = []
    { (void) SystemBrowser::open (siteAddress()); };
    addAndMakeVisible (footerLink);

    grid->onPick = [this] (const t3k::Tone& tone)
    { openTone (tone); };
    // Passing false keeps ownership with the unique_ptrs grid and detail, which is why every
    // switch of the viewed component happens before the shown view is reset.
    viewport.setViewedComponent (grid.get(), false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);
    signInButton.toFront (false); // it stands over the viewport's content

    // The client reports sign-in changes and the processor reports load progress;
    // changeListenerCallback tells the two apart by source.
    client->addChangeListener (this);
    processor.addChangeListener (this);
    updateAccountButton();
    updateTargetLabel();

    // Posted rather than called, so the first request runs after construction; if the panel is
    // deleted first, the safe pointer is null and nothing happens.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<Tone3000Panel> (this)]
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->reload (true); });
}

Tone3000Panel::~Tone3000Panel()
{
    // Listeners and timer are stopped before any view is deleted, and the viewport lets go of its
    // component before detail and grid are reset, so it never holds a deleted child.
    client->removeChangeListener (this);
    processor.removeChangeListener (this);
    stopTimer();
    viewport.setViewedComponent (nullptr, false);
    detail.reset();
    grid.reset();
}

//==============================================================================
void Tone3000Panel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (tone3000Colours::panelFill));
    g.fillRoundedRectangle (bounds, 12.0f);

    g.setColour (juce::Colour (tone3000Colours::cardOutline));
    // Inset by half a pixel so the 1 px outline falls on whole pixels; jmax keeps the size from
    // going negative when the panel is smaller than 1 px.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f), juce::jmax (0.0f, bounds.getHeight() - 1.0f) }, 12.0f, 1.0f);
}

void Tone3000Panel::resized()
{
    // Layout top to bottom: a 26 px row with close (92 px) and account (170 px) at the right, the
    // target line, the two boxes, the search row, then footer and status from the bottom; the
    // viewport gets what remains.
    auto area = getLocalBounds().reduced (12, 8);

    auto top = area.removeFromTop (26);
    closeButton.setBounds (top.removeFromRight (92));
    top.removeFromRight (6);
    accountButton.setBounds (top.removeFromRight (170));
    titleLabel.setBounds (top);

    targetLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (4);

    auto boxes = area.removeFromTop (28);
    // The boxes share the row around a 6 px gap: a 300 px row gives 147 px, 6 px, 147 px.
    kindBox.setBounds (boxes.removeFromLeft (juce::jmax (0, (boxes.getWidth() - 6) / 2)));
    boxes.removeFromLeft (6);
    gearBox.setBounds (boxes);

    area.removeFromTop (6);
    auto search = area.removeFromTop (28);
    catalogButton.setBounds (search.removeFromRight (176));
    search.removeFromRight (6);
    searchEditor.setBounds (search);
    area.removeFromTop (8);

    footerLink.setBounds (area.removeFromBottom (18));
    statusLabel.setBounds (area.removeFromBottom (20));
    area.removeFromBottom (4);
    viewport.setBounds (area);

    // The grid's card size follows the viewport's width, so it is recomputed after every resize.
    updateLayout();
}

void Tone3000Panel::updateLayout()
{
    // Content width leaves room for the scroll bar and 2 px: a 400 px viewport gives 390; before
    // the panel has a size this is 0 or less and nothing is laid out.
    const auto width = viewport.getWidth() - scrollBarThickness - 2;

    if (width <= 0)
        return;

    // The sign-in button is the panel's child standing over the viewport, so it is placed in panel
    // coordinates, 240 px wide and centred on the viewport.
    const auto signInX = viewport.getX() + (viewport.getWidth() - 240) / 2;

    if (detail != nullptr)
    {
        const auto header = detail->headerHeight (width);
        // One 30 px row per model, at least one so the message has room, plus 12 px: a 200 px
        // header with three models gives 302 px.
        detail->setSize (width, header + juce::jmax (detail->models.size(), 1) * 30 + 12);
        detail->repaint();

        if (signInButton.isVisible())
            signInButton.setBounds (signInX, viewport.getY() + header + 40, 240, 34);

        return;
    }

    // Rows round up: 7 cards give 3 rows; each row is a card side of (width - 20) / 3 plus 70 px,
    // so 390 px gives (123 + 70) * 3 = 579, at least 120 for the empty message. This must agree
    // with Grid::cardBounds.
    const auto rows = (grid->tones.size() + 2) / 3;
    auto height = juce::jmax (((width - 20) / 3 + 70) * rows, 120);

    // 46 px below the cards hold the 30 px "more" button with 8 px under it, which is why it sits
    // at height - 38.
    if (moreButton.isVisible())
        height += 46;

    grid->setSize (width, height);

    if (moreButton.isVisible())
        moreButton.setBounds ((width - 180) / 2, height - 38, 180, 30);

    // The prompt appears only for a user list while signed out, 110 px down so it stands below the
    // grid's message.
    const bool askForSignIn = needsSignIn (currentKind()) && ! client->isSignedIn();
    signInButton.setVisible (askForSignIn);

    if (askForSignIn)
        signInButton.setBounds (signInX, viewport.getY() + 110, 240, 34);

    grid->repaint();
}

//==============================================================================
int Tone3000Panel::currentKind() const
{
    // getSelectedItemIndex gives -1 with nothing selected, which the clamp turns into 0, Trending.
    return juce::jlimit (0, listKinds - 1, kindBox.getSelectedItemIndex());
}

juce::String Tone3000Panel::currentGear() const
{
    const auto index = gearBox.getSelectedItemIndex();
    // Item index and gearKeys index match; index 0 and an invalid index both give the empty key,
    // meaning every kind.
    return juce::isPositiveAndBelow (index, (int) gearKeys.size()) ? juce::String (gearKeys[(size_t) index]) : juce::String();
}

int Tone3000Panel::gearIndexOf (const juce::String& gearKey)
{
    // Starts at 1 so the empty key, like any unknown key, falls through to item 0.
    for (int i = 1; i < (int) gearKeys.size(); ++i)
        if (gearKey == gearKeys[(size_t) i])
            return i;

    return 0;
}

std::optional<kgm::Block> Tone3000Panel::selectedBlock() const
{
    // Empty when the view's selected id names no block in the engine.
    return processor.engine.getBlock (processor.getView().selected);
}

void Tone3000Panel::setStatus (const juce::String& text, bool isError)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (isError ? tone3000Colours::error : tone3000Colours::muted));
}

juce::String Tone3000Panel::siteAddress()
{
    return t3k::serviceConfig().baseUrl;
}

//==============================================================================
void Tone3000Panel::reload (bool fresh)
{
    // Every reload returns to the grid first, whatever was open.
    closeDetail();

    const auto kind = currentKind();
    // query records the text this request used, so applySearch can tell whether the text changed
    // since.
    query = searchEditor.getText().trim();
    // Counted before the signed-out exit too, so even that reload makes answers of earlier
    // requests stale.
    const auto requestNumber = ++requestCounter;

    // A user list is never requested while signed out; showTones shows the sign-in text instead.
    if (needsSignIn (kind) && ! client->isSignedIn())
    {
        showTones ({}, false);
        return;
    }

    if (fresh)
    {
        page = 1;
        grid->message = i18n::tr ("Lade die Liste …");
        grid->tones.clear();
        moreButton.setVisible (false); // nothing to extend until the first page is here
        updateLayout();
    }
    else
    {
        // The next page is counted now and taken back in handleList if the request fails.
        ++page;
        moreButton.setEnabled (false); // a second click would skip a page
    }

    setStatus (i18n::tr ("Lade die Liste …"), false);

    // Public lists are fetched without the search text and filtered here; user lists send it to
    // the service.
    const bool filteredHere = ! needsSignIn (kind);

    // The cast relies on the kind box's items following the order of t3k::ListKind.
    client->list ((t3k::ListKind) kind,
                  currentGear(),
                  filteredHere ? juce::String() : query,
                  page,
                  [safeThis = juce::Component::SafePointer<Tone3000Panel> (this), requestNumber, fresh, filteredHere] (bool success, t3k::ToneList list, juce::String error)
                  {
                      if (safeThis != nullptr)
                          safeThis->handleList (requestNumber, fresh, filteredHere, success, list, error);
                  });
}

void Tone3000Panel::handleList (int requestNumber, bool fresh, bool filteredHere, bool success, const t3k::ToneList& list, const juce::String& error)
{
    if (requestNumber != requestCounter)
        return; // a newer reload was made since

    if (! success)
    {
        // The error also becomes the grid's message, which shows when a fresh request left the
        // grid without cards.
        setStatus (error, true);
        grid->message = error;

        if (! fresh)
        {
            // The page never arrived: the next "more" asks for it again.
            --page;
            moreButton.setEnabled (true);
        }

        updateLayout();
        return;
    }

    setStatus ({}, false);

    // A locally filtered answer replaces allTones, and filterLocally always hides "more", so these
    // lists stay on their first page.
    if (filteredHere)
    {
        allTones = list.entries;
        filterLocally();
        return;
    }

    // A fresh answer starts the cards anew, a later page is appended; "more" stays for page 2 of 5
    // but not for 5 of 5.
    auto tones = fresh ? juce::Array<t3k::Tone>() : grid->tones;
    tones.addArray (list.entries);
    showTones (tones, list.paged && list.page < list.totalPages);
}

void Tone3000Panel::showTones (const juce::Array<t3k::Tone>& tones, bool showMore)
{
    closeDetail();

    grid->tones = tones;
    // Any old hover index may now name another card or none.
    grid->hovered = -1;

    // The message shows only while the grid has no cards: "nothing found" when a search is typed,
    // "empty" without one, and the sign-in hint for a user list while signed out.
    if (! needsSignIn (currentKind()) || client->isSignedIn())
        grid->message = searchEditor.getText().trim().isNotEmpty()
                            ? i18n::tr ("Nichts gefunden. Im ganzen Katalog suchen geht über „Im Katalog suchen …“.")
                            : i18n::tr ("Diese Liste ist leer.");
    else
        grid->message = i18n::tr ("Für Favoriten, heruntergeladene und eigene Captures bitte bei TONE3000 anmelden. Trending und Neueste gehen auch ohne Anmeldung.");

    moreButton.setVisible (showMore);
    // Re-enabled here because reload disabled it while a page was on its way.
    moreButton.setEnabled (true);
    updateLayout();
}

void Tone3000Panel::filterLocally()
{
    // Reads the editor rather than query, so it always filters by the text on screen.
    const auto q = searchEditor.getText().trim();
    juce::Array<t3k::Tone> passing;

    // A tone passes when the search text is in its title, creator, makes or tags, ignoring case:
    // "marsh" passes a title "Marshall JCM"; empty text passes every tone.
    for (const auto& tone : allTones)
        if (q.isEmpty() || mentions (tone.title, q) || mentions (tone.creator, q)
            || mentions (tone.makes.joinIntoString (" "), q) || mentions (tone.tags.joinIntoString (" "), q))
            passing.add (tone);

    showTones (passing, false);
}

void Tone3000Panel::timerCallback()
{
    applySearch();
}

void Tone3000Panel::applySearch()
{
    // A JUCE timer repeats until stopped, so it is stopped here for the timer and the Return key
    // alike.
    stopTimer();

    const auto q = searchEditor.getText().trim();

    // Unchanged text after trimming does nothing, for example Return after the timer already
    // applied it, or only added spaces.
    if (q == query)
        return;

    query = q;

    // A user list asks the service again with the new text; a public list is filtered from
    // allTones without a request.
    if (needsSignIn (currentKind()))
        reload (true);
    else
        filterLocally();
}

//==============================================================================
void Tone3000Panel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Processor changes matter only to a pending model load.
    if (source == &processor)
    {
        checkPendingLoad();
        return;
    }

    updateAccountButton();

    // Grid, public list and open detail stay as they are; only a user list is cleared, since the
    // client changed while no account is signed in.
    if (client->isSignedIn() || ! needsSignIn (currentKind()) || detail != nullptr)
        return;

    showTones ({}, false); // a list of the user's own after a sign-out
}

void Tone3000Panel::updateAccountButton()
{
    // While a sign-in runs in the browser, the account button cancels it.
    if (client->flowPending())
    {
        accountButton.setButtonText (i18n::tr ("Anmeldung abbrechen"));
        return;
    }

    if (client->isSignedIn())
    {
        const auto name = client->userName();
        accountButton.setButtonText ((name.isNotEmpty() ? name : i18n::tr ("Angemeldet")) + juce::String::fromUTF8 (" ▾"));
        return;
    }

    accountButton.setButtonText (i18n::tr ("Anmelden"));
}

void Tone3000Panel::updateTargetLabel()
{
    const auto block = selectedBlock();
    juce::String text;

    // Only amp and cab blocks are named; any other or no selection shows the general rule.
    if (block.has_value() && (block->type == kgm::BlockType::amp || block->type == kgm::BlockType::cab))
        text = i18n::trFormat ("Lädt in: {0} ({1})",
                               { block->type == kgm::BlockType::amp ? i18n::tr ("Verstärker") : i18n::tr ("Box"), kgm::laneName (block->lane) });
    else
        text = i18n::tr ("Lädt in den gewählten Block; Modelle in Verstärker, IRs in Boxen");

    targetLabel.setText (text, juce::dontSendNotification);

    if (detail != nullptr)
        detail->repaint();
}

void Tone3000Panel::pickForSelectedBlock()
{
    // The editor has already written the wanted gear into the view; the shown index is kept to see
    // whether it changed.
    const auto wanted = gearIndexOf (processor.getView().t3kGear);
    const auto shown = gearBox.getSelectedItemIndex();

    // No notification, so onChange neither writes the view back nor reloads; the reload below
    // happens only when the gear differs.
    gearBox.setSelectedItemIndex (wanted, juce::dontSendNotification);
    closeDetail();

    if (wanted != shown)
        reload (true);

    updateTargetLabel();

    if (const auto block = selectedBlock())
        setStatus (i18n::trFormat ("Capture für {0} ({1}) wählen – ein Klick auf ein Modell lädt es dorthin.",
                                   { kgm::blockTypeName (block->type), kgm::laneName (block->lane) }),
                   false);
}

void Tone3000Panel::closeDetail()
{
    if (detail == nullptr)
        return;

    // The grid goes back into the viewport before the detail is deleted, so the viewport never
    // points at a deleted component.
    viewport.setViewedComponent (grid.get(), false);
    detail.reset();
    // The grid is sized first so the saved position is not clamped to a smaller grid.
    updateLayout();
    viewport.setViewPosition (savedScroll);
}

//==============================================================================
void Tone3000Panel::startSignIn (std::function<void()> onDone)
{
    setStatus (i18n::tr ("Warte auf die Anmeldung im Browser …"), false);

    // Two empty arguments here, where openCatalog passes a selection request and the gear.
    client->startFlow ({}, {}, [safeThis = juce::Component::SafePointer<Tone3000Panel> (this), onDone = std::move (onDone)] (t3k::Client::FlowResult result, int, juce::String message)
                       {
                           if (safeThis == nullptr)
                               return;

                           // Every result ends the pending flow, so the button leaves its cancel
                           // text.
                           safeThis->updateAccountButton();

                           switch (result)
                           {
                               case t3k::Client::FlowResult::success:
                                   safeThis->setStatus (i18n::tr ("Angemeldet."), false);
                                   if (onDone)
                                       onDone();
                                   break;

                               case t3k::Client::FlowResult::cancelled:
                                   safeThis->setStatus (i18n::tr ("Anmeldung abgebrochen."), false);
                                   break;

                               case t3k::Client::FlowResult::failed:
                               default:
                                   safeThis->setStatus (i18n::trFormat ("Anmeldung fehlgeschlagen: {0}", { message }), true);
                                   break;
                           } });

    // Run once the flow has started, so the button shows "cancel" while it waits.
    updateAccountButton();
}

void Tone3000Panel::accountClicked()
{
    if (client->flowPending())
    {
        client->cancelFlow();
        return;
    }

    // Menu choices and sign-in results arrive after this call returns, possibly after the panel is
    // gone.
    const juce::Component::SafePointer<Tone3000Panel> safeThis (this);

    if (client->isSignedIn())
    {
        juce::PopupMenu menu;
        menu.addItem (1, i18n::tr ("Mein Profil auf TONE3000"));
        menu.addItem (2, i18n::tr ("Abmelden"));
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&accountButton),
                            [safeThis] (int itemId)
                            {
                                if (safeThis != nullptr)
                                    safeThis->accountMenuChosen (itemId);
                            });
        return;
    }

    startSignIn ([safeThis]
                 {
                     // Only a user list changes with sign-in, so a public list is left as it is.
                     if (safeThis != nullptr && needsSignIn (safeThis->currentKind()))
                         safeThis->reload (true); });
}

void Tone3000Panel::accountMenuChosen (int itemId)
{
    if (itemId == 1)
    {
        (void) SystemBrowser::open (siteAddress() + "/profile");
        return;
    }

    if (itemId != 2)
        return;

    // Storing empty tokens is the sign-out.
    client->storeTokens ({}, true);
    setStatus (i18n::tr ("Abgemeldet."), false);

    // A user list is cleared to the signed-out message; a public list stays.
    if (needsSignIn (currentKind()))
        showTones ({}, false);
}

void Tone3000Panel::openCatalog()
{
    setStatus (i18n::tr ("Der Katalog ist im Browser geöffnet – dort ein Capture wählen …"), false);

    // Success with a tone id opens that tone; success without one means the user signed in but
    // picked nothing.
    client->startFlow ("select_tone", currentGear(), [safeThis = juce::Component::SafePointer<Tone3000Panel> (this)] (t3k::Client::FlowResult result, int toneId, juce::String message)
                       {
                           if (safeThis == nullptr)
                               return;

                           safeThis->updateAccountButton();

                           switch (result)
                           {
                               case t3k::Client::FlowResult::success:
                                   if (toneId > 0)
                                       safeThis->openToneId (toneId);
                                   else
                                       safeThis->setStatus (i18n::tr ("Angemeldet, aber kein Capture gewählt."), false);
                                   break;

                               case t3k::Client::FlowResult::cancelled:
                                   safeThis->setStatus (i18n::tr ("Auswahl abgebrochen."), false);
                                   break;

                               case t3k::Client::FlowResult::failed:
                               default:
                                   safeThis->setStatus (i18n::trFormat ("Anmeldung fehlgeschlagen: {0}", { message }), true);
                                   break;
                           } });

    updateAccountButton();
}

void Tone3000Panel::openToneId (int toneId)
{
    setStatus (i18n::tr ("Lade das Capture …"), false);

    // The tone is fetched by id, then shown as if its card had been clicked.
    client->tone (toneId, [safeThis = juce::Component::SafePointer<Tone3000Panel> (this)] (bool success, t3k::Tone tone, juce::String error)
                  {
                      if (safeThis == nullptr)
                          return;

                      if (! success)
                      {
                          safeThis->setStatus (error, true);
                          return;
                      }

                      safeThis->setStatus ({}, false);
                      safeThis->openTone (tone); });
}

void Tone3000Panel::openTone (const t3k::Tone& tone)
{
    // The grid's position, to return to; a detail replacing another keeps the grid's.
    if (detail == nullptr)
        savedScroll = viewport.getViewPosition();

    const juce::Component::SafePointer<Tone3000Panel> safeThis (this);

    // A new detail each time; the previous one is deleted below.
    auto opened = std::make_unique<Detail> (client.get(), &processor);
    opened->tone = tone;

    // The back button never deletes its own detail from inside its click.
    opened->onBack = [safeThis]
    {
        juce::MessageManager::callAsync ([safeThis]
                                         {
                                             if (safeThis != nullptr)
                                                 safeThis->closeDetail(); });
    };

    // Loads with the tone of the detail open at the click, and nothing when the detail has closed
    // meanwhile.
    opened->onPick = [safeThis] (const t3k::Model& model)
    {
        if (safeThis != nullptr && safeThis->detail != nullptr)
            safeThis->loadModel (t3k::Tone (safeThis->detail->tone), model);
    };

    // The new detail is placed in the viewport before the old one is deleted.
    auto replaced = std::exchange (detail, std::move (opened));
    viewport.setViewedComponent (detail.get(), false);
    replaced.reset();

    signInButton.setVisible (false);
    updateLayout();
    // Sized by updateLayout, then shown from its top.
    viewport.setViewPosition (0, 0);

    // Formats the processor cannot load get a message and no request for models.
    if (! isLoadableTone (tone))
    {
        detail->loading = false;
        detail->message = i18n::trFormat ("Format {0} kann der Kragmoor nicht laden (nur NAM und IRs).", { formatLabel (tone) });
        detail->repaint();
        return;
    }

    if (! client->isSignedIn())
    {
        detail->loading = false;
        detail->message = i18n::tr ("Zum Anzeigen und Laden der Modelle bitte bei TONE3000 anmelden.");
        // Placed under the header by updateLayout; its click signs in and then reloads fresh,
        // which returns to the grid.
        signInButton.setVisible (true);
        updateLayout();
        return;
    }

    client->models (tone, [safeThis, toneId = tone.id] (bool success, juce::Array<t3k::Model> models, juce::String error)
                    {
                        // Comparing tone ids also drops an answer meant for a detail that another
                        // tone has replaced.
                        if (safeThis == nullptr || safeThis->detail == nullptr || safeThis->detail->tone.id != toneId)
                            return; // the panel, or the detail it was asked for, is gone

                        auto& shown = *safeThis->detail;
                        shown.loading = false;

                        if (success)
                            shown.models = models;
                        else
                            shown.message = error;

                        // The detail's height depends on its model count, so it is resized once
                        // models arrive.
                        safeThis->updateLayout(); });
}

void Tone3000Panel::loadModel (const t3k::Tone& tone, const t3k::Model& model)
{
    const juce::Component::SafePointer<Tone3000Panel> safeThis (this);

    if (! client->isSignedIn())
    {
        // Tone and model are copied into the callback, so the same load is retried after a
        // successful sign-in.
        startSignIn ([safeThis, tone, model]
                     {
                         if (safeThis != nullptr)
                             safeThis->loadModel (tone, model); });
        return;
    }

    if (detail != nullptr)
    {
        // Marks the row of the model being downloaded; -1 when the model is not among the detail's
        // rows.
        detail->loadingRow = -1;

        for (int row = 0; row < detail->models.size(); ++row)
            if (detail->models.getReference (row).id == model.id)
            {
                detail->loadingRow = row;
                break;
            }

        detail->repaint();
    }

    setStatus (i18n::trFormat ("Lade {0} …", { model.name }), false);

    client->download (tone, model, [safeThis, tone, model] (bool success, juce::File file, juce::String error)
                      {
                          if (safeThis == nullptr)
                              return;

                          // The row mark is cleared whether the download worked or not.
                          if (safeThis->detail != nullptr)
                          {
                              safeThis->detail->loadingRow = -1;
                              safeThis->detail->repaint();
                          }

                          if (success)
                              safeThis->loadDownloaded (tone, model, file);
                          else
                              safeThis->setStatus (error, true); });
}

void Tone3000Panel::loadDownloaded (const t3k::Tone& tone, const t3k::Model& model, const juce::File& file)
{
    // The processor picks the block for the file; a negative id means none fits.
    const auto id = processor.blockForFile (file);

    if (id < 0)
    {
        setStatus (i18n::tr ("Kein passender Block für diese Datei."), true);
        return;
    }

    // The block is selected before loading, so the target line names where the file went.
    processor.editView ([id] (auto& view)
                        { view.selected = id; });
    processor.loadIntoBlock (id, file);

    // Models load in the background: the line says "loaded" once the block holds the file,
    // or shows the processor's error when the load failed.
    pendingLoad = { id, file.getFullPathName(), i18n::trFormat ("Geladen: {0} – {1} (von {2})", { tone.title, model.name, tone.creator }) };
    // Checked at once too, for a load that already ended before any change message.
    checkPendingLoad();

    updateTargetLabel();
}

void Tone3000Panel::checkPendingLoad()
{
    if (pendingLoad.blockId < 0)
        return;

    const auto block = processor.engine.getBlock (pendingLoad.blockId);

    // Still loading: the next processor change message checks again.
    if (block.has_value() && processor.engine.isLoading (block->id))
        return;

    // Every end of the load replaces "Lade …": loaded, the processor's error, the block gone
    // (removed while its model loaded), or another file that took the block's place meanwhile.
    if (! block.has_value())
        setStatus (i18n::tr ("Block fehlt"), true);
    else if (processor.statusIsError)
        setStatus (processor.getStatus(), true);
    else if (block->file == pendingLoad.path)
        setStatus (pendingLoad.loadedText, false);
    else
        setStatus ({}, false);

    // Cleared, so later processor changes report nothing more for this load.
    pendingLoad = {};
}
