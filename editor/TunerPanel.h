#pragma once

#include "editor/PitchDetector.h"
#include "editor/Tunings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

class KragmoorProcessor;

/** The tuner overlay: the note being played in large type, its frequency and deviation, a
    cents meter with a needle and one button per string of the chosen tuning.

    While the panel exists the engine feeds its tuner ring (and, when "Ausgang stumm" is on,
    fades the output out); every 45 ms the panel reads the newest samples and runs the pitch
    detector. It analyses only samples that arrived while it is open, and only when new ones
    came since its last look; when none arrive for a while (the host stopped the audio) the
    detector is told of silence, so the note goes instead of standing on. The tuning, the
    reference pitch and the mute option are kept in the processor's view fields, so the panel
    opens again with the last choice. Message thread only.
*/
class TunerPanel : public juce::Component
    , public juce::Timer
{
public:
    /** Builds the controls from the processor's view fields and switches the tuner feed on.
        The processor must outlive the panel. */
    explicit TunerPanel (KragmoorProcessor&);

    /** Switches the tuner feed off first. */
    ~TunerPanel() override;

    /** Called by the close button; the owner closes the panel asynchronously. */
    std::function<void()> onClose;

    /** Hands the controls' state to the detector and the engine's mute flag, resets the
        detector and repaints. */
    void applySettings();

    /** How long the input may stay without new samples before the detector takes it as
        silence: longer than a host block at the usual sizes and rates. */
    static constexpr double inputStallMs = 250.0;

    /** The button of string `index` of `count` strings inside the strings area: at most 86 px
        wide, 8 px apart, centred as a group. */
    [[nodiscard]] juce::Rectangle<int> stringBounds (int index, int count) const;

    //==============================================================================
    /** The detector, and the result of the last tick that paint() shows. */
    PitchDetector detector;
    PitchDetector::Result lastResult;

    /** The controls, in the order they are built. */
    juce::Label titleLabel;
    juce::ComboBox tuningBox;
    juce::Slider a4Slider;
    juce::Label a4Label;
    juce::TextButton muteButton;
    juce::TextButton closeButton;

    //==============================================================================
    /** @internal */
    void mouseUp (const juce::MouseEvent&) override;
    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void timerCallback() override;

private:
    [[nodiscard]] const Tuning& currentTuning() const;
    void paintNote (juce::Graphics&, const Tuning&) const;
    void paintMeter (juce::Graphics&) const;
    void paintStrings (juce::Graphics&, const Tuning&) const;
    void paintLevel (juce::Graphics&) const;

    /** Forgets the detector's history and has the next tick analyse the newest samples again. */
    void restartDetection();

    KragmoorProcessor& processor;
    std::vector<float> samples;  // one tick's copy of the engine's tuner ring
    std::uint64_t feedStart = 0; // the ring's count when the feed went on: older samples are not ours
    std::uint64_t lastSeen = 0;  // the ring's count at the last analysis
    double lastArrivalMs = 0.0;  // when a tick last found new samples
    bool analyseAgain = false;   // the detector was reset: the newest samples count as new
    juce::Rectangle<int> displayArea, meterArea, stringsArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerPanel)
};
