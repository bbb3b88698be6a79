#include "app/StateFiles.h"

#include "processor/KragmoorProcessor.h"
#include "processor/StateDocument.h"
#include "services/PartFile.h"
#include "services/PlatformFolders.h"
#include "services/RegularFile.h"
#include "services/Translation.h"

#include <exception>
#include <limits>

namespace
{
/** The standalone settings' key of the last state file, the framework's own. */
constexpr const char* lastStateFileKey = "lastStateFile";

/** The framework's binary form: "VC2!", the text's byte count, the text and a zero byte. */
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" read as a little-endian number
constexpr std::size_t binaryHeaderBytes = 4 + 4;
constexpr juce::int64 binaryFormOverhead = binaryHeaderBytes + 1;
} // namespace

StateFiles::StateFiles (std::function<juce::AudioProcessor*()> currentProcessor, juce::PropertySet* standaloneSettings, juce::Component& alertsWindow)
    : processor (std::move (currentProcessor))
    , settings (standaloneSettings)
    , window (alertsWindow)
{
}

void StateFiles::askToSave()
{
    openChooser = std::make_unique<ExtensionChooser> (i18n::tr ("Aktuellen Zustand speichern"), chooserStart(), juce::StringArray(), ExtensionChooser::Mode::save);
    openChooser->askBeforeReplacing();
    openChooser->launchAsync ([weak = juce::WeakReference<StateFiles> (this)] (const juce::File& file)
                              {
                                  if (weak != nullptr && file.getFullPathName().isNotEmpty())
                                      weak->save (file); });
}

void StateFiles::askToLoad()
{
    openChooser = std::make_unique<ExtensionChooser> (i18n::tr ("Gespeicherten Zustand laden"), chooserStart(), juce::StringArray(), ExtensionChooser::Mode::open);
    openChooser->launchAsync ([weak = juce::WeakReference<StateFiles> (this)] (const juce::File& file)
                              {
                                  if (weak != nullptr && file.getFullPathName().isNotEmpty())
                                      weak->load (file); });
}

StateFiles::~StateFiles()
{
    stopTimer();

    // Every save asked for is written before the window goes. A save is bounded work (the
    // state is in memory, its block files are regular files read whole, one file is written)
    // and no read ever stands before it, so this never hangs.
    {
        std::unique_lock<std::mutex> lock (savesUnwritten->mutex);
        savesUnwritten->windowGone = true;
        savesUnwritten->changed.wait (lock, [this]
                                      { return savesUnwritten->count == 0; });
    }

    saveThread.reset();
    overtakeLoads();
}

void StateFiles::save (const juce::File& file)
{
    remember (file);

    // The state of this moment, copied in memory; the files are embedded on the save thread.
    auto state = stateToWrite (processor());

    ++unansweredSaves;

    {
        const std::lock_guard<std::mutex> lock (savesUnwritten->mutex);
        ++savesUnwritten->count;
    }

    saveWorker().add ([weak = juce::WeakReference<StateFiles> (this), unwritten = savesUnwritten, file, state = std::move (state)]
                      {
                         // A state too large for memory is a save that failed, never one that
                         // closing waits for without end.
                         auto outcome = Outcome::cannotWrite;

                         try
                         {
                             outcome = write (file, state != nullptr ? state() : juce::MemoryBlock()).outcome;
                         }
                         catch (const std::exception&)
                         {
                         }

                         bool windowGone = false;

                         {
                             const std::lock_guard<std::mutex> lock (unwritten->mutex);
                             windowGone = unwritten->windowGone;
                             --unwritten->count;
                             unwritten->changed.notify_all();
                         }

                         // With the window gone no alert can tell the player: the log does.
                         const auto logFailure = [file]
                         { juce::Logger::writeToLog ("Kragmoor: Zustand nicht gespeichert: " + file.getFullPathName()); };

                         if (outcome != Outcome::saved && windowGone)
                             logFailure();

                         juce::MessageManager::callAsync ([weak, outcome, windowGone, logFailure]
                                                          {
                                                              if (auto* files = weak.get())
                                                                  files->saveAnswered (outcome);
                                                              else if (outcome != Outcome::saved && ! windowGone)
                                                                  logFailure(); }); });
}

