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

    juce::MemoryBlock data;

    if (auto* current = processor())
        current->getStateInformation (data);

    // No bytes would delete the file: a state always has some.
    if (data.isEmpty() || ! file.replaceWithData (data.getData(), data.getSize()))
        alert ("Fehler beim Speichern", "In die gewählte Datei lässt sich nicht schreiben.");
}

void StateFiles::load (const juce::File& file)
{
    remember (file);

    if (! file.existsAsFile())
    {
        alert ("Fehler beim Laden", "Die gewählte Datei lässt sich nicht lesen.");
        return;
    }

    // A file of any size may be chosen: one too large for a state is not read at all.
    if (file.getSize() > maxStateFileBytes())
    {
        alert ("Fehler beim Laden", "Diese Datei ist kein gespeicherter Zustand.");
        return;
    }

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
    {
        alert ("Fehler beim Laden", "Die gewählte Datei lässt sich nicht lesen.");
        return;
    }

    // The processor passes by anything that is no state without a word: say so here.
    if (StateDocument::fromBinary (data.getData(), (int) data.getSize()) == nullptr)
    {
        alert ("Fehler beim Laden", "Diese Datei ist kein gespeicherter Zustand.");
        return;
    }

    if (auto* current = processor())
        current->setStateInformation (data.getData(), (int) data.getSize());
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
