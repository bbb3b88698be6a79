/*
 * Paints the editor's background layer: the header (radial gradient, a 3-pixel coloured strip, a
 * badge parsed once from an embedded SVG, the wordmark, the translated title between two rules,
 * the subtitle), then the three rounded frames, the block and section headings, the status line
 * and the drop glow. The painting reads the member frames, titles, status text and flags.
 * `titleBand`, `statusArea` and `subtitleArea` depend only on their arguments, so the same
 * geometry can be computed without a component.
 */
#include "editor/EditorContent.h"

#include "editor/StatusLine.h"
#include "editor/UiFont.h"
#include "editor/VelmiraLookAndFeel.h"
#include "services/Translation.h"

#include <KragmoorBinaryData.h>

namespace
{
using Palette = VelmiraLookAndFeel::Colours;

constexpr juce::uint32 ruleColour = 0xff2f7fc4;
constexpr juce::uint32 errorColour = 0xffff7a6a;

std::unique_ptr<juce::Drawable> parseBadge()
{
    const auto text = juce::String::fromUTF8 (BinaryData::velmirabadge_svg, BinaryData::velmirabadge_svgSize);

    // A parse failure leaves `badge` null, and `paintHeader` then draws the header without it.
    if (auto xml = juce::XmlDocument::parse (text))
        return juce::Drawable::createFromSVG (*xml);

    return {};
}

juce::Font titleFont()
{
    return uiFont (13.5f, juce::Font::bold).withExtraKerningFactor (0.3f);
}
} // namespace

EditorContent::EditorContent()
    : badge (parseBadge())
{
}

EditorContent::TitleBand EditorContent::titleBand (float titleWidth) noexcept
{
    // The band is the title plus 64 pixels, never less than 208, with the title centred in it from
    // x 120. For example, a title 100 wide gives a band of 208, x0 = 174, a left rule from 120
    // that is 46 wide (ending 8 pixels before the text), and a right rule from 282 that is 46 wide
    // (ending at 328 = 120 + 208).
    const auto band = juce::jmax (titleWidth + 64.0f, 208.0f);
    const auto x0 = 120.0f + (band - titleWidth) / 2.0f;

    TitleBand result;
    result.textX = x0;
    result.leftRule = { 120.0f, 66.0f, juce::jmax (x0 - 128.0f, 6.0f), 1.0f };
    // The 6-pixel minimum keeps both rules visible.
    result.rightRule = { x0 + titleWidth + 8.0f, 66.0f, juce::jmax (120.0f + band - x0 - titleWidth - 8.0f, 6.0f), 1.0f };
    return result;
}

juce::Rectangle<int> EditorContent::statusArea (juce::Rectangle<int> frame) noexcept
{
    // The block bar's heading shares the row: the status line leaves it room for its German
    // text in full, and squeezes a long file name instead.
    return { frame.getRight() - 510, frame.getY() + 5, 496, 18 };
}

void EditorContent::paint (juce::Graphics& g)
{
    paintHeader (g);
    paintFrames (g);
}

void EditorContent::paintHeader (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // `true` makes the gradient radial, centred at the top middle and reaching 80% of the height,
    // with a third colour added at 0.55.
    juce::ColourGradient background (juce::Colour (Palette::gradientTop), w / 2.0f, 0.0f, juce::Colour (Palette::background), w / 2.0f, 0.8f * h, true);
    background.addColour (0.55, juce::Colour (Palette::gradientBottom));
    g.setGradientFill (background);
    g.fillAll();

    juce::ColourGradient strip (juce::Colour (Palette::yellow), 0.0f, 0.0f, juce::Colour (Palette::accent), w, 0.0f, false);
    strip.addColour (0.5, juce::Colour (Palette::orange));
    g.setGradientFill (strip);
    g.fillRect (0.0f, 0.0f, w, 3.0f);

    if (badge != nullptr)
        badge->drawWithin (g, { 18.0f, 10.0f, 86.0f, 86.0f }, juce::RectanglePlacement::centred, 1.0f);

    // The maker's wordmark is a name: never translated.
    const auto wordFont = uiFont (38.0f, juce::Font::bold).withExtraKerningFactor (-0.01f);
    juce::AttributedString wordmark;
    wordmark.setJustification (juce::Justification::topLeft);
    wordmark.setWordWrap (juce::AttributedString::byWord);
    wordmark.setLineSpacing (0.0f);
    wordmark.append ("Velmira ", wordFont, juce::Colour (Palette::white));
    wordmark.append ("Soft", wordFont, juce::Colour (Palette::accent));
    wordmark.draw (g, { 120.0f, 10.0f, 260.0f, 48.0f });

    const auto title = i18n::tr ("NAM KRAGMOOR");
    const auto font = titleFont();
    // The rules and the text position follow the measured width of the translated title, so they
    // fit a title of any length.
    const auto band = titleBand (font.getStringWidthFloat (title));

    g.setColour (juce::Colour (ruleColour));
    g.fillRect (band.leftRule);
    g.fillRect (band.rightRule);

    g.setColour (juce::Colour (Palette::light));
    g.setFont (font);
    // The baseline sits at y 71, just below the rules at y 66.
    g.drawSingleLineText (title, juce::roundToInt (band.textX), 71);

    // The subtitle keeps left of the preset row's buttons: one line when it fits, else two.
    const auto subtitle = i18n::tr ("Neural-Amp-Modeler-Captures (A1 und A2), Boxen-IRs und EQs als freie Signalkette");
    const auto subtitleFont = uiFont (12.0f, juce::Font::italic);
    const auto area = subtitleArea();

    g.setColour (juce::Colour (Palette::dim));
    g.setFont (subtitleFont);

    // One unwrapped line when the measured width fits; otherwise up to two lines at full width
    // scale, drawn in the 30-pixel area.
    if (subtitleFont.getStringWidthFloat (subtitle) <= (float) area.getWidth())
        g.drawText (subtitle, area.withHeight (18), juce::Justification::centredLeft, true);
    else
        g.drawFittedText (subtitle, area, juce::Justification::centredLeft, 2, 1.0f);
}