kgm::LoaderThread& StateFiles::saveWorker()
{
    // Linux shows thread names of at most 15 characters.
    if (saveThread == nullptr)
        saveThread = std::make_unique<kgm::LoaderThread> ("Kragmoor Save");

    return *saveThread;
}

void StateFiles::load (const juce::File& file)
{
    remember (file);

    // The newest choice wins: a read still under way for an older load is stopped, and this
    // one does not wait behind it.
    overtakeLoads();

    // The moment of the player's choice is the state's moment among the whole states. Should
    // a later choice overtake it and then fail, the file is read again.
    StateRequest request;

    if (auto* own = dynamic_cast<KragmoorProcessor*> (processor()))
        request = own->askForState ([weak = juce::WeakReference<StateFiles> (this), file] (StateRequest renewed)
                                    {
                                        auto* files = weak.get();

                                        if (files == nullptr)
                                            return false;

                                        files->startReading (file, std::move (renewed));
                                        return true; });

    startReading (file, std::move (request));
}

void StateFiles::startReading (const juce::File& file, StateRequest request)
{
    overtakeLoads();

    const auto number = ++newestLoad;
    auto watch = std::make_shared<ReadWatch>();
    watch->request = std::move (request);
    pendingLoad = PendingLoad { number, watch };

    if (readThread == nullptr)
        readThread = std::make_unique<kgm::LoaderThread> ("Kragmoor Load", 0);

    readThread->add ([weak = juce::WeakReference<StateFiles> (this), read = reader, watch, file, number]
                     {
                         watch->lastProgress = juce::Time::getMillisecondCounter();
                         auto answer = std::make_shared<Answer> (read (file, *watch));

                         juce::MessageManager::callAsync ([weak, number, answer]
                                                          {
                                                              if (auto* files = weak.get())
                                                                  files->readAnswered (number, std::move (*answer)); }); });

    startTimer (250);
}

void StateFiles::overtakeLoads()
{
    if (! pendingLoad.has_value())
        return;

    pendingLoad->watch->stop = true;
    pendingLoad.reset();
    stopTimer();

    // The read may still run, or wait for a disk that stalls: it ends on its own, its answer
    // goes nowhere, and the next read gets a thread of its own.
    readThread.reset();
}

std::function<juce::MemoryBlock()> StateFiles::stateToWrite (juce::AudioProcessor* current)
{
    if (current == nullptr)
        return nullptr;

    if (auto* own = dynamic_cast<KragmoorProcessor*> (current))
        return own->copyStateForWriting();

    // Another processor (none in this program) gives its state here and now.
    juce::MemoryBlock state;
    current->getStateInformation (state);
    return [state]
    { return state; };
}

StateFiles::Answer StateFiles::write (const juce::File& file, const juce::MemoryBlock& state)
{
    // Whole or not at all: on a full disk the file saved before keeps its bytes. A state
    // always has some; no bytes count as a failure.
    if (! writeWholeFile (file, state))
        return { Outcome::cannotWrite, {} };

    return { Outcome::saved, {} };
}

StateFiles::Answer StateFiles::read (const juce::File& file, ReadWatch& watch)
{
    using Found = RegularFileBytes::Outcome;

    // Counted as the bytes arrive, whatever size the file system reports: a file too large
    // for a state is refused one byte past the largest. A pipe, a device or a folder is not
    // read at all.
    auto found = readRegularFile (file, (std::size_t) maxStateFileBytes(), [&watch]
                                  {
                                      watch.lastProgress = juce::Time::getMillisecondCounter();
                                      return ! watch.isOvertaken(); });

    switch (found.outcome)
    {
        case Found::read:
            break;
        case Found::tooLarge:
            return { Outcome::notAState, {} };
        case Found::absent:
        case Found::notRegular:
        case Found::failed:
            return { Outcome::cannotRead, {} };
    }

    // The processor passes by anything that is no state of this program without a word: say
    // so here.
    auto document = ownState (found.bytes);

    if (document == nullptr)
        return { Outcome::notAState, {} };

    return { Outcome::read, std::move (document) };
}

