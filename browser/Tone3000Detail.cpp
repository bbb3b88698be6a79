/*
 * Paints one tone's header and its model rows, and turns pointer positions into row indices.
 * headerHeight(), rowAt(), paint() and paintRows() share one geometry: the rows start at
 * headerHeight(width) and repeat every rowPitch pixels, each rowHeight tall, so what is drawn and
 * what is hit always agree. The description is laid out anew from descriptionText() on every call,
 * and its height moves all the rows. Pictures come from the client's image cache, whose callback
 * repaints through a SafePointer. The loaded row is found by comparing each model's download
 * target with the file of the processor's selected block.
 */
#include "browser/Tone3000Detail.h"

#include "browser/Tone3000Colours.h"
#include "browser/ToneLabels.h"
#include "editor/UiFont.h"
#include "processor/KragmoorProcessor.h"
#include "services/SystemBrowser.h"
#include "services/Translation.h"
#include "tone3000/Library.h"

namespace
{
// Rows are 28 pixels tall on a 30 pixel pitch, leaving a 2 pixel gap. With rows starting at 242,
// row 1 spans 272 to 299, and a point at y 270 or 271 hits no row.
constexpr int rowHeight = 28;
constexpr int rowPitch = 30;
// Limit in characters on the shown description; longer text is cut and ends in an ellipsis.
constexpr int maxDescriptionLength = 700;

void styleButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (tone3000Colours::card));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (tone3000Colours::buttonText));
}
} // namespace

Tone3000Panel::Detail::Detail (t3k::Client* pictureSource, KragmoorProcessor* processorToShow)
    : client (pictureSource)
    , processor (processorToShow)
{
    backButton.setButtonText (juce::String::fromUTF8 ("← ") + i18n::tr ("Zurück"));
    pageButton.setButtonText (i18n::tr ("Auf TONE3000 ansehen"));
    styleButton (backButton);
    styleButton (pageButton);

    backButton.onClick = [this]
    {
        if (onBack)
            onBack();
    };

    // The address comes from the service: only an http(s) page is handed to the browser.
    pageButton.onClick = [this]
    {
        if (tone.url.isNotEmpty())
            (void) SystemBrowser::open (tone.url);
    };

    addAndMakeVisible (backButton);
    addAndMakeVisible (pageButton);
}

Tone3000Panel::Detail::~Detail() = default;

juce::String Tone3000Panel::Detail::descriptionText() const
{
    auto text = tone.description.trim();

    // Example: an 800 character description keeps its first 700 characters, drops trailing blanks
    // and gets "…", so the result has at most 701 characters.
    if (text.length() > maxDescriptionLength)
        text = text.substring (0, maxDescriptionLength).trimEnd() + juce::String::fromUTF8 ("…");

    return text;
}

juce::TextLayout Tone3000Panel::Detail::descriptionLayout (int width) const
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    text.append (descriptionText(), uiFont (12.0f), juce::Colour (tone3000Colours::buttonText));

    juce::TextLayout layout;
    // The height limit is so large that the whole text wraps to the width; the caller reads the
    // resulting height.
    layout.createLayout (text, (float) width, 10000000.0f);
    return layout;
}

int Tone3000Panel::Detail::headerHeight (int width) const
{
    // The description is drawn from y 218. With one, the rows start 36 pixels below its end: a
    // layout 40.3 pixels high rounds up to 41, giving 218 + 41 + 36 = 295. The section label sits
    // 22 pixels above that.
    if (tone.description.trim().isEmpty())
        return 242;

    return (int) std::ceil (descriptionLayout (width).getHeight()) + 254;
}

int Tone3000Panel::Detail::rowAt (juce::Point<int> point) const
{
    // A point outside the width, or an empty model list, misses without the description being laid
    // out.
    if (point.x < 0 || point.x >= getWidth() || models.isEmpty())
        return -1;

    const auto top = headerHeight (getWidth());

    // Each row is tested in turn. A point in the gap between two rows, above the first or below
    // the last returns -1.
    for (int k = 0; k < models.size(); ++k)
    {
        const auto rowTop = top + rowPitch * k;

        if (point.y >= rowTop && point.y < rowTop + rowHeight)
            return k;
    }

    return -1;
}

