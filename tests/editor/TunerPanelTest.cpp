/*
 * Drives a TunerPanel against a real KragmoorProcessor. Host plays a rendered PluckedTone through
 * processBlock in 480-sample blocks; the tests then call the panel's timerCallback or mouse
 * handlers by hand and read the detector, the stored view settings and the engine's atomics.
 * Opening a panel is expected to switch on the engine's tuner feed with a 45 ms timer, and
 * destroying it to switch the feed off again. The picture tests set lastResult directly, render
 * the panel and look for the in-tune green and the held-string amber in given areas. Tests that
 * read labels set the language first.
 */
#include "editor/TunerPanel.h"
#include "ToneSignals.h"
#include "editor/Tunings.h"
#include "processor/KragmoorProcessor.h"
#include "services/Translation.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace
{
/** A processor prepared at a host rate, with a tone source playing into its input. */
struct Host
{
    // prepareToPlay runs before any processBlock call. The tone takes the same rate so that its
    // pitch stays right at 96 and 44.1 kHz.
    explicit Host (double rate = 48000.0)
    {
        processor.prepareToPlay (rate, blockSize);
        tone.sampleRate = rate;
    }

    /** Plays `count` samples of the tone through the processor in host blocks; returns the
        output peak of the last block. */
    float play (int count)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        float lastPeak = 0.0f;

        // The count is rounded up to whole blocks, so play(960) runs two blocks. Only the last
        // block's peak is returned; the earlier ones act as lead-in.
        for (int done = 0; done < count; done += blockSize)
        {
            // clock carries on across calls, so successive plays continue one tone without a jump.
            const auto samples = tone.render (clock, blockSize);
            clock += blockSize;
            buffer.clear();
            // Only channel 0 carries the tone; channel 1 stays cleared, and the peak is read from
            // channel 0 alone.
            buffer.copyFrom (0, 0, samples.data(), blockSize);
            processor.processBlock (buffer, midi);
            lastPeak = buffer.getMagnitude (0, blockSize);
        }

        return lastPeak;
    }

    // 480 samples are 10 ms at 48 kHz.
    static constexpr int blockSize = 480;
    KragmoorProcessor processor;
    kgmtest::PluckedTone tone;
    juce::int64 clock = 0;
};

// Builds an event with the component as both its event and its originating component. The position
// serves as both the current and the mouse-down point, and the current time as both timestamps.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto at = position.toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             at,
             now,
             clicks,
             false };
}

/** The panel as the editor lays it out over the main frame. */
std::unique_ptr<TunerPanel> openPanel (KragmoorProcessor& processor, int width = 1208, int height = 468)
{
    // The default 1208 × 468 is the size that the layout arithmetic in the string-button test
    // relies on.
    auto panel = std::make_unique<TunerPanel> (processor);
    panel->setBounds (0, 0, width, height);
    return panel;
}

// Returns the row's position in tunings(), or -1 when no row has that name. The combo box ids are
// this index plus 1.
int indexOf (const char* nameUtf8)
{
    const auto name = juce::String::fromUTF8 (nameUtf8);
    for (size_t i = 0; i < tunings().size(); ++i)
        if (tunings()[i].name == name)
            return (int) i;
    return -1;
}
} // namespace

//==============================================================================
TEST (TunerPanel, FeedRunsExactlyWhileThePanelExists)
{
    Host host;
    EXPECT_FALSE (host.processor.engine.tunerFeed.load());

    {
        auto panel = openPanel (host.processor);
        EXPECT_TRUE (host.processor.engine.tunerFeed.load());
        EXPECT_TRUE (panel->isTimerRunning());
        // Expects the panel's refresh tick to run every 45 ms.
        EXPECT_EQ (panel->getTimerInterval(), 45);
    }

    EXPECT_FALSE (host.processor.engine.tunerFeed.load());
}

