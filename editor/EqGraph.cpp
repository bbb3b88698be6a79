/*
 * Draws an equaliser plot for the block in one engine slot and lets the user edit that block's
 * bands with the mouse. Each paint fetches the block again through findBlock, lays a logarithmic
 * frequency grid and a linear gain grid over plotArea, then draws each shown band's response,
 * their summed curve, numbered handles and a text line for the selected band. Mouse handlers find
 * handles with bandAt, change a copy of a band and pass it to commitBand, which writes it to the
 * engine, repaints and fires onChange. The fields selected, hovered and dragging hold a band index
 * or -1 and are shared by painting and the handlers, while bandCount, editable and allowedTypes
 * limit what is shown and what may change.
 */
#include "editor/EqGraph.h"

#include "editor/UiFont.h"
#include "processor/KragmoorProcessor.h"
#include "processor/StateValues.h"
#include "services/Translation.h"

#include <array>
#include <cmath>
#include <complex>

namespace
{
constexpr float marginLeft = 30.0f; // 8 px border plus 22 px for the gain labels
constexpr float marginTop = 8.0f;
constexpr auto maxGainDb = (float) StateValues::bandGain.maximum; // the plot spans the band gain control
// Pointer distance in pixels within which bandAt picks a handle; a handle exactly 12 px away is
// missed, because only strictly smaller distances count.
constexpr float handleReach = 12.0f;

constexpr double minFrequency = StateValues::bandFrequency.minimum;
constexpr double maxFrequency = StateValues::bandFrequency.maximum;

const juce::Colour background { 0xff061430 };
const juce::Colour gridLine { 0xff1d3b66 };
const juce::Colour zeroLine { 0xff2f5f9e };
const juce::Colour gridText { 0xffa9bbd6 };
const juce::Colour infoText { 0xffcfe3ff };
const juce::Colour sumStart { 0xffffcf3f };
const juce::Colour sumEnd { 0xffff7a2a };

// Placed with freqToX, so these lines follow the logarithmic axis rather than being evenly spaced.
constexpr std::array<double, 8> gridFrequencies { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 };
constexpr std::array<int, 7> gridGains { -18, -12, -6, 0, 6, 12, 18 };

// Only these three types use their gain field; every other type is drawn on the 0 dB line, and
// pointer edits leave its gain alone.
bool hasGain (kgm::EqBandType type) noexcept
{
    return type == kgm::EqBandType::bell || type == kgm::EqBandType::lowShelf || type == kgm::EqBandType::highShelf;
}

// Rounds to one decimal, e.g. 2.36 becomes 2.4, so gains set from the pointer move in 0.1 dB
// steps.
double roundToTenth (double value) noexcept
{
    return std::round (value * 10.0) / 10.0;
}

// Values of 1000 Hz and above become whole kilohertz, so 2000 gives "2k" while 500 stays "500".
juce::String gridFrequencyLabel (double hertz)
{
    return hertz >= 1000.0 ? juce::String (juce::roundToInt (hertz / 1000.0)) + "k"
                           : juce::String (juce::roundToInt (hertz));
}

juce::String signedDecibels (double gain)
{
    return (gain > 0.0 ? "+" : "") + juce::String (gain, 1) + " dB";
}
} // namespace

//==============================================================================
juce::Colour bandColour (int band) noexcept
{
    // The index is clamped to 0..7, so bands past the eighth repeat the last colour and a negative
    // index takes the first.
    static constexpr std::array<juce::uint32, 8> colours { 0xffff6b6b, 0xffffa94d, 0xffffd43b, 0xff69db7c, 0xff38d9a9, 0xff4dabf7, 0xff9775fa, 0xfff783ac };
    return juce::Colour (colours[(size_t) juce::jlimit (0, 7, band)]);
}

//==============================================================================
EqGraph::EqGraph (KragmoorProcessor& processorToUse)
    : processor (processorToUse)
{
    // The text goes through i18n::tr once, at construction.
    updateTooltip();
}

EqGraph::~EqGraph() = default;

void EqGraph::updateTooltip()
{
    setTooltip (i18n::tr ("Doppelklick: neues Band (oder Gain eines Punkts auf 0). Ziehen: Frequenz und Gain. "
                          "Mausrad auf einem Punkt: Güte (Q). Rechtsklick: Filtertyp, Steilheit, ausschalten."));
}

