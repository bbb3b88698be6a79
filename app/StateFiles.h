#pragma once

#include "editor/ExtensionChooser.h"
#include "engine/LoaderThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** The standalone program's "save current state" and "load a saved state": the processor's
    whole state, as a host keeps it, written into a file the player names or read back from
    one.

    The choosers are the program's own (ExtensionChooser), as every other chooser of the
    program: they list every file and speak the interface language, and the save chooser asks
    before it replaces a file. They start at the last state file, kept under the standalone
    settings' key "lastStateFile" as the framework keeps it; without one, in the documents
    folder (the home folder when there is none), with no name given. A file that cannot be
    written or read, or that holds no state, is reported in an alert. The processor is asked
    for at the moment of use, since the window makes a new one when it resets.

    Files are written and read on a thread of its own, so that the window never waits for the
    disk: the state to save is taken when it is asked for, and a state read is handed to the
    processor on the message thread, unless a later load was asked for meanwhile. Closing lets
    a write that has begun finish. Message thread.
*/
class StateFiles
{
public:
    /** `processor` gives the processor of the moment (null while there is none), `settings`
        the standalone settings (may be null); both must outlive this object, as must
        `window`, which the alerts are centred on. */
    StateFiles (std::function<juce::AudioProcessor*()> processor, juce::PropertySet* settings, juce::Component& window);

    //==============================================================================
    /** Opens the save chooser; the chosen file is written by save(). */
    void askToSave();

    /** Opens the load chooser; the chosen file is read by load(). */
    void askToLoad();

    /** The chooser while it is open (or was last opened), else null. */
    [[nodiscard]] ExtensionChooser* chooser() noexcept { return openChooser.get(); }

    //==============================================================================
    /** Takes the processor's state and writes it into `file` in the background; an alert
        tells of a failure. */
    void save (const juce::File& file);

    /** Reads a state from `file` in the background and hands it to the processor; an alert
        tells of a file that cannot be read or holds no state, which changes nothing. */
    void load (const juce::File& file);

    /** True while a save or load has not been answered. */
    [[nodiscard]] bool isWorking() const noexcept { return unanswered > 0; }

    /** Where both choosers start: the last state file when its folder exists (its name given),
        else the documents folder, else the home folder. Never a missing folder, whose name
        the save chooser would take for a file name. */
    [[nodiscard]] juce::File chooserStart() const;

    /** The largest file that can hold a state: the framework's binary form of the largest
        document the processor reads. */
    [[nodiscard]] static juce::int64 maxStateFileBytes() noexcept;

private:
    enum class Outcome
    {
        saved,
        read,
        cannotWrite,
        cannotRead,
        notAState
    };

    /** What a job on the file thread found: for a read, the state's bytes. */
    struct Answer
    {
        Outcome outcome;
        juce::MemoryBlock state;
    };

    static Answer write (const juce::File& file, const juce::MemoryBlock& state);
    static Answer read (const juce::File& file);

    void run (std::function<Answer()> job, juce::uint64 load);
    void answered (juce::uint64 load, Answer answer);
    void remember (const juce::File& file);
    void alert (const char* titleKey, const char* messageKey);

    std::function<juce::AudioProcessor*()> processor;
    juce::PropertySet* settings;
    juce::Component& window;
    std::unique_ptr<ExtensionChooser> openChooser;

    std::unique_ptr<kgm::LoaderThread> fileThread; // started on first use
    juce::uint64 newestLoad = 0;                   // a read answered for an older load is dropped
    int unanswered = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StateFiles)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateFiles)
};
