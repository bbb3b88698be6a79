/*
 * Drives a tuner panel: a note readout, a cents meter, clickable string buttons and an input level
 * bar, with controls for tuning, reference pitch, mute and close. The constructor restores the
 * controls from the processor's view state, switches the engine's tuner feed on and starts a
 * timer, and the destructor switches the feed off. Each tick reads new samples from the engine's
 * tuner ring, runs the detector on them and repaints. Control changes write back to the view, push
 * the settings to the detector and engine, and restart detection. Painting only reads lastResult,
 * the detector's settings and the rectangles laid out in resized.
 */
#include "editor/TunerPanel.h"

#include "editor/UiFont.h"
#include "processor/KragmoorProcessor.h"
#include "services/Translation.h"

#include <algorithm>
#include <cmath>

namespace
{
// About 22 ticks a second; a tick analyses only when samples arrived, the input stalled or
// detection was restarted.
constexpr int timerIntervalMs = 45;
// Multiplied by the detector's decimation factor and capped at the sample buffer, e.g. a factor of
// 2 asks for 8192 samples.
constexpr int blockPerFactor = 4096;           // samples analysed per tick at the decimated rate
constexpr float fullScaleRadians = 1.1938052f; // 50 cents: 0.38 pi either side of the top
// Half-width of the green zone drawn on the meter (3/50 of fullScaleRadians); the in-tune flag
// itself comes from the detector's result.
constexpr float inTuneRadians = 0.07162831f;   // 3 cents

const juce::Colour textColour { 0xffcfe3ff };
const juce::Colour dimColour { 0xffa9bbd6 };
const juce::Colour titleColour { 0xff8fd0ff };
const juce::Colour green { 0xff3ddc84 };
const juce::Colour trackColour { 0xff1d3b66 };
const juce::Colour idleColour { 0xff2f5f9e };
const juce::Colour buttonColour { 0xff0a2147 };

/** The point at `radius` from the centre, at an angle measured clockwise from straight up. */
juce::Point<float> pointAt (float cx, float cy, float radius, float angle)
{
    // Angle 0 gives (cx, cy − radius), straight up; positive angles go right, since screen y grows
    // downward.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

float centsToAngle (double cents)
{
    // Cents are clamped to ±50 so the needle stays on the scale: 25 cents gives half of
    // fullScaleRadians, and 80 cents pins at the right end.
    return (float) (std::clamp (cents, -50.0, 50.0) / 50.0) * fullScaleRadians;
}

/** Width of a text in a font: the glyph bounds, spaces included, cut to whole pixels. */
int textWidth (const juce::Font& font, const juce::String& text)
{
    // Whitespace counts in the bounds, so paintNote can centre the note and place its octave right
    // beside it.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int) glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace

TunerPanel::TunerPanel (KragmoorProcessor& p)
    : processor (p)
{
    // 1. Title.
    titleLabel.setText (i18n::tr ("STIMMGERÄT"), juce::dontSendNotification);
    titleLabel.setFont (uiFont (11.5f, juce::Font::bold).withExtraKerningFactor (0.3f));
    titleLabel.setColour (juce::Label::textColourId, titleColour);
    addAndMakeVisible (titleLabel);

    // 2. Tunings, each group after the first under its heading.
    const auto& table = tunings();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& tuning = table[i];
        // A heading marks a change of group; the first row never gets one. Rows whose group or
        // name translates to empty are left out, but IDs stay index plus one, so they can skip
        // numbers.
        const auto previousGroup = i > 0 ? table[i - 1].group : juce::String();

        if (tuning.group != previousGroup && i > 0)
            if (const auto heading = i18n::tr (tuning.group); heading.isNotEmpty())
                tuningBox.addSectionHeading (heading);

        // IDs start at 1 because a ComboBox ID of 0 stands for no selection.
        if (const auto name = i18n::tr (tuning.name); name.isNotEmpty())
            tuningBox.addItem (name, (int) i + 1);
    }

    tuningBox.setTooltip (i18n::tr ("Stimmung: Das Gerät sucht die nächstgelegene Saite. Ein Klick auf eine Saite unten hält sie fest."));
    tuningBox.onChange = [this]
    {
        const auto& rows = tunings();
        // The ID maps back to a table row; the clamp puts the 0 of no selection on the first row.
        const auto index = std::clamp (tuningBox.getSelectedId() - 1, 0, (int) rows.size() - 1);
        const juce::String name (rows[(size_t) index].name);
        // The view keeps the tuning by its name, not its position in the table.
        processor.editView ([&name] (auto& view)
                            { view.tunerTuning = name; });
        // A held string is an index into the old tuning's notes, so changing the tuning releases
        // it before the restart.
        detector.heldString = -1;
        applySettings();
    };
    addAndMakeVisible (tuningBox);

    // 3. Reference pitch.
    a4Slider.setSliderStyle (juce::Slider::LinearBar);
    a4Slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 0, 0);
    a4Slider.setRange (430.0, 450.0, 0.5);
    a4Slider.setDoubleClickReturnValue (true, 440.0);
    a4Slider.textFromValueFunction = [] (double value)
    { return juce::String (value, 1) + " Hz"; };
    a4Slider.setTooltip (i18n::tr ("Kammerton A4 – Mausrad, Ziehen; Doppelklick setzt auf 440 Hz zurück"));
    a4Slider.onValueChange = [this]
    {
        const auto a4 = (float) a4Slider.getValue();
        processor.editView ([a4] (auto& view)
                            { view.tunerA4 = a4; });
        applySettings();
    };
    addAndMakeVisible (a4Slider);

    // 4. Its label.
    a4Label.setText (i18n::tr ("Kammerton:"), juce::dontSendNotification);
    a4Label.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (a4Label);

    // 5. Mute option.
    muteButton.setButtonText (i18n::tr ("Ausgang stumm"));
    muteButton.setClickingTogglesState (true);
    muteButton.setTooltip (i18n::tr ("Schaltet den Ausgang stumm, solange das Stimmgerät offen ist"));
    muteButton.onClick = [this]
    {
        // With setClickingTogglesState the state is already flipped when onClick runs, so this is
        // the new state.
        const auto mute = muteButton.getToggleState();
        processor.editView ([mute] (auto& view)
                            { view.tunerMute = mute; });
        applySettings();
    };
    addAndMakeVisible (muteButton);

    // 6. Close.
    closeButton.setButtonText (i18n::tr ("Schließen"));
    closeButton.setTooltip (i18n::tr ("Stimmgerät schließen (Taste T)"));
    closeButton.onClick = [this]
    {
        // Closing is left to the owner; with onClose unset the button does nothing.
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    // 7. The kept settings, without notifications. An unknown tuning name shows "Chromatisch"
    // but stays stored until the user picks a tuning.
    const auto kept = processor.getView();
    int index = 0;
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (table[i].name == kept.tunerTuning)
        {
            index = (int) i;
            break;
        }
    }

    // Silent setters keep the handlers from writing the values back to the view or restarting
    // detection; applySettings below does that once.
    tuningBox.setSelectedId (index + 1, juce::dontSendNotification);
    a4Slider.setValue (kept.tunerA4, juce::dontSendNotification);
    a4Slider.updateText();
    muteButton.setToggleState (kept.tunerMute, juce::dontSendNotification);

    // 8. Detector and engine follow the controls.
    applySettings();
    // The first paint shows the reset detector's result rather than an empty default.
    lastResult = detector.lastResult();

    // 9. Feed on, then poll. What the ring kept from an earlier opening is not analysed.
    samples.assign ((size_t) kgm::TunerRing::size, 0.0f);
    // The counters are taken before the feed is switched on, so everything written for this
    // opening lies after feedStart, which every readSince call passes on.
    feedStart = lastSeen = processor.engine.tunerRing().writtenCount();
    // Starting the stall clock here keeps the first ticks from counting as a stall before any
    // block arrives.
    lastArrivalMs = juce::Time::getMillisecondCounterHiRes();
    processor.engine.tunerFeed.exchange (true);
    startTimer (timerIntervalMs);
}

TunerPanel::~TunerPanel()
{
    processor.engine.tunerFeed.exchange (false);
    stopTimer();
}

const Tuning& TunerPanel::currentTuning() const
{
    const auto& table = tunings();
    // Clamped so that any tuningIndex still picks a table row; paint and mouseUp both rely on it.
    return table[(size_t) std::clamp (detector.tuningIndex, 0, (int) table.size() - 1)];
}

void TunerPanel::applySettings()
{
    // Settings are in place before restartDetection resets the detector; no selection maps to row
    // 0.
    detector.tuningIndex = std::max (0, tuningBox.getSelectedId() - 1);
    detector.a4 = a4Slider.getValue();
    processor.engine.muteWhileTuning.exchange (muteButton.getToggleState());
    restartDetection();
}

void TunerPanel::restartDetection()
{
    // The reset together with analyseAgain makes the next tick analyse even when no new samples
    // came, so a changed setting shows without waiting for a host block.
    detector.reset();
    analyseAgain = true;
    repaint();
}

juce::Rectangle<int> TunerPanel::stringBounds (int index, int count) const
{
    const auto sx = stringsArea.getX();
    const auto sw = stringsArea.getWidth();
    // Buttons are at most 86 px wide with 8 px gaps, centred: sw 600 and 6 strings give (600 + 8 −
    // 48) / 6 = 93, capped to 86; the row is 6 · 94 − 8 = 556 wide, so the first x is sx + 300 −
    // 278 = sx + 22.
    const auto width = std::min (86, (sw + 8 - 8 * count) / std::max (1, count));
    const auto x = sx + sw / 2 + index * (width + 8) - (count * (width + 8) - 8) / 2;
    return { x, stringsArea.getY(), width, stringsArea.getHeight() };
}

void TunerPanel::timerCallback()
{
    const auto& ring = processor.engine.tunerRing();
    const auto rate = processor.engine.readTuner (samples.data(), 0);
    const auto nowMs = juce::Time::getMillisecondCounterHiRes();
    const auto written = ring.writtenCount();
    const bool arrived = written != lastSeen;
    // Stalled means nothing has arrived for inputStallMs since the last arrival.
    const bool stalled = ! arrived && nowMs - lastArrivalMs >= inputStallMs;

    if (arrived)
    {
        // Every arrival moves the stall clock forward.
        lastSeen = written;
        lastArrivalMs = nowMs;
    }
    else if (! stalled && ! analyseAgain)
    {
        // A host block may be longer than a tick: the last result stands until new samples come.
        return;
    }

    // A stalled input is silence: the detector fails its step and the note goes after its hold
    // time. Only a reset detector looks at the newest samples once more.
    const auto wanted = std::min (PitchDetector::decimationFactor (rate) * blockPerFactor, (int) samples.size());
    const auto count = stalled && ! analyseAgain ? 0 : ring.readSince (samples.data(), wanted, feedStart);
    // Cleared before processing, so one reset is analysed only once.
    analyseAgain = false;
    lastResult = detector.process (samples.data(), count, rate, nowMs);
    repaint();
}

void TunerPanel::mouseUp (const juce::MouseEvent& event)
{
    // Only the current tuning's strings are hit-tested, so a tuning with no notes ignores clicks.
    // A click on the held string releases it (−1), a click on another holds that one, and both
    // restart detection.
    const auto count = (int) currentTuning().notes.size();

    for (int i = 0; i < count; ++i)
    {
        if (stringBounds (i, count).contains (event.getPosition()))
        {
            detector.heldString = detector.heldString == i ? -1 : i;
            restartDetection();
            return;
        }
    }
}

void TunerPanel::resized()
{
    auto area = getLocalBounds().reduced (16, 10);

    // The top row is cut from both ends: the title from the left, then from the right close, mute,
    // the A4 slider, its label and the tuning box, with gaps between them.
    auto top = area.removeFromTop (30);
    titleLabel.setBounds (top.removeFromLeft (130));
    closeButton.setBounds (top.removeFromRight (100));
    top.removeFromRight (8);
    muteButton.setBounds (top.removeFromRight (140));
    top.removeFromRight (16);
    a4Slider.setBounds (top.removeFromRight (100));
    top.removeFromRight (4);
    a4Label.setBounds (top.removeFromRight (84));
    top.removeFromRight (12);
    tuningBox.setBounds (top.removeFromRight (280));

    area.removeFromTop (10);

    // Of the bottom 96 px, 8 are a gap and 58 are the strings; the 30 px left under them hold the
    // hint line paintStrings draws at sy + sh + 4.
    auto bottom = area.removeFromBottom (96);
    bottom.removeFromTop (8);
    stringsArea = bottom.removeFromTop (58);

    // What remains splits in half: the meter on the right, the note display on the left.
    meterArea = area.removeFromRight (area.getWidth() / 2).reduced (10, 4);

    displayArea = area.reduced (10, 0);
    // 156 px covers the note (110 px), the info line at +112 and the in-tune tag at +134, which
    // ends at +152; a shorter area gets no top offset.
    displayArea.removeFromTop (std::max (0, (displayArea.getHeight() - 156) / 2));
}

void TunerPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff0a2147), 0.0f, juce::Colour (0xff061430), bounds.getHeight()));
    // The border is drawn 0.5 px inside so its 1 px stroke lands on whole pixels.
    g.fillRoundedRectangle (bounds, 12.0f);
    g.setColour (trackColour);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 12.0f, 1.0f);

    const auto& tuning = currentTuning();
    paintNote (g, tuning);
    paintMeter (g);
    paintStrings (g, tuning);
    paintLevel (g);
}