TEST (TunerPanel, OpensWithTheKeptSettingsAndLeavesTheOutputAudible)
{
    Host host;
    host.processor.editView ([&] (auto& view)
                             { view.tunerTuning = "Drop D"; view.tunerA4 = 432.0f; view.tunerMute = false; });

    auto panel = openPanel (host.processor);
    // Box ids are the table index plus 1, so Chromatic at index 0 has id 1.
    EXPECT_EQ (panel->tuningBox.getSelectedId(), indexOf ("Drop D") + 1);
    EXPECT_EQ (panel->tuningBox.getText(), "Drop D");
    EXPECT_EQ (panel->a4Slider.getValue(), 432.0);
    // The reference is shown with one decimal and a " Hz" suffix.
    EXPECT_EQ (panel->a4Slider.getTextFromValue (panel->a4Slider.getValue()), "432.0 Hz");
    EXPECT_FALSE (panel->muteButton.getToggleState());

    EXPECT_EQ (panel->detector.tuningIndex, indexOf ("Drop D"));
    EXPECT_EQ (panel->detector.a4, 432.0);
    EXPECT_FALSE (host.processor.engine.muteWhileTuning.load());

    // Ten blocks with the mute off; the last one must still carry the tone.
    EXPECT_GT (host.play (4800), 0.05f);
}

TEST (TunerPanel, MuteSilencesWithin20MsAndClosingRestoresTheOutput)
{
    Host host;
    host.processor.editView ([&] (auto& view)
                             { view.tunerMute = false; });
    auto panel = openPanel (host.processor);
    ASSERT_GT (host.play (2400), 0.05f);

    // triggerClick only posts the click, so messages are pumped until the toggle has flipped.
    panel->muteButton.triggerClick();
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return panel->muteButton.getToggleState(); }));
    EXPECT_TRUE (host.processor.getView().tunerMute);
    EXPECT_TRUE (host.processor.engine.muteWhileTuning.load());

    // 20 ms at 48 kHz are 960 samples: the third block of 480 is silent throughout.
    host.play (960);
    EXPECT_EQ (host.play (480), 0.0f);
    // Expects the output to stay silent for a further ten blocks.
    EXPECT_EQ (host.play (4800), 0.0f);

    // Destroying the panel has to lift the mute. After three blocks the fourth is audible again,
    // yet the stored option stays on.
    panel.reset();
    host.play (1440);
    EXPECT_GT (host.play (480), 0.05f);
    EXPECT_TRUE (host.processor.getView().tunerMute) << "the option is kept for the next time";
}

TEST (TunerPanel, UnknownTuningShowsChromaticAndKeepsTheStoredName)
{
    Host host;
    host.processor.editView ([&] (auto& view)
                             { view.tunerTuning = "Hawaiian Slack Key"; view.tunerA4 = 470.0f; });

    auto panel = openPanel (host.processor);
    // An unknown name falls back to Chromatic (index 0, id 1) without overwriting the stored name.
    EXPECT_EQ (panel->tuningBox.getSelectedId(), 1);
    EXPECT_EQ (panel->detector.tuningIndex, 0);
    EXPECT_EQ (host.processor.getView().tunerTuning, "Hawaiian Slack Key");
    // The stored 470 lies above the 430..450 range. The slider and the detector clamp it to 450,
    // while the view keeps 470.
    EXPECT_EQ (panel->a4Slider.getValue(), 450.0);
    EXPECT_EQ (panel->detector.a4, 450.0);
    EXPECT_EQ (host.processor.getView().tunerA4, 470.0f);
}

TEST (TunerPanel, TuningBoxListsTheGroupsUnderHeadings)
{
    i18n::setLanguage ("de");
    Host host;
    auto panel = openPanel (host.processor);
    auto& box = panel->tuningBox;
    // The box has one item per tunings() row, with ids 1..27. The group headings are section
    // headers in the root menu and are not counted as items.
    EXPECT_EQ (box.getNumItems(), 27);
    EXPECT_EQ (box.getItemText (0), "Chromatisch");
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemId (26), 27);

    juce::StringArray headings;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        if (it.getItem().isSectionHeader)
            headings.add (it.getItem().text);

    EXPECT_EQ (headings, (juce::StringArray { "Gitarre 6", "Gitarre 7", "Gitarre 8", "Bass" }));

    // In English the same list, translated.
    i18n::setLanguage ("en");
    // A panel opened after the language change shows the new language, so labels are read when a
    // panel is built.
    auto english = openPanel (host.processor);
    EXPECT_EQ (english->tuningBox.getItemText (0), "Chromatic");
    EXPECT_EQ (english->tuningBox.getNumItems(), 27);
}