juce::String EqGraph::bandTypeName (int type)
{
    // Indexed by the band type's integer value, the same number that bandMenu turns into item IDs
    // 1 to 7; any other value gives an empty string.
    static constexpr std::array<const char*, 7> names { "Glocke", "Tiefen-Kuhschwanz", "Höhen-Kuhschwanz", "Low Cut", "High Cut", "Notch", "Bandpass" };
    if (type < 0 || type >= (int) names.size())
        return {};

    return i18n::tr (names[(size_t) type]);
}

// 1250 Hz gives "1.25 kHz", 12500 Hz gives "12.5 kHz", and 440.6 Hz rounds to "441 Hz".
juce::String EqGraph::formatFrequency (double hertz)
{
    if (hertz >= 1000.0)
        return juce::String (hertz / 1000.0, hertz < 10000.0 ? 2 : 1) + " kHz";

    return juce::String (juce::roundToInt (hertz)) + " Hz";
}

// Computes v = tan(pi f / fs), divides it by each section's g, and multiplies the sections'
// complex responses; one-pole sections are first-order low- or high-pass, the others use m0 + (m2
// + j m1 w) / (1 - w^2 + j k w). Only the first maxSections sections count, and the 1e-9 floor
// keeps a zero of the product (a notch centre) at -180 dB instead of the log of zero.
double EqGraph::responseDecibels (const kgm::BandFilter& filter, double hertz) noexcept
{
    if (filter.count <= 0)
        return 0.0;

    // Just below Nyquist, so the warped frequency stays finite.
    const auto v = std::tan (juce::MathConstants<double>::pi * juce::jmin (hertz, 0.4999 * curveSampleRate) / curveSampleRate);
    const std::complex<double> j { 0.0, 1.0 };
    std::complex<double> product { 1.0, 0.0 };

    for (int i = 0; i < juce::jmin (filter.count, kgm::BandFilter::maxSections); ++i)
    {
        const auto& section = filter.sections[(size_t) i];
        const auto omega = v / section.g;

        if (section.onePole)
            product *= (section.highPass ? j * omega : std::complex<double> { 1.0, 0.0 }) / (1.0 + j * omega);
        else
            product *= section.m0 + (section.m2 + j * section.m1 * omega) / (1.0 - omega * omega + j * section.k * omega);
    }

    return 20.0 * std::log10 (juce::jmax (std::abs (product), 1.0e-9));
}

//==============================================================================
juce::Rectangle<float> EqGraph::plotArea() const noexcept
{
    // Keeps 30 px on the left for gain labels, 8 px right, 8 px top and 20 px below for frequency
    // labels: a 400 x 200 component gives a plot from x 30 to 392 and y 8 to 180.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto width = juce::jmax (juce::jmax (w - 16.0f, 0.0f) + 8.0f - marginLeft, 0.0f);
    const auto height = juce::jmax (juce::jmax (h - 16.0f, 0.0f) - 12.0f, 0.0f);
    return { marginLeft, marginTop, width, height };
}

float EqGraph::freqToX (double hertz) const noexcept
{
    const auto plot = plotArea();
    // Maps minFrequency to the left edge and maxFrequency to the right, with their geometric mean
    // at the centre; it is not clamped, so frequencies outside the range land outside the plot.
    return plot.getX() + plot.getWidth() * (float) (std::log (hertz / minFrequency) / std::log (maxFrequency / minFrequency));
}

double EqGraph::xToFreq (float x) const noexcept
{
    const auto plot = plotArea();

    // A plot of no width maps everything to its lower end instead of dividing by zero.
    const auto t = plot.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - plot.getX()) / plot.getWidth()) : 0.0f;
    return minFrequency * std::pow (maxFrequency / minFrequency, (double) t);
}

float EqGraph::gainToY (double decibels) const noexcept
{
    const auto plot = plotArea();
    const auto half = plot.getHeight() / 2.0f;
    // Maps +maxGainDb to the top, -maxGainDb to the bottom and 0 dB to the middle: with the 172 px
    // plot starting at y 8, half is 86 and 0 dB lies at y 94. Larger gains land outside the plot;
    // paintCurves clamps its points but handles are not clamped.
    return plot.getY() + half - (float) (decibels / maxGainDb) * half;
}