void Tone3000Panel::Detail::resized()
{
    backButton.setBounds (0, 0, 100, 26);
    pageButton.setBounds (getWidth() - 170, 0, 170, 26);
}

juce::String Tone3000Panel::Detail::loadedFilePath() const
{
    // Without a processor, the empty path marks no row as loaded.
    if (processor == nullptr)
        return {};

    // No block at the selected index also gives the empty path.
    if (const auto block = processor->engine.getBlock (processor->getSelectedBlock()))
        return block->file;

    return {};
}

void Tone3000Panel::Detail::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    paintHeader (g, width);

    const auto top = headerHeight (width);
    // Tones whose format is "ir" get the impulse response heading; every other format is labelled
    // as models.
    const auto section = tone.format == "ir" ? i18n::tr ("IRS – KLICK LÄDT IN DIE BOX") : i18n::tr ("MODELLE – KLICK LÄDT IN DEN VERSTÄRKER");
    g.setColour (juce::Colour (tone3000Colours::link));
    g.setFont (uiFont (11.5f, juce::Font::bold).withExtraKerningFactor (0.2f));
    g.drawText (section, 0, top - 22, width, 18, juce::Justification::centredLeft, true);

    if (models.isEmpty())
    {
        g.setFont (uiFont (12.5f, juce::Font::italic));
        // The colour follows the message alone, while the text below prefers the loading hint over
        // the message, and the message over the empty-list hint.
        g.setColour (juce::Colour (message.isEmpty() ? tone3000Colours::muted : tone3000Colours::error));
        const auto text = loading ? i18n::tr ("Lade die Liste …")
                                  : (message.isNotEmpty() ? message : i18n::tr ("Keine ladbaren Modelle in diesem Capture."));
        g.drawFittedText (text, { 0, top, width, 60 }, juce::Justification::topLeft, 2, 1.0f); // wraps, unsqueezed
        return;
    }

    paintRows (g, width, top);
}

void Tone3000Panel::Detail::paintHeader (juce::Graphics& g, int width)
{
    // The text column starts at x 184, the 170 pixel picture plus a 14 pixel gap.
    const auto textWidth = width - 184;

    juce::Image picture;

    // A tone without images asks with an empty key. When a picture arrives later the callback
    // repaints, and the SafePointer skips that if this detail has been deleted meanwhile.
    if (client != nullptr)
        picture = client->images().get (tone.images.isEmpty() ? juce::String() : tone.images[0],
                                        [safeThis = juce::Component::SafePointer<Detail> (this)] (juce::Image)
                                        {
                                            if (safeThis != nullptr)
                                                safeThis->repaint();
                                        });

    drawTonePicture (g, picture, { 0.0f, 36.0f, 170.0f, 170.0f }, tone.gear, 8.0f);

    g.setColour (juce::Colours::white);
    g.setFont (uiFont (17.0f, juce::Font::bold));
    g.drawFittedText (tone.title, { 184, 36, textWidth, 46 }, juce::Justification::topLeft, 2, 0.8f);

    auto creator = i18n::trFormat ("von {0}", { tone.creator });

    if (tone.verified)
        creator << juce::String::fromUTF8 ("  ✓ ") << i18n::tr ("verifiziert");

    g.setColour (juce::Colour (tone3000Colours::link));
    g.setFont (uiFont (12.5f));
    g.drawText (creator, 184, 82, textWidth, 20, juce::Justification::centredLeft, true);

    // Gear, format and file count always appear; the licence is added only when the tone has one.
    // All of them are joined into one line that may wrap.
    juce::StringArray facts { t3k::gearLabel (tone.gear), formatLabel (tone), countLabel (tone) };

    if (tone.license.isNotEmpty())
        facts.add (i18n::trFormat ("Lizenz {0}", { licenseLabel (tone.license) }));

    g.setColour (juce::Colour (tone3000Colours::gold));
    g.setFont (uiFont (12.0f, juce::Font::bold));
    g.drawFittedText (facts.joinIntoString (juce::String::fromUTF8 (" · ")), { 184, 102, textWidth, 34 }, juce::Justification::topLeft, 2, 1.0f); // wraps, unsqueezed

    g.setColour (juce::Colour (tone3000Colours::muted));
    g.setFont (uiFont (11.5f));
    g.drawText (juce::String::fromUTF8 ("↓ ") + juce::String (tone.downloadsCount) + juce::String::fromUTF8 ("   ♥ ") + juce::String (tone.favoritesCount),
                184,
                136,
                textWidth,
                18,
                juce::Justification::centredLeft,
                true);

    juce::StringArray makesAndTags (tone.makes);
    makesAndTags.addArray (tone.tags);

    // Still in the muted colour set for the counts. A minimum scale of 0 lets long lists shrink to
    // fit two lines.
    if (! makesAndTags.isEmpty())
        g.drawFittedText (makesAndTags.joinIntoString (", "), { 184, 154, textWidth, 34 }, juce::Justification::topLeft, 2, 0.0f);

    // Drawn at the y 218 that headerHeight() counts from, for the same width it measures.
    if (tone.description.trim().isNotEmpty())
        descriptionLayout (width).draw (g, { 0.0f, 218.0f, (float) width, 2000.0f });
}

