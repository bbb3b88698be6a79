#pragma once

#include "editor/ExtensionChooser.h"
#include "engine/LoaderThread.h"
#include "processor/StateRequest.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

/** The standalone program's "save current state" and "load a saved state": the processor's
    whole state, as a host keeps it, written into a file the player names or read back from
    one.

    The choosers are the program's own (ExtensionChooser), as every other chooser of the
    program: they list every file and speak the interface language, and the save chooser asks
    before it replaces a file. They start at the last state file, kept under the standalone
    settings' key "lastStateFile" as the framework keeps it; without one, in the documents
    folder (the home folder when there is none), with no name given. A file is written whole
    or not at all (PartFile): a save that fails, a full disk among the causes, leaves the file
    saved before as it was. A file that cannot be written or read, or that holds no state of
    this program, is reported in an alert. The
    processor is asked for at the moment of use, since the window makes a new one when it
    resets.

    The window never waits for the disk. A save copies the state of the moment it is asked for
    (in memory); its block files are embedded and the file is written on a thread for saves.
    Reads run on a thread of their own, so that a save never waits behind a read: a file is
    read only when it is a regular file, at most maxStateFileBytes() as they arrive, and a read
    that gives nothing for stallMilliseconds counts as unreadable. The state is asked for when
    the player chooses the file (KragmoorProcessor::askForState()): that is its moment among
    the whole states, so a knob turned or a preset chosen while the file is read stays. A
    state read is handed to the processor, which puts it in place on its own thread (its files
    may take a while), unless a later choice came meanwhile (a load, a reset, a preset, a new
    preset, a host's state): the newest choice wins, and the read of an overtaken file stops
    without a word. A file that fails (its alert says so) hands the turn back to the choice it
    overtook, which comes back as if the file had never been chosen
    (KragmoorProcessor::stateFailed()); should that be a file too, it is read again. Closing
    waits until every save asked for is written (a save is bounded work) and never for a read.
    Message thread.
*/
class StateFiles : private juce::Timer
{
public:
    /** `processor` gives the processor of the moment (null while there is none), `settings`
        the standalone settings (may be null); both must outlive this object, as must
        `window`, which the alerts are centred on. */
    StateFiles (std::function<juce::AudioProcessor*()> processor, juce::PropertySet* settings, juce::Component& window);

    /** Waits until every save asked for is written (a failure then goes to the log); a read
        still under way is stopped and left to end on its own. */
    ~StateFiles() override;

    //==============================================================================
    /** Opens the save chooser; the chosen file is written by save(). */
    void askToSave();

    /** Opens the load chooser; the chosen file is read by load(). */
    void askToLoad();

    /** The chooser while it is open (or was last opened), else null. */
    [[nodiscard]] ExtensionChooser* chooser() noexcept { return openChooser.get(); }

    //==============================================================================
    /** Copies the processor's state now and writes it into `file` in the background; an
        alert tells of a failure. */
    void save (const juce::File& file);

    /** Asks the processor for a state now and reads it from `file` in the background, then
        hands it over; an alert tells of a file that cannot be read or holds no state, which
        changes nothing but hands the turn back: the choice it overtook (a preset, a new
        preset, an earlier state file) comes back, unless a later one is on its way. A load
        asked for earlier and not yet handed over is overtaken; should this one fail, that one
        is read again. */
    void load (const juce::File& file);

    /** The processor was reset to its default state: a load asked for before is older than
        the reset and is handed over nowhere. */
    void overtakeLoads();

    /** True while a save or load has not been answered, or a state read is being put in place
        (or may still come back should a later choice fail). */
    [[nodiscard]] bool isWorking() const noexcept { return unansweredSaves > 0 || pendingLoad.has_value() || statesBeingPutInPlace > 0; }

    /** Where both choosers start: the last state file when its folder exists (its name given),
        else the documents folder, else the home folder. Never a missing folder, whose name
        the save chooser would take for a file name. */
    [[nodiscard]] juce::File chooserStart() const;

    /** The largest file that can hold a state: the framework's binary form of the largest
        document the processor reads. */
    [[nodiscard]] static juce::int64 maxStateFileBytes() noexcept;

    /** How long a read may give no bytes before the file counts as unreadable. */
    static constexpr int stallMilliseconds = 10000;

private:
    friend struct StateFilesTestAccess;

    enum class Outcome
    {
        saved,
        read,
        cannotWrite,
        cannotRead,
        notAState
    };

    /** What a job on a file thread found: for a read, the state's document. */
    struct Answer
    {
        Outcome outcome;
        std::shared_ptr<const juce::XmlElement> document;
    };

    /** What the message thread and the read of one load share. */
    struct ReadWatch
    {
        std::atomic<bool> stop { false };                                               ///< the load was overtaken here
        std::atomic<juce::uint32> lastProgress { juce::Time::getMillisecondCounter() }; ///< when bytes last came
        StateRequest request;                                                           ///< the processor's state asked for, overtaken there by a later choice

        [[nodiscard]] bool isOvertaken() const noexcept { return stop.load() || request.isOvertaken(); }
    };

    /** The saves not yet written, shared with the save thread. */
    struct SavesUnwritten
    {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
        bool windowGone = false; ///< no alert can tell of a failure any more
    };

    struct PendingLoad
    {
        juce::uint64 number;
        std::shared_ptr<ReadWatch> watch;
    };

    using Reader = std::function<Answer (const juce::File&, ReadWatch&)>;

    static Answer write (const juce::File& file, const juce::MemoryBlock& state);
    static Answer read (const juce::File& file, ReadWatch& watch);
    [[nodiscard]] static std::unique_ptr<juce::XmlElement> ownState (const juce::MemoryBlock& bytes);
    [[nodiscard]] static std::function<juce::MemoryBlock()> stateToWrite (juce::AudioProcessor* processor);

    [[nodiscard]] kgm::LoaderThread& saveWorker();
    void startReading (const juce::File& file, StateRequest request);
    void saveAnswered (Outcome outcome);
    void readAnswered (juce::uint64 load, Answer answer);
    void failed (StateRequest request);
    void timerCallback() override;
    void remember (const juce::File& file);
    void alert (const char* titleKey, const char* messageKey);

    std::function<juce::AudioProcessor*()> processor;
    juce::PropertySet* settings;
    juce::Component& window;
    std::unique_ptr<ExtensionChooser> openChooser;

    Reader reader { read };
    int stallLimitMilliseconds = stallMilliseconds;

    std::unique_ptr<kgm::LoaderThread> saveThread; // started on first use
    std::unique_ptr<kgm::LoaderThread> readThread; // started on first use; a new one after an overtaken read
    std::shared_ptr<SavesUnwritten> savesUnwritten = std::make_shared<SavesUnwritten>();
    std::optional<PendingLoad> pendingLoad; // the newest load, until it is answered or overtaken
    juce::uint64 newestLoad = 0;
    int unansweredSaves = 0;
    int statesBeingPutInPlace = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StateFiles)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateFiles)
};