double EqGraph::yToGain (float y) const noexcept
{
    const auto plot = plotArea();
    const auto half = plot.getHeight() / 2.0f;

    // A plot of no height has no gain axis; 0 dB keeps NaN out of the band.
    if (half <= 0.0f)
        return 0.0;

    // Clamped, so a drag above or below the plot stops at the gain limits.
    return juce::jlimit (-maxGainDb, maxGainDb, (plot.getY() + half - y) / half * maxGainDb);
}

juce::Point<float> EqGraph::handleCentre (const kgm::EqBand& band) const noexcept
{
    // Bands without gain sit on the 0 dB line, whatever gain they store, so their handle stays in
    // view.
    return { freqToX ((double) band.freq), hasGain (band.type) ? gainToY ((double) band.gain) : gainToY (0.0) };
}

juce::Point<float> EqGraph::bandPosition (int band) const
{
    const auto block = findBlock();
    // Returns the origin when there is no block or the index is out of range.
    if (! block.has_value() || band < 0 || band >= kgm::EqSettings::numBands)
        return {};

    return handleCentre (block->eq.bands[(size_t) band]);
}

bool EqGraph::isShownBand (int band) const noexcept
{
    // bandCount can hide bands below numBands; loops over isShownBand stop at the first index that
    // fails, which is that cap.
    return band >= 0 && band < juce::jmin (bandCount, kgm::EqSettings::numBands);
}

int EqGraph::bandAt (juce::Point<float> position) const
{
    const auto block = findBlock();
    if (! block.has_value())
        return -1;

    auto best = -1;
    // Starting at handleReach makes the result -1 when no handle is nearer; bands that are off are
    // skipped, so they cannot be hit.
    auto bestDistance = handleReach;

    for (int i = 0; isShownBand (i); ++i)
    {
        const auto& band = block->eq.bands[(size_t) i];
        if (! band.on)
            continue;

        // Strictly nearer only, so the lower band wins a tie.
        if (const auto distance = handleCentre (band).getDistanceFrom (position); distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }

    return best;
}

bool EqGraph::typeAllowed (int band, int type) const
{
    if (allowedTypes == nullptr)
        return true;

    const auto types = allowedTypes (band);
    // An empty list from the callback counts as no restriction, the same as having no callback.
    return types.isEmpty() || types.contains (type);
}

std::optional<kgm::Block> EqGraph::findBlock() const
{
    // Returns the block inside an optional held by value, so callers change their copy and only
    // commitBand writes it back.
    return processor.engine.getBlock (slot);
}

//==============================================================================
void EqGraph::commitBand (int band, const kgm::EqBand& settings)
{
    // Every commit reaches onChange, during a drag once per mouse event.
    processor.engine.setBand (slot, band, settings);
    repaint();

    if (onChange != nullptr)
        onChange();
}

int EqGraph::addBandAt (double hertz, double decibels)
{
    const auto block = findBlock();
    if (! block.has_value())
        return -1;

    // Takes the first shown band that is off. A band type without gain becomes a bell when the
    // requested gain exceeds 0.5 dB in size, and a band whose resulting type is not allowed is
    // skipped for the next free one; -1 means no band was free.
    for (int i = 0; isShownBand (i); ++i)
    {
        auto band = block->eq.bands[(size_t) i];
        if (band.on)
            continue;

        auto type = band.type;
        if (! hasGain (type) && std::abs (decibels) > 0.5)
            type = kgm::EqBandType::bell;

        if (! typeAllowed (i, (int) type))
            continue;

        band.on = true;
        band.type = type;
        band.freq = (float) hertz;
        band.gain = hasGain (type) ? (float) decibels : 0.0f;

        // Only a band made a bell gets Q reset to 1; other types keep their stored Q.
        if (type == kgm::EqBandType::bell)
            band.q = 1.0f;

        // onChange runs here, before selected and onSelect are updated.
        commitBand (i, band);

        selected = i;
        if (onSelect != nullptr)
            onSelect (i);

        return i;
    }

    return -1;
}

juce::PopupMenu EqGraph::bandMenu (int band) const
{
    juce::PopupMenu menu;
    const auto block = findBlock();
    if (! block.has_value() || band < 0 || band >= kgm::EqSettings::numBands)
        return menu;

    const auto& settings = block->eq.bands[(size_t) band];

    // Item IDs: type t is t + 1 (1 to 7), slope index i is 20 + i, and 30 switches the band off;
    // applyBandMenuResult decodes the same numbers. Types refused by typeAllowed are left out and
    // the current one is ticked.
    for (int type = 0; type <= (int) kgm::EqBandType::bandPass; ++type)
        if (typeAllowed (band, type))
            menu.addItem (type + 1, bandTypeName (type), true, (int) settings.type == type);

    if (settings.type == kgm::EqBandType::lowCut || settings.type == kgm::EqBandType::highCut)
    {
        // Slopes are stored as their index, so 24 dB/Okt is slope 3 and menu item 23; only cut
        // types show this section.
        static constexpr std::array<int, 6> slopes { 6, 12, 18, 24, 36, 48 };
        menu.addSectionHeader (i18n::tr ("Steilheit"));

        for (int i = 0; i < (int) slopes.size(); ++i)
            menu.addItem (20 + i, juce::String (slopes[(size_t) i]) + " " + i18n::tr ("dB/Okt"), true, settings.slope == i);
    }

    menu.addSeparator();
    menu.addItem (30, i18n::tr ("Band ausschalten"));
    return menu;
}

void EqGraph::applyBandMenuResult (int band, int result)
{
    const auto block = findBlock();
    // The block is read again when the result arrives, because the menu is asynchronous and the
    // band may have changed while it was open; 0 is a dismissed menu.
    if (result == 0 || ! block.has_value() || band < 0 || band >= kgm::EqSettings::numBands)
        return;

    auto settings = block->eq.bands[(size_t) band];

    // A result in none of the three ranges returns without committing.
    if (result >= 1 && result <= 7)
        settings.type = (kgm::EqBandType) (result - 1);
    else if (result >= 20 && result <= 25)
        settings.slope = result - 20;
    else if (result == 30)
        settings.on = false;
    else
        return;

    commitBand (band, settings);
}

void EqGraph::showBandMenu (int band)
{
    if (! findBlock().has_value())
        return;

    auto menu = bandMenu (band);
    menu.setLookAndFeel (&getLookAndFeel());
    // The SafePointer goes null if the graph is deleted before a choice, so the callback then does
    // nothing; band is captured by value, so the result goes to the band the menu was opened for
    // even if the selection moves.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                        [safeThis = juce::Component::SafePointer<EqGraph> (this), band] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->applyBandMenuResult (band, result);
                        });
}