TEST (TunerPanel, ChoosingATuningStoresItAndReleasesTheHeldString)
{
    Host host;
    auto panel = openPanel (host.processor);
    // A hold is set up first, so the test can check that changing the tuning releases it.
    panel->detector.heldString = 3;

    const auto index = indexOf ("DADGAD");
    // The synchronous notification runs the change handler before the checks, without any pumping.
    panel->tuningBox.setSelectedId (index + 1, juce::sendNotificationSync);
    EXPECT_EQ (host.processor.getView().tunerTuning, "DADGAD");
    EXPECT_EQ (panel->detector.tuningIndex, index);
    EXPECT_EQ (panel->detector.heldString, -1);

    // A later panel starts with it.
    panel.reset();
    panel = openPanel (host.processor);
    EXPECT_EQ (panel->tuningBox.getText(), "DADGAD");
}

TEST (TunerPanel, DoubleClickSetsTheReferenceTo440)
{
    Host host;
    host.processor.editView ([&] (auto& view)
                             { view.tunerA4 = 436.5f; });
    auto panel = openPanel (host.processor);
    ASSERT_EQ (panel->a4Slider.getValue(), 436.5);

    // The handler is called directly with a click count of 2. The reference is expected to return
    // to 440 in the slider, the view and the detector alike.
    panel->a4Slider.mouseDoubleClick (mouseAt (panel->a4Slider, { 10, 10 }, 2));
    EXPECT_EQ (panel->a4Slider.getValue(), 440.0);
    EXPECT_EQ (host.processor.getView().tunerA4, 440.0f);
    EXPECT_EQ (panel->detector.a4, 440.0);
    EXPECT_EQ (panel->a4Slider.getTextFromValue (440.0), "440.0 Hz");

    // Half-hertz steps within 430 .. 450.
    panel->a4Slider.setValue (441.3, juce::sendNotificationSync);
    // On the half-hertz grid, 441.3 rounds to 441.5 before it is stored.
    EXPECT_EQ (host.processor.getView().tunerA4, 441.5f);
}

TEST (TunerPanel, ClickOnAStringHoldsItAndAgainReleasesIt)
{
    Host host;
    auto panel = openPanel (host.processor);
    const auto third = panel->stringBounds (2, 6);
    const auto fifth = panel->stringBounds (4, 6);

    // Clicks act on mouseUp. A second click on the held string releases it.
    panel->mouseUp (mouseAt (*panel, third.getCentre()));
    EXPECT_EQ (panel->detector.heldString, 2);

    panel->mouseUp (mouseAt (*panel, third.getCentre()));
    EXPECT_EQ (panel->detector.heldString, -1);

    // The top-left point and the bottom-right point less one pixel both lie inside the buttons, so
    // a click at the very edges counts.
    panel->mouseUp (mouseAt (*panel, third.getTopLeft()));
    panel->mouseUp (mouseAt (*panel, fifth.getBottomRight() - juce::Point<int> (1, 1)));
    EXPECT_EQ (panel->detector.heldString, 4) << "the hold moves to the other string";

    // Between two buttons, and outside the strings, nothing changes.
    panel->mouseUp (mouseAt (*panel, { fifth.getX() - 4, fifth.getCentreY() }));
    // getBottom is one row past the button, so this point lies just below it.
    panel->mouseUp (mouseAt (*panel, { fifth.getCentreX(), fifth.getBottom() }));
    EXPECT_EQ (panel->detector.heldString, 4);
}

TEST (TunerPanel, ChromaticHasNoStringsToClick)
{
    Host host;
    // "Chromatisch" is the table key, which the tests store regardless of the interface language.
    host.processor.editView ([&] (auto& view)
                             { view.tunerTuning = "Chromatisch"; });
    auto panel = openPanel (host.processor);

    // Sweeps the row where a first string button would lie, every 4 pixels.
    for (int x = 0; x < panel->getWidth(); x += 4)
        panel->mouseUp (mouseAt (*panel, { x, panel->stringBounds (0, 1).getCentreY() }));

    EXPECT_EQ (panel->detector.heldString, -1);
}