std::unique_ptr<juce::XmlElement> StateFiles::ownState (const juce::MemoryBlock& bytes)
{
    // The framework's binary form, whole: "VC2!", the text's byte count, which the file must
    // hold, the text (and a zero byte).
    const auto size = bytes.getSize();

    if (size <= binaryHeaderBytes || size > (std::size_t) std::numeric_limits<int>::max())
        return nullptr;

    const auto* data = static_cast<const char*> (bytes.getData());

    if (juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic || juce::ByteOrder::littleEndianInt (data + 4) > size - binaryHeaderBytes)
        return nullptr;

    // A document of another program (another plug-in's state) is no state here.
    auto document = StateDocument::fromBinary (data, (int) size);
    return document != nullptr && KragmoorProcessor::isOwnState (*document) ? std::move (document) : nullptr;
}

void StateFiles::saveAnswered (Outcome outcome)
{
    --unansweredSaves;

    if (outcome == Outcome::cannotWrite)
        alert ("Fehler beim Speichern", "In die gewählte Datei lässt sich nicht schreiben.");
}

void StateFiles::readAnswered (juce::uint64 load, Answer answer)
{
    // A load that a later load or a reset overtook, or that was given up, is answered nowhere.
    if (! pendingLoad.has_value() || pendingLoad->number != load)
        return;

    auto request = pendingLoad->watch->request;
    pendingLoad.reset();
    stopTimer();

    // A later choice in the processor (a preset, a new preset, a host's state) overtook it: the
    // player has moved on, whatever the file held. Should that choice fail, the file is read
    // again.
    if (request.isOvertaken())
        return;

    switch (answer.outcome)
    {
        case Outcome::read:
            // The document was read as this program's state, for this program's processor.
            if (auto* own = dynamic_cast<KragmoorProcessor*> (processor()))
            {
                ++statesBeingPutInPlace;
                own->loadState (std::move (request), std::move (answer.document), [weak = juce::WeakReference<StateFiles> (this)]
                                {
                                    if (auto* files = weak.get())
                                        --files->statesBeingPutInPlace; });
            }
            break;

        case Outcome::cannotRead:
            alert ("Fehler beim Laden", "Die gewählte Datei lässt sich nicht lesen.");
            failed (std::move (request));
            break;

        case Outcome::notAState:
            alert ("Fehler beim Laden", "Diese Datei ist kein gespeicherter Zustand.");
            failed (std::move (request));
            break;

        case Outcome::saved:
        case Outcome::cannotWrite:
            break;
    }
}

void StateFiles::timerCallback()
{
    if (! pendingLoad.has_value())
    {
        stopTimer();
        return;
    }

    // A read that gives nothing for so long (a file system that stalls) counts as unreadable;
    // one that a later choice in the processor overtook (and stopped) goes without a word.
    const auto silentFor = juce::Time::getMillisecondCounter() - pendingLoad->watch->lastProgress.load();

    if (silentFor < (juce::uint32) stallLimitMilliseconds)
        return;

    auto request = pendingLoad->watch->request;
    overtakeLoads();

    if (! request.isOvertaken())
    {
        alert ("Fehler beim Laden", "Die gewählte Datei lässt sich nicht lesen.");
        failed (std::move (request));
    }
}

void StateFiles::failed (StateRequest request)
{
    // The choice the file overtook comes back, unless a later one is on its way.
    if (auto* own = dynamic_cast<KragmoorProcessor*> (processor()))
        own->stateFailed (std::move (request));
}

juce::File StateFiles::chooserStart() const
{
    const auto last = settings != nullptr ? settings->getValue (lastStateFileKey) : juce::String();

    if (juce::File::isAbsolutePath (last))
    {
        const juce::File file (last);

        if (file.isDirectory() || file.getParentDirectory().isDirectory())
            return file;
    }

    const auto documents = PlatformFolders::documents();
    return documents.isDirectory() ? documents : PlatformFolders::profile();
}

juce::int64 StateFiles::maxStateFileBytes() noexcept
{
    return (juce::int64) StateDocument::limits().maxBytes + binaryFormOverhead;
}

void StateFiles::remember (const juce::File& file)
{
    if (settings != nullptr)
        settings->setValue (lastStateFileKey, file.getFullPathName());
}

void StateFiles::alert (const char* titleKey, const char* messageKey)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (i18n::tr (titleKey))
                             .withMessage (i18n::tr (messageKey))
                             .withButton (i18n::tr ("OK"))
                             .withAssociatedComponent (&window);

    juce::AlertWindow::showAsync (options, nullptr);
}