juce::Rectangle<int> EditorContent::subtitleArea() noexcept
{
    // The preset row's first button starts at x 550 whichever way the browser column is set;
    // two lines fit above the block bar's frame at y 110.
    return { 120, 76, 422, 30 };
}

void EditorContent::paintFrames (juce::Graphics& g) const
{
    for (const auto* frame : { &chainFrame, &mainFrame, &bottomFrame })
    {
        // A frame with no width or height is skipped.
        if (frame->getWidth() <= 0 || frame->getHeight() <= 0)
            continue;

        const auto area = frame->toFloat();
        g.setColour (juce::Colour (Palette::background).withAlpha (0.55f));
        g.fillRoundedRectangle (area, 12.0f);
        g.setColour (juce::Colour (Palette::track));
        // The half-pixel inset puts the 1-pixel border on pixel centres, and `jmax` keeps its size
        // non-negative.
        g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f), juce::jmax (0.0f, area.getHeight() - 1.0f), 12.0f, 1.0f);
    }

    const auto x = mainFrame.getX();
    const auto y = mainFrame.getY();

    g.setColour (juce::Colour (Palette::light));
    g.setFont (uiFont (11.5f, juce::Font::bold).withExtraKerningFactor (0.3f));
    g.drawText (blockTitle, juce::Rectangle<int> (x + 14, y + 8, 600, 16), juce::Justification::centredLeft, true);
    g.drawText (sectionTitle, juce::Rectangle<int> (x + 340, y + 8, 300, 16), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (Palette::track));
    // The 1-pixel divider sits at x + 326, between the block heading and the section heading at x
    // + 340, inset 14 pixels at the top and bottom.
    g.fillRect (x + 326, y + 14, 1, mainFrame.getHeight() - 28);

    // A long name in the status gives up its middle, so that the rest of the line stays whole.
    const auto statusFont = statusIsError ? uiFont (12.0f, juce::Font::bold) : uiFont (12.0f, juce::Font::italic);
    const auto status = statusArea (chainFrame);
    g.setColour (juce::Colour (statusIsError ? errorColour : Palette::dim));
    g.setFont (statusFont);
    // `StatusLine::fitted` first shortens the text to the area's width; `drawFittedText` may then
    // squeeze it to 80% before cutting it.
    g.drawFittedText (StatusLine::fitted (statusText, statusFont, (float) status.getWidth()), status, juce::Justification::centredRight, 1, 0.8f);

    if (dropHover)
    {
        // The glow reaches 4 pixels beyond the chain frame on every side, with a corner 2 pixels
        // rounder than the frames.
        const auto glow = juce::Rectangle<float> ((float) chainFrame.getX() - 4.0f,
                                                  (float) chainFrame.getY() - 4.0f,
                                                  juce::jmax (0.0f, (float) chainFrame.getWidth() + 8.0f),
                                                  juce::jmax (0.0f, (float) chainFrame.getHeight() + 8.0f));
        g.setColour (juce::Colour (Palette::accent).withAlpha (0.1f));
        g.fillRoundedRectangle (glow, 14.0f);
        g.setColour (juce::Colour (Palette::accent));
        g.drawRoundedRectangle (glow, 14.0f, 2.0f);
    }
}