//==============================================================================
void EqGraph::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (background.withAlpha (0.8f));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (gridLine);
    g.drawRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (bounds.getWidth() - 1.0f, 0.0f), juce::jmax (bounds.getHeight() - 1.0f, 0.0f)),
                            8.0f,
                            1.0f);

    const auto plot = plotArea();
    paintGrid (g, plot);

    const auto block = findBlock();
    // Without a block only the grid and this message are drawn.
    if (! block.has_value())
    {
        g.setColour (gridText);
        g.setFont (uiFont (14.0f, juce::Font::italic));
        g.drawText (i18n::tr ("Kein Block gewählt"), plot, juce::Justification::centred, true);
        return;
    }

    paintCurves (g, *block, plot);
    paintHandles (g, *block);
    paintInfoLine (g, *block, plot);
}

void EqGraph::paintGrid (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    g.setFont (uiFont (10.0f));

    for (const auto hertz : gridFrequencies)
    {
        const auto x = freqToX (hertz);
        g.setColour (gridLine.withAlpha (0.7f));
        g.fillRect (juce::Rectangle<float> (x, plot.getY(), 1.0f, plot.getHeight()));
        g.setColour (gridText.withAlpha (0.8f));
        g.drawText (gridFrequencyLabel (hertz), juce::Rectangle<float> (x - 20.0f, plot.getBottom() + 1.0f, 40.0f, 11.0f), juce::Justification::centred, true);
    }

    for (const auto gain : gridGains)
    {
        const auto y = gainToY ((double) gain);
        g.setColour (gain == 0 ? zeroLine : gridLine.withAlpha (0.7f));
        g.fillRect (juce::Rectangle<float> (plot.getX(), y, plot.getWidth(), 1.0f));
        g.setColour (gridText.withAlpha (0.8f));
        g.drawText ((gain > 0 ? "+" : "") + juce::String (gain), juce::Rectangle<float> (4.0f, y - 6.0f, 24.0f, 12.0f), juce::Justification::centredLeft, true);
    }
}

