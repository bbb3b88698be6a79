#pragma once

#include "engine/AmpEngine.h"
#include "processor/FileStepper.h"
#include "processor/HostBypass.h"
#include "processor/OvertakenChoices.h"
#include "processor/ParameterState.h"
#include "processor/RelinkSearch.h"
#include "processor/StateApplier.h"
#include "processor/StateRequest.h"
#include "processor/WholeState.h"
#include "services/Translation.h"
#include "services/UntrustedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct BlockFileReport;
struct PresetLink;
struct SettingsOutcome;

/** The audio processor of one plug-in instance (and of the standalone program).

    It owns the instance's engine, the twelve host parameters, the view fields that the editor
    keeps here so they survive the window and travel with the state, and the status line. It
    turns every chain change the engine reports into a change message and tells the host when
    the chain's latency changes.

    Threads: the constructor, the destructor, the editor, the timer, the block and preset
    operations run on the message thread; processBlock on the audio thread; prepareToPlay and
    the state functions on whatever thread the host calls them. Preset files are read and
    written on a worker of the processor ("Kragmoor Preset"), which applies a loaded preset
    the way a host's thread applies a state; a relink walks the picked file's folder on a
    worker of its own ("Kragmoor Relink"). The chain is read through copies from the engine,
    the view fields through getView() and editView() under a lock of their own, and the status
    line under another, so the host's thread, the worker and the editor never race. Whole
    states (a host's, a preset's, a new preset, a state file's) are read and their files
    decoded first, then put in place one at a time in one short step (StateApplier). The
    newest one asked for wins, whichever thread asked: the read of one that a later choice
    overtakes stops and changes nothing, one asked for before a state already in place is
    dropped whole, and the status line names the state that plays. A choice that fails before
    it is put in place (a file that is no preset, a state file that cannot be read) hands the
    turn back to the newest choice it overtook that has not failed, which comes back
    (OvertakenChoices). What the user changed after asking for one stays where it still means
    something (StateApplier says how). A state the host asks for, or a preset saves, is copied
    whole, after waiting at most for that short step, and holds every change made before it.
    Destroying the processor stops every read it started and never waits for a file.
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
        unloads the block. A model or an impulse response is read in the background: the
        status line reads "Lade {0} …" until the file is in ("Geladen: {0}") or refused (the
        file name and the reason, as an error); a later choice for the same block wins. A
        whole state put in place meanwhile that carries the choice over (see StateApplier)
        says what it does, and the choice's own status follows it when the file ends later:
        the later event speaks. Message thread; never waits for the file. */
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

    /** Loads the file `step` places away in the folder of the file the block shows or is
        loading. The folder is listed in the background; steps asked for meanwhile add up.
        Message thread. */
    void stepFile (int blockId, int step);

    /** True while a folder is listed for stepFile() or steps wait for their turn. Message
        thread. */
    [[nodiscard]] bool isSteppingFile() const noexcept { return fileStepper.isBusy(); }

    //==============================================================================
    /** Starts a new sound: default parameters, an amp and a cab in the front lane, the amp
        selected, no preset path; status "Neues Preset". A preset still loading is overtaken.
        What the user changes after asking and before it is applied stays as StateApplier
        says; a host's state asked for later and already in place overtakes it.

        Message thread. Applied at once, unless a preset load (or a save that waits for one)
        is still on its way or a host's state is being applied right now: then it is applied
        on the preset worker after them, in the order asked (isLoadingPreset() is true until
        then), unless a newer choice comes first. */
    void newPreset();

    /** Loads a preset file (or a state saved as XML text) in the background and applies it
        while keeping this window's view fields and low-latency mode.

        Message thread; returns at once with the status "Lade {0} …". On the preset worker the
        file is read and checked, missing files are looked for, embedded ones written back and
        impulse responses decoded, and the parameters, the chain, the selection (the first amp
        block) and the preset path are replaced together, as one whole state (as a host's state
        restore does on the host's thread). What the user changes after asking and before the
        preset is applied stays: a parameter; a block's setting or file choice on the preset's
        block of the same type in that slot; a block added, beside the preset's blocks where
        the chain has room (see StateApplier). Back on the message thread the status reads
        "Preset geladen: {0}" (unless the restore reported missing files, or "Mehr als 24
        Blöcke gehen nicht" for blocks added meanwhile that found no room), or, as an error,
        why the file was refused: "Kein Kragmoor-Preset: {0}" when it is not a preset (or
        cannot be read), "Preset zu groß: {0}", "Preset hat zu viele Elemente oder ist zu tief
        verschachtelt: {0}" (past any other bound of UntrustedXml::Limits too), "Preset enthält
        unzulässige base64-Attribute: {0}", or "Preset lässt sich nicht laden: {0}" when the
        job ended by an exception (the memory ran out). A refused file changes nothing but
        hands the turn back as stateFailed() says: the choice it overtook comes back without a
        word, so that the error stays. A later load, a new preset, a state file or a host's
        state restore overtakes a load that has not yet applied its file (its reading
        stops): the last choice wins, and should it fail, this load comes back and reads its
        file again; only a save asked for in between keeps a later load or new preset from
        overtaking it (a host's state or a state file still does). A host's state asked for
        later that is in place first overtakes it too. Nothing is applied or reported after
        the processor is gone. */
    void loadPreset (const juce::File& file);

    /** True from loadPreset(), or a newPreset() that waits behind one (also one that comes
        back after a later choice failed), until the final steps of every such choice have run
        (or were skipped because a newer choice overtook it). Message thread. */
    [[nodiscard]] bool isLoadingPreset() const noexcept { return presetChoicesUnfinished > 0; }

    /** Writes the current sound (without the view fields) as a preset file in the background.

        Message thread; returns at once. The parameters and the chain are copied whole: now,
        or, while a preset load or a new preset is still on its way (isLoadingPreset()), on the
        preset worker once that has applied, so the file holds the sound the user chose before
        saving. The block files are embedded and the file is written on the preset worker,
        after any preset load or save started before, whole or not at all (PartFile: a failed
        write leaves a preset saved before as it was). Then, on the message thread, a success
        sets the preset path and the status "Preset gespeichert: {0}" when the saved state
        still plays (no whole state replaced it meanwhile: a later load, a new preset, a
        host's state); otherwise both stay as the newer state left them. `done` (when set)
        learns whether the file was written and, if not, why ("Preset lässt sich nicht
        speichern: {0}"); a failure leaves the status line alone. `done` is not called when
        the processor is gone by then: a file already being written is still completed, a
        save still waiting behind another preset job is dropped. */
    void savePreset (const juce::File& file, std::function<void (bool saved, const juce::String& error)> done = {});

    /** The whole state of this moment as getStateInformation() gives it, to be written later:
        copied here in memory (waiting at most for a state being put in place, never for a
        file), while the returned function embeds the block files and gives the framework's
        binary form. The function may run on any thread but the audio thread, also after the
        processor is gone. Any thread but the audio thread. */
    [[nodiscard]] std::function<juce::MemoryBlock()> copyStateForWriting();

    /** True when `document` is a state of this program by its outermost element (the state
        type, in any letter case): setStateInformation() applies only such a document and
        passes every other by without a word. Any thread. */
    [[nodiscard]] static bool isOwnState (const juce::XmlElement& document);

    /** Brings back the choice of a state file whose document was not yet handed over, should
        a later choice overtake it and then fail: its file is to be read again and handed over
        with `renewed` (or told as failed with it). False when nobody can read it any more.
        Message thread. */
    using StateComeBack = std::function<bool (StateRequest renewed)>;

    /** Asks for a whole state whose document comes later (a state file the player chose, to
        be read first): this is its moment in the newest-wins order, as a host's restore's
        call is. A preset load or a new preset not yet applied, and a host's state still being
        read, are overtaken now (their reads stop); what the user changes from now on stays;
        a choice made later overtakes this one, and should that one fail before anything was
        put in place, this one comes back through `comeBack` (without one it cannot). Hand the
        document over with loadState(), or tell stateFailed() when the file could not be read.
        Message thread. */
    [[nodiscard]] StateRequest askForState (StateComeBack comeBack = {});

    /** Tells that the state asked for by `request` will not come: its file could not be read
        or holds no state of this program. It changes nothing; but while no later choice is
        on its way, it hands the turn back: the newest choice it overtook that has not failed
        (a preset, a new preset, a host's state or a state file) comes back as if the failed
        one had never been made, read again, and is put in place with what the user changed
        after asking for it kept as ever; its status follows (the caller tells of the failure
        itself, in an alert). The reads it overtook stopped at once all the same, and a choice
        made later overtakes the one that comes back. A request overtaken in turn brings
        nothing back: should the turn come back to it, it comes back (through askForState()'s
        `comeBack`) and is read again. Message thread. */
    void stateFailed (StateRequest request);

    /** Puts the whole state asked for by `request` in place as a host's restore does, but on
        the preset thread, so that the window never waits for its files (the standalone
        program's saved states). Only a state of this program (isOwnState()) is put in place,
        and only while no later choice overtook the request (see askForState()); should that
        choice fail, this state comes back. A document that is no state of this program counts
        as failed (stateFailed()). `done`, when given, runs on the message thread once the
        state is in place or can no longer come back, also when the processor goes first.
        Message thread. */
    void loadState (StateRequest request, std::shared_ptr<const juce::XmlElement> document, std::function<void()> done = {});

    /** Asks for a state and puts it in place at once as above; nothing is asked for when the
        document is no state of this program. Message thread. */
    void loadState (std::shared_ptr<const juce::XmlElement> document, std::function<void()> done = {});

    /** Loads a replacement file into a block (as loadIntoBlock() does), then looks for every
        other block's missing file in that file's folder and below it.

        Message thread; returns at once. The folder is walked on the relink worker; back on the
        message thread each file found goes into its block only while that block still misses
        exactly the file looked for and nothing else is on its way into it, and only while the
        chain is still the one searched (no preset, new preset or host's state replaced it
        meanwhile). When any went in, the status reads "Neu verknüpft: {0} und {1} weitere aus
        demselben Ordner" with their count. Nothing is applied after the processor is gone. */
    void relink (int blockId, const juce::File& file);

    /** True from relink() until the files its search found went into their blocks (or were
        dropped). Message thread. */
    [[nodiscard]] bool isRelinking() const noexcept { return relinkSearch.isBusy(); }

    /** True when the block's missing file lies in the TONE3000 library layout, so it can be
        downloaded again. Message thread. */
    [[nodiscard]] bool hasToneModel (int blockId) const;

    /** Downloads a block's missing TONE3000 capture again and loads it. Message thread. */
    void redownload (int blockId);

    /** Where a restore looks for moved files: the browser's folder (when it is a path), the
        TONE3000 library, and the folder of files restored from projects. Any thread but the
        audio thread. */
    [[nodiscard]] juce::Array<juce::File> relinkSearchFolders() const;

    //==============================================================================
    /** Replaces the status line and sends a change message. The text stays as it is when the
        language changes; say it as a phrase where that can be translated anew. Any thread. */
    void setStatus (const juce::String& text, bool isError);

    /** Replaces the status line with the phrase in the interface language and sends a change
        message; retranslateStatus() translates it anew. Any thread. */
    void setStatus (const i18n::Phrase& phrase, bool isError);

    /** Shows the status line's phrase in the interface language of the moment (after a language
        change); a status set as a text stays as it is. Any thread. */
    void retranslateStatus();

    /** A copy of the status text; the error flag is statusIsError. Any thread. */
    [[nodiscard]] juce::String getStatus() const;

    /** Sets the ready text. Any thread. */
    void resetStatus();

    /** Shows what became of a change to the shared settings. One that could not be written
        shows as an error (unsavedSettingsPhrase()), which takes in the keys of the failures
        that follow while it stands. A write that succeeded makes the failure of its key untrue:
        once every key the error names has been written since, it gives way to the ready text.
        Any other status stays as it is. Any thread. */
    void showSettingsOutcome (const SettingsOutcome& outcome);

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
    /** The host's bypass: the dry input, as late as the reported latency (see HostBypass). */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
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
    /** The whole state, as copyStateForWriting() gives it; an empty block when it cannot be
        made (too large for the memory left): no exception leaves a host's call. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores a host's state on the calling thread: its files are settled and decoded
        first, without holding the state, and the state is in place when this returns, with
        the status line naming it (what became of its files, else the ready text, unless a
        newer choice is still on its way and says what it does). When a state is asked for
        later (a preset, a new preset, a state file, another host's restore) before this one
        is in place, its reading stops and this returns having changed nothing: the newer
        state plays and keeps its status. Should that one fail instead (see stateFailed()),
        this state comes back on the preset thread. A state that cannot be read (refused by
        UntrustedXml, or too large for the memory left) changes nothing: no exception leaves a
        host's call. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** @internal */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