TEST (TunerPanel, StringButtonsShrinkAndStayCentred)
{
    Host host;
    host.processor.editView ([&] (auto& view)
                             { view.tunerTuning = juce::String::fromUTF8 ("8 Saiten: Standard (F♯)"); });

    struct Case
    {
        int panelWidth;
        int count;
    };

    for (const auto c : { Case { 1208, 8 }, Case { 600, 8 }, Case { 400, 6 }, Case { 1208, 4 } })
    {
        auto panel = openPanel (host.processor, c.panelWidth);
        // Buttons are fitted into the width minus 32, with gaps of 8: n·w + 8·(n−1) ≤ W. At 600
        // and 8 buttons that gives (568 + 8 − 64) / 8 = 64. At 1208 the result of 140 is capped at
        // 86.
        const auto stringsWidth = c.panelWidth - 32;
        const auto expectedWidth = std::min (86, (stringsWidth + 8 - 8 * c.count) / c.count);

        const auto first = panel->stringBounds (0, c.count);
        const auto last = panel->stringBounds (c.count - 1, c.count);
        EXPECT_EQ (first.getWidth(), expectedWidth) << c.panelWidth;
        EXPECT_EQ (panel->stringBounds (1, c.count).getX() - first.getRight(), 8);
        // The margins on the two sides may differ by one pixel of integer rounding.
        EXPECT_NEAR (first.getX() - 16, panel->getWidth() - 16 - last.getRight(), 1) << "centred";
        EXPECT_EQ (first.getHeight(), 58);
        // 468 − 10 − 96 + 8 = 370.
        EXPECT_EQ (first.getY(), 468 - 10 - 96 + 8);
    }
}

TEST (TunerPanel, ShowsThePlayedStringFromTheEngine)
{
    for (const auto rate : { 48000.0, 96000.0, 44100.0 })
    {
        Host host (rate);
        auto panel = openPanel (host.processor);

        // Before any audio the ring holds zeros: nothing is shown.
        panel->timerCallback();
        EXPECT_FALSE (panel->lastResult.visible);

        host.tone.frequency = 110.0;
        // The amount of tone played scales with PitchDetector::decimationFactor at each rate.
        host.play (PitchDetector::decimationFactor (rate) * 4096 + 960);
        panel->timerCallback();
        EXPECT_TRUE (panel->lastResult.detected) << rate;
        // 110 Hz is MIDI 45, because 440 · 2^((45 − 69) / 12) = 110.
        EXPECT_EQ (panel->lastResult.note, 45) << rate;
        EXPECT_EQ (panel->lastResult.stringIndex, 1) << rate;
        EXPECT_NEAR (panel->lastResult.cents, 0.0, 0.5) << rate;
        EXPECT_GT (panel->lastResult.level, PitchDetector::gate);

        // A held string is the target whatever is played.
        panel->mouseUp (mouseAt (*panel, panel->stringBounds (0, 6).getCentre()));
        host.play (960);
        panel->timerCallback();
        EXPECT_EQ (panel->lastResult.stringIndex, 0) << rate;
        // A2 played against held string 0 is expected five semitones above it, which is 500 cents.
        EXPECT_NEAR (panel->lastResult.cents, 500.0, 1.0) << rate;
    }
}

TEST (TunerPanel, ATickAllocatesNothing)
{
    Host host;
    auto panel = openPanel (host.processor);
    // With the timer stopped, only explicit ticks run; the 9600 samples are twenty blocks of
    // lead-in.
    panel->stopTimer();
    host.play (9600);

    // Blocks rendered beforehand: in the loops only the audio path and the ticks run, each
    // tick with new samples to analyse. The first ten settle the detector's buffers.
    const auto tone = host.tone.render (host.clock, 20 * Host::blockSize);
    juce::AudioBuffer<float> buffer (2, Host::blockSize);
    juce::MidiBuffer midi;

    const auto playAndTick = [&] (int block)
    {
        buffer.clear();
        buffer.copyFrom (0, 0, tone.data() + block * Host::blockSize, Host::blockSize);
        host.processor.processBlock (buffer, midi);
        panel->timerCallback();
    };

    for (int block = 0; block < 10; ++block)
        playAndTick (block);

    // Skips the rest of the test where allocation counting is unavailable.
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    kgmtest::AllocationCounter allocations;
    for (int block = 10; block < 20; ++block)
        playAndTick (block);
    // Ten rounds of a block plus a tick must make no heap allocation.
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_TRUE (panel->lastResult.detected);
}