void Tone3000Panel::Detail::paintRows (juce::Graphics& g, int width, int top)
{
    // Looked up once per paint, not once per row.
    const auto loadedPath = loadedFilePath();

    for (int k = 0; k < models.size(); ++k)
    {
        const auto& model = models.getReference (k);
        const auto y = top + rowPitch * k;
        const auto target = t3k::downloadTarget (tone, model);
        // The comparison ignores letter case on every platform. An empty loaded path marks
        // nothing.
        const bool current = loadedPath.isNotEmpty() && target.getFullPathName().equalsIgnoreCase (loadedPath);

        // A loaded row keeps its highlight even under the pointer.
        g.setColour (juce::Colour (current ? tone3000Colours::currentRow : (k == hoveredRow ? tone3000Colours::cardHover : tone3000Colours::row)));
        g.fillRoundedRectangle (juce::Rectangle<int> (0, y, width, rowHeight).toFloat(), 5.0f);

        auto line = juce::Rectangle<int> (10, y, width - 20, rowHeight);

        // State priority: downloading, then loaded, then already on disk (✓), else still to
        // download (↓).
        const auto state = k == loadingRow         ? i18n::tr ("lädt …")
                           : current               ? i18n::tr ("geladen")
                           : target.existsAsFile() ? juce::String::fromUTF8 ("✓")
                                                   : juce::String::fromUTF8 ("↓");
        g.setColour (juce::Colour (current ? tone3000Colours::gold : tone3000Colours::buttonText));
        g.setFont (uiFont (12.0f, juce::Font::bold));
        // The line is cut from the right: 70 pixels for the state, then 90 for the size, and the
        // name gets the rest. On a 300 pixel row the line is 280 wide, leaving 120 for the name.
        // jmin keeps each cut within what remains.
        g.drawText (state, line.removeFromRight (juce::jmin (70, line.getWidth())), juce::Justification::centredRight, true);

        if (model.size.isNotEmpty())
        {
            g.setColour (juce::Colour (tone3000Colours::muted));
            g.setFont (uiFont (11.0f));
            g.drawText (model.size, line.removeFromRight (juce::jmin (90, line.getWidth())), juce::Justification::centredRight, true);
        }

        g.setColour (juce::Colours::white);
        g.setFont (uiFont (12.5f));
        g.drawText (model.name, line, juce::Justification::centredLeft, true);
    }
}

void Tone3000Panel::Detail::mouseMove (const juce::MouseEvent& event)
{
    // Repaints only when the hovered row changes, but sets the cursor on every move.
    const auto row = rowAt (event.getPosition());

    if (row != hoveredRow)
    {
        hoveredRow = row;
        repaint();
    }

    setMouseCursor (row >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void Tone3000Panel::Detail::mouseExit (const juce::MouseEvent&)
{
    // Clears the highlight when the pointer leaves the component.
    hoveredRow = -1;
    repaint();
}

void Tone3000Panel::Detail::mouseUp (const juce::MouseEvent& event)
{
    const auto row = rowAt (event.getPosition());

    // Passes a copy, so the callback does not depend on the models array staying unchanged.
    if (row >= 0 && onPick)
        onPick (t3k::Model (models[row]));
}