void TunerPanel::paintNote (juce::Graphics& g, const Tuning& tuning) const
{
    const auto showNote = lastResult.visible && lastResult.note >= 0;
    const auto dx = displayArea.getX(), dy = displayArea.getY(), dw = displayArea.getWidth();

    // The note, its octave beside it.
    const auto noteFont = uiFont (96.0f, juce::Font::bold);
    const auto text = showNote ? noteName (lastResult.note, tuning.flats, false) : juce::String::fromUTF8 ("–");
    const auto w = textWidth (noteFont, text);

    g.setFont (noteFont);
    g.setColour (! showNote ? dimColour : (lastResult.inTune ? green : juce::Colours::white));
    // The box sits 18 px left of centre, leaving room for the octave drawn from w/2 − 8 right of
    // centre.
    g.drawText (text, dx + dw / 2 - w / 2 - 18, dy, w + 8, 110, juce::Justification::centred, false);

    if (showNote)
    {
        g.setFont (uiFont (26.0f, juce::Font::bold));
        g.setColour (titleColour);
        // Octaves follow the note numbering that the target pitch uses with 69 for A4: 69 / 12 − 1
        // = 4, and 60 also gives 4.
        g.drawText (juce::String (lastResult.note / 12 - 1), dx + dw / 2 + w / 2 - 8, dy + 56, 40, 34, juce::Justification::centredLeft, false);
    }

    // Frequency, deviation and target.
    juce::String info;

    if (showNote)
    {
        // Only the shown number is clamped to ±999. The target is a4 · 2^((note − 69) / 12): note
        // 64 at 440 Hz gives about 329.6 Hz.
        const auto cents = (int) std::round (std::clamp (lastResult.cents, -999.0, 999.0));
        const auto targetHz = detector.a4 * std::pow (2.0, (lastResult.note - 69) / 12.0);

        info << juce::String (lastResult.frequency, 1) << " Hz   " << (lastResult.cents >= 0.0 ? "+" : "") << juce::String (cents)
             << " ct   " << i18n::tr ("Ziel") << " " << noteName (lastResult.note, tuning.flats, true) << " ("
             << juce::String (targetHz, 1) << " Hz)";
    }
    else
    {
        info = i18n::tr ("Saite anschlagen …");
    }

    g.setFont (uiFont (14.0f));
    g.setColour (textColour);
    g.drawText (info, dx, dy + 112, dw, 20, juce::Justification::centred, true);

    if (showNote && lastResult.inTune)
    {
        g.setFont (uiFont (13.0f, juce::Font::bold).withExtraKerningFactor (0.2f));
        g.setColour (green);
        g.drawText (i18n::tr ("GESTIMMT"), dx, dy + 134, dw, 18, juce::Justification::centred, false);
    }
}

