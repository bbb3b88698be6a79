#include "editor/ChooserLookAndFeel.h"

#include "services/Translation.h"

#include <memory>

namespace
{
/** Escape in a text box of a chooser's dialog cancels the dialog. The box would take the key
    for itself, before the dialog's Cancel button, whose shortcut it is, hears of it. One for
    every box; no state. */
class EscapeCancelsDialog : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component* box) override
    {
        // Not while a question of the dialog (a new folder's name, replacing a file) is open.
        if (box == nullptr || key != juce::KeyPress (juce::KeyPress::escapeKey) || box->isCurrentlyBlockedByAnotherModalComponent())
            return false;

        auto* dialog = box->findParentComponentOfClass<juce::FileChooserDialogBox>();

        if (dialog == nullptr)
            return false;

        // What the Cancel button does: hidden, the dialog leaves its modal state with 0.
        dialog->setVisible (false);
        return true;
    }
};

juce::KeyListener& escapeCancelsDialog()
{
    static EscapeCancelsDialog listener;
    return listener;
}

/** The folder box's text, whose editor hands Escape to the dialog. */
class FolderBoxText : public juce::Label
{
protected:
    juce::TextEditor* createEditorComponent() override
    {
        auto* textEditor = juce::Label::createEditorComponent();
        textEditor->addKeyListener (&escapeCancelsDialog());
        return textEditor;
    }
};
} // namespace

juce::String ChooserLookAndFeel::sizeText (juce::int64 bytes)
{
    if (bytes == 1)
        return i18n::tr ("1 Byte");

    if (bytes < 1024)
        return i18n::trFormat ("{0} Byte", { juce::String (bytes) });

    constexpr double kilo = 1024.0;
    const auto value = (double) bytes;

    // The same steps and decimals as the framework's own description; the decimal point as
    // everywhere else in the window.
    if (value < kilo * kilo)
        return i18n::trFormat ("{0} KB", { juce::String (value / kilo, 1) });

    if (value < kilo * kilo * kilo)
        return i18n::trFormat ("{0} MB", { juce::String (value / (kilo * kilo), 1) });

    return i18n::trFormat ("{0} GB", { juce::String (value / (kilo * kilo * kilo), 1) });
}

juce::String ChooserLookAndFeel::timeText (juce::Time time)
{
    // Numbers only, so no month name has to be translated and every language reads it alike.
    return time.formatted ("%Y-%m-%d %H:%M");
}

void ChooserLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file, const juce::String& filename, juce::Image* icon, const juce::String&, const juce::String&, bool isDirectory, bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent& display)
{
    // The list already holds each file's size and date (read by its own thread): take them
    // from there instead of asking the disk while painting. A row that no longer matches its
    // entry (the list is being read again) shows neither.
    juce::String size, date;
    juce::DirectoryContentsList::FileInfo info;

    if (! isDirectory && display.directoryContentsList.getFileInfo (itemIndex, info) && info.filename == filename)
    {
        size = sizeText (info.fileSize);
        date = timeText (info.modificationTime);
    }

    LookAndFeel_V4::drawFileBrowserRow (g, width, height, file, filename, icon, size, date, isDirectory, isItemSelected, itemIndex, display);
}

void ChooserLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser, juce::DirectoryContentsDisplayComponent* list, juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox, juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    LookAndFeel_V4::layoutFileBrowserComponent (browser, list, preview, currentPathBox, filenameBox, goUpButton);

    if (filenameBox != nullptr)
        filenameBox->addKeyListener (&escapeCancelsDialog()); // once: a listener is added only once

    if (currentPathBox == nullptr || filenameBox == nullptr)
        return;

    // The label left of the name box is never wider than the room the box leaves it. It
    // starts where the path box does and ends where the box begins.
    for (auto* child : browser.getChildren())
    {
        auto* label = dynamic_cast<juce::Label*> (child);

        if (label == nullptr || label->getAttachedComponent() != filenameBox)
            continue;

        const int textWidth = juce::roundToInt (getLabelFont (*label).getStringWidthFloat (label->getText()) + 0.5f)
                              + getLabelBorderSize (*label).getLeftAndRight();
        const int left = currentPathBox->getX() + textWidth;

        if (left > filenameBox->getX())
            filenameBox->setBounds (filenameBox->getBounds().withLeft (left));
    }
}

juce::Label* ChooserLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    // The framework's own is a plain label; the box takes it over.
    return std::make_unique<FolderBoxText>().release();
}
