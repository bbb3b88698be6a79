#include "app/StateFiles.h"

#include "processor/StateDocument.h"
#include "services/PlatformFolders.h"
#include "services/Translation.h"

namespace
{
/** The standalone settings' key of the last state file, the framework's own. */
constexpr const char* lastStateFileKey = "lastStateFile";

/** The framework's binary form: "VC2!", the text's byte count, the text and a zero byte. */
constexpr juce::int64 binaryFormOverhead = 4 + 4 + 1;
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

void StateFiles::save (const juce::File& file)
{
    remember (file);

    juce::MemoryBlock state;

    if (auto* current = processor())
        current->getStateInformation (state);

    run ([file, state = std::move (state)]
         { return write (file, state); },
         0);
}

void StateFiles::load (const juce::File& file)
{
    remember (file);

    run ([file]
         { return read (file); },
         ++newestLoad);
}

StateFiles::Answer StateFiles::write (const juce::File& file, const juce::MemoryBlock& state)
{
    // No bytes would delete the file: a state always has some.
    if (state.isEmpty() || ! file.replaceWithData (state.getData(), state.getSize()))
        return { Outcome::cannotWrite, {} };

    return { Outcome::saved, {} };
}

StateFiles::Answer StateFiles::read (const juce::File& file)
{
    if (! file.existsAsFile())
        return { Outcome::cannotRead, {} };

    // A file of any size may be chosen: one too large for a state is not read at all.
    if (file.getSize() > maxStateFileBytes())
        return { Outcome::notAState, {} };

    juce::MemoryBlock state;

    if (! file.loadFileAsData (state))
        return { Outcome::cannotRead, {} };

    // The processor passes by anything that is no state without a word: say so here.
    if (StateDocument::fromBinary (state.getData(), (int) state.getSize()) == nullptr)
        return { Outcome::notAState, {} };

    return { Outcome::read, std::move (state) };
}

void StateFiles::run (std::function<Answer()> job, juce::uint64 load)
{
    // Linux shows thread names of at most 15 characters. A write that has begun when the
    // window closes may take this long to finish, so that no save is cut short.
    if (fileThread == nullptr)
        fileThread = std::make_unique<kgm::LoaderThread> ("Kragmoor State", 2000);

    ++unanswered;

    fileThread->add ([weak = juce::WeakReference<StateFiles> (this), job = std::move (job), load]
                     {
                         auto answer = std::make_shared<Answer> (job());

                         juce::MessageManager::callAsync ([weak, load, answer]
                                                          {
                                                              if (auto* files = weak.get())
                                                                  files->answered (load, std::move (*answer)); }); });
}

void StateFiles::answered (juce::uint64 load, Answer answer)
{
    --unanswered;

    switch (answer.outcome)
    {
        case Outcome::saved:
            break;

        case Outcome::cannotWrite:
            alert ("Fehler beim Speichern", "In die gewählte Datei lässt sich nicht schreiben.");
            break;

        case Outcome::read:
            // A later load was the player's newer choice.
            if (load == newestLoad)
                if (auto* current = processor())
                    current->setStateInformation (answer.state.getData(), (int) answer.state.getSize());
            break;

        case Outcome::cannotRead:
            alert ("Fehler beim Laden", "Die gewählte Datei lässt sich nicht lesen.");
            break;

        case Outcome::notAState:
            alert ("Fehler beim Laden", "Diese Datei ist kein gespeicherter Zustand.");
            break;
    }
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