TEST (TunerPanel, AReopenedTunerAnalysesNothingFromItsLastOpening)
{
    Host host;
    {
        // This first opening leaves the note in the engine's ring.
        auto panel = openPanel (host.processor);
        panel->stopTimer();
        host.play (9600);
        panel->timerCallback();
        ASSERT_TRUE (panel->lastResult.detected);
    }

    // The ring still holds the note of the last opening.
    auto panel = openPanel (host.processor);
    panel->stopTimer();
    // The first tick of a new panel shows nothing, although the ring still holds the old note.
    panel->timerCallback();
    EXPECT_FALSE (panel->lastResult.visible);

    // A little silence after the reopening: the window must not reach back to the old note.
    host.tone.amplitude = 0.0f;
    host.play (960);
    panel->timerCallback();
    EXPECT_FALSE (panel->lastResult.detected);
    EXPECT_FALSE (panel->lastResult.visible);
}

TEST (TunerPanel, WhenTheAudioStopsTheNoteAndItsInTuneMarkGo)
{
    Host host;
    auto panel = openPanel (host.processor);
    panel->stopTimer();

    // Ticks in real time, with a few host blocks of a steady, tuned A2 before each.
    const auto playing = juce::Time::getMillisecondCounterHiRes() + 800.0;
    while (juce::Time::getMillisecondCounterHiRes() < playing)
    {
        host.play (2400);
        panel->timerCallback();
        juce::Thread::sleep (45);
    }

    ASSERT_TRUE (panel->lastResult.inTune);
    EXPECT_EQ (panel->lastResult.note, 45);

    // The host stops calling: the tuner takes the stall for silence and lets go of the note.
    const auto stopped = juce::Time::getMillisecondCounterHiRes();
    bool inTuneAfterStall = false;
    // Ticks continue for one second beyond the stall limit. inTune is only sampled from 60 ms past
    // the limit on, which leaves room for a tick to notice the stall.
    while (juce::Time::getMillisecondCounterHiRes() < stopped + TunerPanel::inputStallMs + 1000.0)
    {
        panel->timerCallback();
        if (juce::Time::getMillisecondCounterHiRes() > stopped + TunerPanel::inputStallMs + 60.0)
            inTuneAfterStall = inTuneAfterStall || panel->lastResult.inTune;
        juce::Thread::sleep (45);
    }

    EXPECT_FALSE (inTuneAfterStall);
    EXPECT_FALSE (panel->lastResult.detected);
    EXPECT_FALSE (panel->lastResult.visible);
}

TEST (TunerPanel, MuteAndReferenceChangesResetTheDetector)
{
    Host host;
    auto panel = openPanel (host.processor);
    host.play (9600);
    panel->timerCallback();
    ASSERT_TRUE (panel->detector.lastResult().visible);
    panel->stopTimer(); // no tick in between finds the tone again

    // The wait is for tunerMute to become false, so this click turns the mute off. The detector's
    // result has to be cleared as well.
    panel->muteButton.triggerClick();
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return ! host.processor.getView().tunerMute; }));
    EXPECT_FALSE (panel->detector.lastResult().visible);
    EXPECT_FALSE (host.processor.engine.muteWhileTuning.load());

    // One tick finds the tone again in the ring before the reference is changed.
    panel->timerCallback();
    ASSERT_TRUE (panel->detector.lastResult().visible);
    panel->a4Slider.setValue (442.0, juce::sendNotificationSync);
    EXPECT_FALSE (panel->detector.lastResult().visible);
    EXPECT_EQ (panel->detector.a4, 442.0);
}

TEST (TunerPanel, CloseButtonAsksTheOwner)
{
    Host host;
    auto panel = openPanel (host.processor);
    // Without an onClose handler a click has no effect; pumping lets the posted click run.
    panel->closeButton.triggerClick(); // no owner yet: nothing happens
    kgmtest::pumpMessages (50);

    int closes = 0;
    panel->onClose = [&]
    { ++closes; };
    panel->closeButton.triggerClick();
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return closes == 1; }));
}