void EqGraph::paintCurves (juce::Graphics& g, const kgm::Block& block, juce::Rectangle<float> plot) const
{
    // At least 64 segments, otherwise one per two pixels: a 362 px plot gives 181 segments and 182
    // points, whose frequencies are computed once and shared by every band.
    const auto n = juce::jmax (64, (int) std::floor (plot.getWidth()) / 2);
    const auto clampY = [plot] (float y)
    { return juce::jlimit (plot.getY(), plot.getBottom(), y); };

    std::vector<float> xs ((size_t) n + 1);
    std::vector<double> frequencies ((size_t) n + 1);
    std::vector<double> sum ((size_t) n + 1, 0.0);

    for (int k = 0; k <= n; ++k)
    {
        xs[(size_t) k] = plot.getX() + (float) k * plot.getWidth() / (float) n;
        frequencies[(size_t) k] = xToFreq (xs[(size_t) k]);
    }

    for (int j = 0; isShownBand (j); ++j)
    {
        const auto& band = block.eq.bands[(size_t) j];
        if (! band.on)
            continue;

        // The design does not depend on the point: one per band and paint.
        const auto filter = kgm::designBand (band, band.gain, curveSampleRate);
        juce::Path curve;

        for (int k = 0; k <= n; ++k)
        {
            const auto r = responseDecibels (filter, frequencies[(size_t) k]);
            // Adding decibels multiplies the bands' magnitudes, so the sum is the whole
            // equaliser's response; it adds the unclamped values, and only the drawn points are
            // clamped.
            sum[(size_t) k] += r;

            const juce::Point<float> point { xs[(size_t) k], clampY (gainToY (r)) };
            if (k == 0)
                curve.startNewSubPath (point);
            else
                curve.lineTo (point);
        }

        const auto isSelected = j == selected;
        g.setColour (bandColour (j).withAlpha (isSelected ? 0.7f : 0.25f));
        g.strokePath (curve, juce::PathStrokeType (isSelected ? 1.6f : 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    const auto zeroY = gainToY (0.0);
    juce::Path line;
    juce::Path area;
    // The fill starts and ends on the 0 dB line, so it covers the region between the summed curve
    // and zero.
    area.startNewSubPath (plot.getX(), zeroY);

    for (int k = 0; k <= n; ++k)
    {
        const juce::Point<float> point { xs[(size_t) k], clampY (gainToY (sum[(size_t) k])) };
        if (k == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);

        area.lineTo (point);
    }

    area.lineTo (plot.getRight(), zeroY);
    area.closeSubPath();

    g.setColour (sumStart.withAlpha (0.1f));
    g.fillPath (area);

    g.setGradientFill (juce::ColourGradient (sumStart, plot.getX(), 0.0f, sumEnd, plot.getRight(), 0.0f, false));
    g.strokePath (line, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void EqGraph::paintHandles (juce::Graphics& g, const kgm::Block& block) const
{
    g.setFont (uiFont (10.5f, juce::Font::bold));

    for (int j = 0; isShownBand (j); ++j)
    {
        const auto& band = block.eq.bands[(size_t) j];
        if (! band.on)
            continue;

        const auto isSelected = j == selected;
        // The selected or hovered handle is drawn larger.
        const auto radius = isSelected || j == hovered ? 9.0f : 7.5f;
        const auto circle = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (handleCentre (band));

        g.setColour (bandColour (j));
        g.fillEllipse (circle);
        g.setColour (isSelected ? juce::Colour (0xffffffff) : background);
        g.drawEllipse (circle, isSelected ? 2.0f : 1.0f);
        g.setColour (background);
        // Numbered from 1 for the user, while indices count from 0.
        g.drawText (juce::String (j + 1), circle, juce::Justification::centred, false);
    }
}

void EqGraph::paintInfoLine (juce::Graphics& g, const kgm::Block& block, juce::Rectangle<float> plot) const
{
    // Nothing is drawn when no band is selected or the selected band is off.
    if (selected < 0 || selected >= kgm::EqSettings::numBands)
        return;

    const auto& band = block.eq.bands[(size_t) selected];
    if (! band.on)
        return;

    // Produces for example "3: <type name> · 1.25 kHz · +2.5 dB · Q 0.71", leaving out the gain
    // for types without one.
    auto text = juce::String (selected + 1) + ": " + bandTypeName ((int) band.type)
                + juce::String::fromUTF8 (" · ") + formatFrequency ((double) band.freq);

    if (hasGain (band.type))
        text << juce::String::fromUTF8 (" · ") << signedDecibels ((double) band.gain);

    text << juce::String::fromUTF8 (" · Q ") << juce::String ((double) band.q, 2);

    g.setColour (infoText);
    g.setFont (uiFont (12.0f, juce::Font::bold));
    // Right-aligned near the top of the plot, in a box 12 px narrower than the plot.
    g.drawText (text, juce::Rectangle<float> (36.0f, 14.0f, juce::jmax (plot.getWidth() - 12.0f, 0.0f), 16.0f), juce::Justification::centredRight, true);
}

//==============================================================================
void EqGraph::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the hovered band changes; hover works even when the graph is not
    // editable.
    if (const auto band = bandAt (e.position); band != hovered)
    {
        hovered = band;
        repaint();
    }
}

void EqGraph::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void EqGraph::mouseDown (const juce::MouseEvent& e)
{
    // When not editable, clicks neither select, drag nor open the menu.
    if (! editable)
        return;

    if (const auto band = bandAt (e.position); band >= 0)
    {
        selected = band;
        if (onSelect != nullptr)
            onSelect (band);

        // A popup click selects the band and opens its menu but starts no drag.
        if (e.mods.isPopupMenu())
        {
            showBandMenu (band);
            return;
        }

        dragging = band;
    }

    // A click on empty space keeps the current selection.
    repaint();
}

void EqGraph::mouseDrag (const juce::MouseEvent& e)
{
    // dragging is a band index only between a press on a handle and mouseUp.
    if (! editable || dragging < 0 || dragging >= kgm::EqSettings::numBands)
        return;

    const auto block = findBlock();
    if (! block.has_value())
        return;

    auto band = block->eq.bands[(size_t) dragging];
    // The frequency comes from the pointer's absolute x, not a delta, so the handle follows the
    // pointer.
    band.freq = (float) juce::jlimit (minFrequency, maxFrequency, xToFreq (e.position.x));

    // Holding Shift keeps the gain, so only the frequency changes; types without gain move only
    // sideways anyway.
    if (hasGain (band.type) && ! e.mods.isShiftDown())
        band.gain = (float) roundToTenth (yToGain (e.position.y));

    commitBand (dragging, band);
}

void EqGraph::mouseUp (const juce::MouseEvent&)
{
    // Nothing is committed here, because each drag event has already committed.
    dragging = -1;
}

void EqGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! editable)
        return;

    const auto block = findBlock();
    if (! block.has_value())
        return;

    if (const auto band = bandAt (e.position); band >= 0)
    {
        // Double-clicking a handle zeroes its gain, whatever its type.
        auto settings = block->eq.bands[(size_t) band];
        settings.gain = 0.0f;
        commitBand (band, settings);
        return;
    }

    // Otherwise a free band is switched on at the pointer, with the gain rounded to 0.1 dB.
    addBandAt (xToFreq (e.position.x), roundToTenth (yToGain (e.position.y)));
}

void EqGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! editable)
        return;

    auto band = bandAt (e.position);
    // Away from a handle, the wheel acts on the selected band.
    if (band < 0)
        band = selected;

    const auto block = findBlock();
    if (band < 0 || band >= kgm::EqSettings::numBands || ! block.has_value())
        return;

    auto settings = block->eq.bands[(size_t) band];
    if (! settings.on)
        return;

    // The delta is flipped for reversed wheels, so the same physical direction always changes Q
    // the same way.
    const auto dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // Q is multiplied by 1.25^(4 dy): dy 0.25 takes Q 1.0 to 1.25 and dy -0.25 takes it back to
    // 1.0, within the bandQ limits.
    settings.q = juce::jlimit ((float) StateValues::bandQ.minimum, (float) StateValues::bandQ.maximum, settings.q * std::pow (1.25f, 4.0f * dy));
    commitBand (band, settings);
}
