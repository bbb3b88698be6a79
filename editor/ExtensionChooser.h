#pragma once

#include "editor/ChooserLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A file chooser that lists files by their extension in any letter case.

    The framework's wildcards, and the platform's dialogs on Linux, match an extension only in
    the letter case it is written in, so "*.nam" misses "Lead.NAM" and "Amp.Nam". This chooser
    shows the framework's own dialog with a filter of ours that compares extensions ignoring
    case. Unless told to (askBeforeReplacing), it asks nothing before a file is replaced: a
    caller that still changes the chosen name (gives it an extension) asks about the final
    file itself. The same dialog chooses a
    folder, so every chooser of the program looks alike and speaks the interface language
    (its texts come from the translation table, see services/FrameworkTexts.h and
    ChooserLookAndFeel), whatever the desktop offers. Escape cancels it wherever the focus is
    in it (the list, the name box, the folder box), as its Cancel button does. A save chooser's
    name box, and the name box of its question for a new folder, take the keys as soon as
    their window has them.

    One dialog per object; destroying the object closes an open dialog, whose answer is then
    never delivered. Message thread.
*/
class ExtensionChooser
{
public:
    /** Whether the user picks an existing file, names one to write, or picks a folder. */
    enum class Mode
    {
        open,
        save,
        folder
    };

    /** Lists files with one of `extensions` (without dots, any case; no extensions: every
        file but the part files of writes) and every folder, starting at `start` (a folder, or a file whose folder opens
        with its name given). An open or folder chooser whose `start` does not exist opens in
        its nearest existing parent folder with no name given (and creates nothing). A folder
        chooser lists folders only (pass no extensions); its answer is the marked folder, or
        the shown one when none is marked. */
    ExtensionChooser (const juce::String& title, const juce::File& start, const juce::StringArray& extensions, Mode mode);

    /** Closes the dialog if it is open; its answer is dropped. */
    ~ExtensionChooser();

    /** For a save chooser whose caller writes the file under the name as typed: the dialog
        asks before it takes the name of a file that exists. Call before launchAsync. */
    void askBeforeReplacing() noexcept { asksBeforeReplacing = true; }

    /** Shows the dialog and returns at once. `onChosen` runs on the message thread with the
        chosen file, or with an empty file when the dialog was cancelled. Call once. */
    void launchAsync (std::function<void (const juce::File&)> onChosen);

    //==============================================================================
    /** Files with one of the extensions, compared ignoring case (every file when there are
        none), but never the part file of a write (PartFile::isPartFileName); every folder. */
    class Filter : public juce::FileFilter
    {
    public:
        explicit Filter (const juce::StringArray& extensionsWithoutDots);

        bool isFileSuitable (const juce::File&) const override;
        bool isDirectorySuitable (const juce::File&) const override { return true; }

    private:
        juce::StringArray extensions;
    };

    //==============================================================================
    /** The dialog's file list and name box, while the dialog exists (after launchAsync). */
    [[nodiscard]] juce::FileBrowserComponent* browser() noexcept { return browserComponent.get(); }

    /** The dialog, after launchAsync. */
    [[nodiscard]] juce::FileChooserDialogBox* dialog() noexcept { return dialogBox.get(); }

private:
    void takeNamesAtOnce();
    void finished (int result);

    juce::String title;
    juce::File start;
    Mode mode;
    bool asksBeforeReplacing = false;
    Filter filter;
    ChooserLookAndFeel look;                                      // before the dialog, which draws with it
    std::unique_ptr<juce::FileBrowserComponent> browserComponent; // before the dialog, which shows it
    std::unique_ptr<juce::FileChooserDialogBox> dialogBox;
    std::function<void (const juce::File&)> callback;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExtensionChooser)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtensionChooser)
};