//==============================================================================
namespace
{
// Builds a result that is detected and visible, with a fixed level. Its frequency comes from the
// note and the cents: note 40 at +1.2 cents gives 82.41 Hz · 2^(1.2/1200) ≈ 82.46 Hz.
PitchDetector::Result shownNote (int note, int stringIndex, double cents, bool inTune)
{
    PitchDetector::Result result;
    result.detected = result.visible = true;
    result.note = note;
    result.stringIndex = stringIndex;
    result.cents = cents;
    result.frequency = kgmtest::detuned (kgmtest::equalTemperedHz (note), cents);
    result.inTune = inTune;
    result.level = 0.04f;
    return result;
}

/** The note display: the left half of the panel between the controls and the strings. */
const juce::Rectangle<int> noteArea { 26, 128, 568, 234 };
// The same green and amber that tuneColour returns for small and medium deviations.
const juce::Colour inTuneGreen { 0xff3ddc84 };
const juce::Colour heldAmber { 0xffffcf3f };
} // namespace

TEST (TunerPanelPicture, InTuneNoteIsGreen)
{
    i18n::setLanguage ("de");
    Host host;
    auto panel = openPanel (host.processor);
    panel->stopTimer();
    // +1.2 cents lies inside the ±3-cent green band.
    panel->lastResult = shownNote (40, 0, 1.2, true);

    const auto image = kgmtest::renderOnBackground (*panel);
    kgmtest::saveSnapshot (image, "tuner-in-tune");
    EXPECT_TRUE (kgmtest::containsColour (image, noteArea, inTuneGreen));
    // No string is held, so there is no amber anywhere on the panel.
    EXPECT_FALSE (kgmtest::containsColour (image, image.getBounds(), heldAmber));
}

TEST (TunerPanelPicture, SharpNoteWithAHeldStringInAFlatTuning)
{
    i18n::setLanguage ("en");
    Host host;
    host.processor.editView ([&] (auto& view)
                             { view.tunerTuning = juce::String::fromUTF8 ("E♭-Standard (½ Ton tiefer)"); });
    auto panel = openPanel (host.processor);
    panel->stopTimer();
    // A click on the centre of string 2 holds it before the picture is rendered.
    panel->mouseUp (mouseAt (*panel, panel->stringBounds (2, 6).getCentre()));
    panel->lastResult = shownNote (49, 2, 62.0, false); // the needle pins at +50

    const auto image = kgmtest::renderOnBackground (*panel);
    kgmtest::saveSnapshot (image, "tuner-held-string");
    EXPECT_FALSE (kgmtest::containsColour (image, noteArea, inTuneGreen));
    // The amber appears only on the held button, not on its neighbour.
    EXPECT_TRUE (kgmtest::containsColour (image, panel->stringBounds (2, 6), heldAmber));
    EXPECT_FALSE (kgmtest::containsColour (image, panel->stringBounds (3, 6), heldAmber));
}

TEST (TunerPanelPicture, NothingPlayedInChromaticAndEightStrings)
{
    i18n::setLanguage ("de");
    Host host;
    host.processor.editView ([&] (auto& view)
                             { view.tunerTuning = "Chromatisch"; });
    auto chromaticPanel = openPanel (host.processor);
    chromaticPanel->stopTimer();
    const auto image = kgmtest::renderOnBackground (*chromaticPanel);
    kgmtest::saveSnapshot (image, "tuner-chromatic");
    // With nothing played, no white is drawn in the note area.
    EXPECT_FALSE (kgmtest::containsColour (image, noteArea, juce::Colours::white));

    host.processor.editView ([&] (auto& view)
                             { view.tunerTuning = juce::String::fromUTF8 ("8 Saiten: Standard (F♯)"); });
    // A snapshot only: the eight-string layout at a panel width of 600, with no assertion.
    auto eight = openPanel (host.processor, 600);
    eight->stopTimer();
    eight->lastResult = shownNote (30, 0, -9.0, false);
    kgmtest::saveSnapshot (kgmtest::renderOnBackground (*eight), "tuner-eight-strings");
}
