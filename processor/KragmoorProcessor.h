#pragma once

#include "engine/AmpEngine.h"
#include "processor/ParameterState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>
#include <vector>

/** The audio processor of one plug-in instance (and of the standalone program).

    It owns the instance's engine, the twelve host parameters, the view fields that the editor
    keeps here so they survive the window and travel with the state, and the status line. It
    turns every chain change the engine reports into a change message and tells the host when
    the chain's latency changes.

    Threads: the constructor, the destructor, the editor, the timer and the block operations
    run on the message thread; processBlock on the audio thread; prepareToPlay and the state
    functions on whatever thread the host calls them. The chain is read through copies from
    the engine, the view fields through getView() and editView() under a lock of their own,
    and the status line under another, so the host's thread and the editor never race.
    setStatus and getStatus are safe from any thread.
*/
class KragmoorProcessor : public juce::AudioProcessor
    , public juce::ChangeBroadcaster
    , private juce::Timer
{
public:
    KragmoorProcessor();
    ~KragmoorProcessor() override;

    //==============================================================================
    /** What the editor and its panels keep here, so it survives the window and travels with
        the plug-in state. A plain value. */
    struct ViewState
    {
        int selected = -1;                           ///< selected block id, -1 for none
        bool browser = false;                        ///< the browser column is open
        juce::String browserRoot;                    ///< the file browser's place
        juce::String tunerTuning { "Standard (E)" }; ///< name of the tuner's tuning
        float tunerA4 = 440.0f;                      ///< tuner reference pitch in Hz
        bool tunerMute = true;                       ///< mute the output while the tuner is shown
        int browserTab = 0;                          ///< 0 file browser, 1 TONE3000 panel
        int t3kList = 0;                             ///< list kind of the TONE3000 panel
        juce::String t3kGear;                        ///< gear filter of the TONE3000 panel
        juce::String preset;                         ///< path of the current preset file, or empty
    };

    /** A copy of the view fields, all taken together. Any thread but the audio thread. */
    [[nodiscard]] ViewState getView() const;

    /** Changes view fields: `edit` gets the fields under the view's lock, so a state save or
        restore on another thread sees all of the change or none of it. `edit` must only
        assign (no calls into the processor or the engine). Any thread but the audio thread;
        sends no change message. */
    template <typename Edit>
    void editView (Edit&& edit)
    {
        const juce::ScopedLock lock (viewLock);
        edit (viewState);
    }

    /** The instance's engine; the only door to the chain. */
    kgm::AmpEngine engine;

    /** The twelve host parameters (state type "Kragmoor"). */
    juce::AudioProcessorValueTreeState parameters;

    //==============================================================================
    /** Loads a file into a block after checking that it fits the block's type; an empty file
        unloads the block. Reports through the status line. Message thread. */
    void loadIntoBlock (int blockId, const juce::File& file);

    /** The block a dropped or picked file goes to: the selected block when it has the wanted
        type, else the first such block, else a new one in the front lane; -1 when the chain
        is full. Changes neither the selection nor the status. Message thread. */
    [[nodiscard]] int blockForFile (const juce::File& file);

    /** Adds a block at the end of a lane and selects it; -1 (with an error status) when the
        chain is full. Message thread. */
    int addBlock (int type, int lane);

    /** Removes a block; a removed selection moves to the first block. Message thread. */
    void removeBlock (int blockId);

    /** Selects a block id (unchecked) and sends a change message. Message thread. */
    void selectBlock (int blockId);

    /** The selected id when such a block exists, else -1. Message thread. */
    [[nodiscard]] int getSelectedBlock() const;

    /** Loads the file `step` places away in the folder of the block's file. Message thread. */
    void stepFile (int blockId, int step);

    //==============================================================================
    /** Starts a new sound: default parameters, an amp and a cab in the front lane, the amp
        selected, no preset path; status "Neues Preset". Message thread. */
    void newPreset();

    /** Applies a preset file (or a state saved as XML text) while keeping this window's view
        fields and low-latency mode. False, with `error` and an error status, when the file is
        not a preset. Message thread. */
    bool loadPreset (const juce::File& file, juce::String& error);

    /** Writes the current sound (without the view fields) as a preset file. False, with
        `error`, when it cannot be written; the status line is then left alone. Message thread. */
    bool savePreset (const juce::File& file, juce::String& error);

    /** Loads a replacement file into a block, then tries every other block's missing file in
        that file's folder. Message thread. */
    void relink (int blockId, const juce::File& file);

    /** True when the block's missing file lies in the TONE3000 library layout, so it can be
        downloaded again. Message thread. */
    [[nodiscard]] bool hasToneModel (int blockId) const;

    /** Downloads a block's missing TONE3000 capture again and loads it. Message thread. */
    void redownload (int blockId);

    /** Where a restore looks for moved files: the browser's folder (when it is a path), the
        TONE3000 library, and the folder of files restored from projects. */
    [[nodiscard]] juce::Array<juce::File> relinkSearchFolders() const;

    //==============================================================================
    /** Replaces the status line and sends a change message. Any thread. */
    void setStatus (const juce::String& text, bool isError);

    /** A copy of the status text; the error flag is statusIsError. Any thread. */
    [[nodiscard]] juce::String getStatus() const;

    /** Sets the ready text. Any thread. */
    void resetStatus();

    /** True while the status line shows an error. Any thread. */
    std::atomic<bool> statusIsError { false };

    //==============================================================================
    /** @internal */
    const juce::String getName() const override;
    /** @internal */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** @internal */
    void releaseResources() override;
    /** @internal */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    /** @internal */
    double getTailLengthSeconds() const override;
    /** @internal */
    bool acceptsMidi() const override;
    /** @internal */
    bool producesMidi() const override;
    /** @internal */
    juce::AudioProcessorEditor* createEditor() override;
    /** @internal */
    bool hasEditor() const override;
    /** @internal */
    int getNumPrograms() override;
    /** @internal */
    int getCurrentProgram() override;
    /** @internal */
    void setCurrentProgram (int index) override;
    /** @internal */
    const juce::String getProgramName (int index) override;
    /** @internal */
    void changeProgramName (int index, const juce::String& newName) override;
    /** @internal */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** @internal */
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** @internal */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

private:
    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    [[nodiscard]] juce::ValueTree writeView() const;
    void readView (const juce::ValueTree& view);
    void applyState (const juce::XmlElement& document);
    void readChain (const juce::ValueTree& chain);
    void repairSelection();
    [[nodiscard]] std::unique_ptr<juce::XmlElement> currentStateXml();
    void createDefaultChain();
    void timerCallback() override;
    [[nodiscard]] std::optional<kgm::Block> findBlock (int blockId) const;

    struct ParameterValues
    {
        ParameterState::RawValue input, gate, output, normalize, calibrate, interface;
        ParameterState::RawValue levelA, panA, levelB, panB, pan, limiter;
    };

    ParameterValues values;
    juce::String statusText;
    juce::CriticalSection statusLock;

    ViewState viewState;            // guarded by viewLock
    juce::CriticalSection viewLock; // never held while the engine or the status line is called

    JUCE_DECLARE_WEAK_REFERENCEABLE (KragmoorProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KragmoorProcessor)
};