void TunerPanel::paintMeter (juce::Graphics& g) const
{
    const auto showNote = lastResult.visible && lastResult.note >= 0;
    const auto mx = (float) meterArea.getX(), my = (float) meterArea.getY();
    const auto mw = (float) meterArea.getWidth(), mh = (float) meterArea.getHeight();
    const auto cx = mx + mw * 0.5f;
    const auto cy = my + mh - 6.0f;
    // The arc's centre sits 6 px above the bottom, and the radius leaves 40 px at the top and
    // sides for the labels drawn at radius + 16.
    const auto radius = std::min (mh - 40.0f, mw * 0.5f - 40.0f);

    // Scale and the in-tune zone.
    juce::Path scale;
    // addCentredArc measures angles clockwise from 12 o'clock, the same as pointAt, so
    // ±fullScaleRadians spans −50 to +50 cents.
    scale.addCentredArc (cx, cy, radius, radius, 0.0f, -fullScaleRadians, fullScaleRadians, true);
    g.setColour (trackColour);
    g.strokePath (scale, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path zone;
    zone.addCentredArc (cx, cy, radius, radius, 0.0f, -inTuneRadians, inTuneRadians, true);
    g.setColour (green);
    g.strokePath (zone, juce::PathStrokeType (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // Ticks every 5 cents, numbers every 25.
    g.setFont (uiFont (11.0f));
    for (int cents = -50; cents <= 50; cents += 5)
    {
        const auto angle = centsToAngle (cents);
        // 16 px at zero, 11 at every 10 cents, 6 at the odd fives: −35 gives 6, −30 gives 11.
        // Labels go at −50, −25, 0, 25 and 50.
        const auto length = cents == 0 ? 16.0f : (cents % 10 == 0 ? 11.0f : 6.0f);
        const auto colour = cents == 0 ? juce::Colours::white : dimColour;

        g.setColour (colour);
        g.drawLine ({ pointAt (cx, cy, radius - 10.0f - length, angle), pointAt (cx, cy, radius - 10.0f, angle) }, cents == 0 ? 2.0f : 1.2f);

        if (cents % 25 == 0)
        {
            const auto centre = pointAt (cx, cy, radius + 16.0f, angle);
            const auto box = juce::Rectangle<float> (40.0f, 14.0f).withCentre (centre);
            g.drawText ((cents > 0 ? "+" : "") + juce::String (cents), box, juce::Justification::centred, false);
        }
    }

    g.setColour (dimColour);
    g.drawText (i18n::tr ("zu tief"), juce::Rectangle<float> (mx, my + mh - 18.0f, 90.0f, 16.0f), juce::Justification::centredLeft, false);
    g.drawText (i18n::tr ("zu hoch"), juce::Rectangle<float> (mx + mw - 90.0f, my + mh - 18.0f, 90.0f, 16.0f), juce::Justification::centredRight, false);

    // Needle and hub.
    const auto needleColour = tuneColour (lastResult.cents);

    if (showNote)
    {
        g.setColour (needleColour);
        g.drawLine ({ { cx, cy }, pointAt (cx, cy, radius - 4.0f, centsToAngle (lastResult.cents)) }, 4.0f);
    }

    g.setColour (showNote ? needleColour : idleColour);
    g.fillEllipse (cx - 7.0f, cy - 7.0f, 14.0f, 14.0f);
}

void TunerPanel::paintStrings (juce::Graphics& g, const Tuning& tuning) const
{
    const auto sx = stringsArea.getX(), sy = stringsArea.getY();
    const auto sw = stringsArea.getWidth(), sh = stringsArea.getHeight();

    if (tuning.notes.empty())
    {
        g.setFont (uiFont (12.5f, juce::Font::italic));
        g.setColour (dimColour);
        g.drawText (i18n::tr ("Chromatisch: erkennt jeden Ton – für jede Stimmung und jedes Instrument"), stringsArea, juce::Justification::centred, true);
        return;
    }

    const auto showNote = lastResult.visible && lastResult.note >= 0;
    const auto count = (int) tuning.notes.size();
    const auto stateColour = tuneColour (lastResult.cents);

    for (int i = 0; i < count; ++i)
    {
        const auto button = stringBounds (i, count);
        // active is the string the detector matched and held is the one the user pinned; both can
        // be true at once, with the held outline drawn thicker.
        const auto active = showNote && lastResult.stringIndex == i;
        const auto held = detector.heldString == i;
        const auto outline = button.toFloat().reduced (0.5f);

        g.setColour (active ? stateColour.withAlpha ((juce::uint8) 0x40) : buttonColour);
        g.fillRoundedRectangle (button.toFloat(), 8.0f);

        g.setColour (held ? juce::Colour (0xffffcf3f) : (active ? stateColour : idleColour));
        g.drawRoundedRectangle (outline, 8.0f, held ? 2.0f : 1.0f);

        g.setFont (uiFont (17.0f, juce::Font::bold));
        g.setColour (active ? juce::Colours::white : textColour);
        g.drawText (noteName (tuning.notes[(size_t) i], tuning.flats, true), button.getX(), button.getY(), button.getWidth(), std::max (0, sh - 14), juce::Justification::centred, false);

        g.setFont (uiFont (10.5f));
        g.setColour (dimColour);
        // Strings are numbered from the last: with 6 notes, index 0 is labelled 6 and index 5 is
        // labelled 1.
        g.drawText (i18n::trFormat ("{0}. Saite", { juce::String (count - i) }), button.getX(), button.getY() + sh - 20, button.getWidth(), 20, juce::Justification::centred, false);
    }

    g.setFont (uiFont (11.5f, juce::Font::italic));
    g.setColour (dimColour);
    // The hint is drawn below stringsArea, in the strip that resized leaves under it.
    g.drawText (detector.heldString < 0 ? i18n::tr ("Automatische Saitenwahl – Klick auf eine Saite hält sie fest")
                                        : i18n::tr ("Saite festgehalten – nochmal klicken für automatisch"),
                sx,
                sy + sh + 4,
                sw,
                16,
                juce::Justification::centred,
                true);
}

void TunerPanel::paintLevel (juce::Graphics& g) const
{
    const auto height = (float) getHeight();
    // A square root with gain 2.6 fills the bar at a level of about 0.148 (1/2.6²); a level of
    // 0.01 gives 0.26 of 120 px, about 31 px. A NaN from a negative or non-finite level fails
    // isfinite and draws empty.
    const auto fill = std::clamp (2.6f * std::sqrt (lastResult.level), 0.0f, 1.0f);
    const auto width = std::max (0.0f, 120.0f * (std::isfinite (fill) ? fill : 0.0f));

    g.setColour (trackColour);
    g.fillRoundedRectangle (16.0f, height - 22.0f, 120.0f, 6.0f, 3.0f);
    // The bar turns bright once the level reaches the detector's gate.
    g.setColour (lastResult.level >= PitchDetector::gate ? juce::Colour (0xff2aa7ff) : idleColour);
    g.fillRoundedRectangle (16.0f, height - 22.0f, width, 6.0f, 3.0f);

    g.setFont (uiFont (10.5f));
    g.setColour (dimColour);
    g.drawText (i18n::tr ("Eingang"), 142, getHeight() - 27, 80, 16, juce::Justification::centredLeft, false);
}
