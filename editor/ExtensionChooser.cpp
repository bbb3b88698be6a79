#include "editor/ExtensionChooser.h"

#include "editor/FirstKeys.h"
#include "services/PartFile.h"
#include "services/Translation.h"

namespace
{
juce::String describe (const juce::StringArray& extensions)
{
    juce::StringArray patterns;
    for (const auto& extension : extensions)
        patterns.add ("*." + extension);
    return patterns.joinIntoString (";");
}

/** The folder itself when it exists, else the nearest of its parents that does; an empty
    file when none does (a relative path, say). Creates nothing. */
juce::File nearestExistingFolder (juce::File folder)
{
    while (folder != juce::File() && ! folder.isDirectory())
    {
        const auto parent = folder.getParentDirectory();

        if (parent == folder)
            return {};

        folder = parent;
    }

    return folder;
}

} // namespace

ExtensionChooser::Filter::Filter (const juce::StringArray& extensionsWithoutDots)
    : juce::FileFilter (describe (extensionsWithoutDots))
    , extensions (extensionsWithoutDots)
{
}

bool ExtensionChooser::Filter::isFileSuitable (const juce::File& file) const
{
    // A write in progress or one cut short: never a file to open or to write over.
    if (PartFile::isPartFileName (file.getFileName()))
        return false;

    if (extensions.isEmpty())
        return true;

    const auto extension = file.getFileExtension();

    if (extension.length() < 2)
        return false;

    for (const auto& wanted : extensions)
        if (extension.substring (1).equalsIgnoreCase (wanted))
            return true;

    return false;
}

//==============================================================================
ExtensionChooser::ExtensionChooser (const juce::String& chooserTitle, const juce::File& startFileOrFolder, const juce::StringArray& extensions, Mode chooserMode)
    : title (chooserTitle)
    , start (startFileOrFolder)
    , mode (chooserMode)
    , filter (extensions)
{
}

ExtensionChooser::~ExtensionChooser()
{
    if (dialogBox != nullptr && dialogBox->isCurrentlyModal (false))
        dialogBox->exitModalState (0);
}

void ExtensionChooser::launchAsync (std::function<void (const juce::File&)> onChosen)
{
    // One dialog per chooser: make a new chooser for the next question.
    jassert (dialogBox == nullptr);

    if (dialogBox != nullptr)
        return;

    callback = std::move (onChosen);

    // No overwrite warning unless asked for: it would judge the name as typed, before the
    // caller's extension is added.
    const int flags = (mode == Mode::folder ? juce::FileBrowserComponent::canSelectDirectories : juce::FileBrowserComponent::canSelectFiles)
                      | (mode == Mode::save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode);

    // The dialog's other texts come through the framework's translation (FrameworkTexts.h),
    // which follows the interface language.
    // A folder to open in that does not exist yet (the preset folder before the first save)
    // would be taken as a file name in its parent: the dialog would open there with that name
    // filled in and nothing to open. It opens in the nearest existing folder instead, with no
    // name given. A save chooser keeps its start, whose name is the suggested one.
    const auto opensIn = mode != Mode::save && ! start.exists() ? nearestExistingFolder (start) : start;
    browserComponent = std::make_unique<juce::FileBrowserComponent> (flags, opensIn, &filter, nullptr);
    browserComponent->setFilenameBoxLabel (mode == Mode::folder ? i18n::tr ("Ordner:") : i18n::tr ("Datei:"));
    dialogBox = std::make_unique<juce::FileChooserDialogBox> (title, juce::String(), *browserComponent, asksBeforeReplacing && mode == Mode::save, browserComponent->findColour (juce::AlertWindow::backgroundColourId));
    dialogBox->setLookAndFeel (&look);

    if (mode == Mode::save)
        takeNamesAtOnce();

    dialogBox->centreWithDefaultSize (nullptr);
    dialogBox->enterModalState (true,
                                juce::ModalCallbackFunction::create ([weak = juce::WeakReference<ExtensionChooser> (this)] (int result)
                                                                     {
                                                                         if (auto* chooser = weak.get())
                                                                             chooser->finished (result); }),
                                false);
}

void ExtensionChooser::takeNamesAtOnce()
{
    // A save chooser's name box, which holds the suggested name, selected so that typing
    // replaces it.
    for (auto* child : browserComponent->getChildren())
    {
        if (auto* nameBox = dynamic_cast<juce::TextEditor*> (child))
        {
            FirstKeys::toBox (*nameBox, *dialogBox);

            // The list marks the suggested file once it has read the folder, which writes that
            // name into the box again: a name typed before then was lost. Typing drops the mark.
            nameBox->onTextChange = [typed = nameBox->onTextChange, list = browserComponent->getDisplayComponent()]
            {
                list->setSelectedFile (juce::File());
                typed();
            };
        }
    }

    // The dialog's own buttons come in the order it makes them: take, cancel, new folder.
    juce::TextButton* newFolderButton = nullptr;
    for (auto* child : dialogBox->getContentComponent()->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            newFolderButton = button;

    if (newFolderButton == nullptr)
        return;

    // The button asks for the new folder's name in a window of the framework's, which is the
    // modal one once the click has opened it.
    newFolderButton->onClick = [askName = newFolderButton->onClick]
    {
        askName();

        if (auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            FirstKeys::toTextBoxOf (*question);
    };
}

void ExtensionChooser::finished (int result)
{
    const auto chosen = result != 0 && browserComponent != nullptr ? browserComponent->getSelectedFile (0) : juce::File();

    if (dialogBox != nullptr)
        dialogBox->setVisible (false);

    // The callback may delete this chooser (by making the next one): it runs last.
    if (auto done = std::exchange (callback, nullptr))
        done (chosen);
}