private:
    //==============================================================================

    /** The blocks one relink looks for: their ids and the missing paths, the picked file's
        name and the number of the whole state they belong to. */
    struct RelinkWanted
    {
        std::vector<int> blockIds;
        juce::StringArray paths;
        juce::String pickedName;
        std::uint64_t state = 0;
    };

    /** The parts of the whole state, copied in memory; a state document is written from it on
        any thread. */
    struct StateSnapshot
    {
        juce::ValueTree parameters; ///< the parameter tree without "Chain" and "View"
        kgm::AmpEngine::ChainCopy chain;
        ViewState view;
    };

    using StateCopy = WholeState<StateSnapshot>::Copy;

    /** What a preset save tells the message thread. */
    struct SaveReport
    {
        juce::File file;
        bool saved = false;
        juce::String error;
        std::uint64_t savedState = 0; ///< the number of the state copied
        bool copiedLater = false;     ///< copied on the worker after the choice before it
    };

    /** How a choice of a whole state ranks among the others (see PresetLink::isOvertaken()). */
    enum class Rank
    {
        queued,   ///< a preset load or a new preset: applied on the preset worker in turn
        hostState ///< a host's state or a state file: overtakes every queued choice
    };

    enum class PresetLoadOutcome
    {
        refused, ///< not a preset, or refused by UntrustedXml: the refusal says why
        failed,  ///< the job ended by an exception (the memory ran out)
        applied,
        appliedWithError, ///< missing files, or blocks added meanwhile left out: the status says so
        overtaken
    };

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    [[nodiscard]] static juce::ValueTree writeView (const ViewState& view);
    void readView (const juce::ValueTree& view);
    [[nodiscard]] StateRequest askFor (Rank rank, std::shared_ptr<const std::atomic<bool>> kept = nullptr, OvertakenChoices::ComeBack comeBack = {});
    [[nodiscard]] StateRequest requestFor (unsigned int choice, Rank rank, std::shared_ptr<const std::atomic<bool>> kept = nullptr, OvertakenChoices::ComeBack comeBack = {});
    [[nodiscard]] StateRequest renewedRequest (const OvertakenChoices::Renewal& renewal);
    void handTurnBack (unsigned int failed, bool quiet);
    void readPreset (const juce::File& file, const StateRequest& request, std::shared_ptr<std::atomic<bool>> kept);
    void queueNewPreset (const StateRequest& request, std::shared_ptr<std::atomic<bool>> kept);
    void putStateInPlaceLater (const StateRequest& request, std::shared_ptr<const juce::XmlElement> document, std::shared_ptr<void> finished);
    [[nodiscard]] OvertakenChoices::ComeBack stateComesBack (std::shared_ptr<const juce::XmlElement> document, std::shared_ptr<void> finished);
    [[nodiscard]] bool applyState (StateApplier::Ready& ready, const juce::File* presetFile, const StateRequest& request, OvertakenChoices::Released& needless);
    void applyNewPreset (StateApplier::Ready& ready, const StateRequest& request, OvertakenChoices::Released& needless);
    void selectFirstAmp();
    bool reportFiles (const BlockFileReport& files, bool speaks);
    void repairSelection();
    [[nodiscard]] StateSnapshot takeSnapshot();
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> documentOf (const StateSnapshot& snapshot, bool withView);
    [[nodiscard]] kgm::LoaderThread& presetThread();
    /** How a preset load ended, told to the message thread. */
    struct PresetLoadResult
    {
        PresetLoadOutcome outcome = PresetLoadOutcome::failed;
        UntrustedXml::Refusal refusal = UntrustedXml::Refusal::none; ///< why a refused file was refused; none: not a preset
    };

    void restoreState (const void* data, int sizeInBytes);
    void finishPresetLoad (const juce::File& file, const StateRequest& request, const juce::String& loadingText, PresetLoadResult result);
    void finishPresetSave (const SaveReport& report, const std::function<void (bool, const juce::String&)>& done);
    [[nodiscard]] bool takeRelinked (const RelinkWanted& wanted, const std::vector<juce::File>& found);
    void createDefaultChain();
    void timerCallback() override;
    /** Tells the host the engine's latency (setLatencySamples, which calls the host's
        listeners when it changed) and lowers the engine's latency flag. Called with
        latencyLock held, by prepareToPlay on the host's thread and by the timer on the message
        thread, so the reported latency is written by one of them at a time and never goes
        back to a value older than the engine's. */
    void reportLatency();
    /** Both audio callbacks: the engine's block, with the host's bypass around it. */
    void render (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    [[nodiscard]] std::optional<kgm::Block> findBlock (int blockId) const;
    [[nodiscard]] std::optional<FileStepper::Origin> stepOrigin (int blockId) const;

    struct ParameterValues
    {
        ParameterState::RawValue input, gate, output, normalize, calibrate, interface;
        ParameterState::RawValue levelA, panA, levelB, panB, pan, limiter;
    };

    ParameterValues values;
    HostBypass hostBypass;             // audio thread; prepared with the engine
    juce::CriticalSection latencyLock; // held while the latency is reported (reportLatency)
    juce::String statusText;
    std::optional<i18n::Phrase> statusPhrase; // what statusText was made of, when a phrase; guarded by statusLock
    juce::CriticalSection statusLock;
    std::atomic<bool> statusSaysChainIsFull { false }; // written under statusLock
    juce::StringArray statusUnsavedKeys;               // the keys whose change the status says could not be written; guarded by statusLock

    void reportFullChain();                    // the status "Mehr als 24 Blöcke gehen nicht", as an error
    void clearFullChainErrorOnceThereIsRoom(); // back to the ready text once the chain has room
    void showStatus (std::optional<i18n::Phrase> phrase, const juce::String& text, bool isError, bool saysChainIsFull);

    ViewState viewState;            // guarded by viewLock
    juce::CriticalSection viewLock; // never held while the engine or the status line is called

    std::shared_ptr<PresetLink> presetLink;              // shared with the preset worker's jobs
    std::recursive_mutex asking;                         // held while a choice takes its moment (requestFor()), and on the message thread its number too (askFor())
    std::unique_ptr<kgm::LoaderThread> presetWorker;     // made on the first preset load or save
    unsigned int lastPresetLoad = 0;                     // number of the newest loadPreset(); message thread
    int presetChoicesUnfinished = 0;                     // loads and waiting new presets whose final steps are still to run; message thread
    std::shared_ptr<std::atomic<bool>> newestChoiceKept; // of the newest queued load or new preset: a save waits for it; message thread sets it
    int savesCopyingLater = 0;                           // saves still to copy the state on the worker; message thread
    OvertakenChoices overtaken;                          // the choices not yet in place, to come back when those after them fail

    FileStepper fileStepper;
    RelinkSearch relinkSearch; // destroyed before the engine, so no result arrives after it

    // The parameters, the chain and the view, copied whole and replaced whole (declared after
    // all they copy and replace).
    WholeState<StateSnapshot> wholeState;
    StateApplier applier;

    // Tests keep the preset and relink workers busy through this, to see what waits behind
    // them; the program itself never does.
    friend struct KragmoorProcessorTestAccess;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KragmoorProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KragmoorProcessor)
};
