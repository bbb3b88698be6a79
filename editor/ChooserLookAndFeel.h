#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the file choosers' dialog: the framework's own (LookAndFeel_V4), with the
    texts that the framework formats itself in the interface language.

    A file's size and date in the list are English words from the framework ("12 bytes",
    "05 Mar '24"); here the size takes its unit from the translation table and the date is
    written in numbers only. The name box's label ("Datei:", "Ordner:") gets the width of its
    text, which the framework's layout cuts to 20 pixels beside the list's edge.

    Escape cancels the dialog wherever the focus is, as its Cancel button does: the name box
    and the folder box's text while it is edited would take the key for themselves (the name
    box kept it, the folder box only ended its editing), so they hand it to the dialog. Message
    thread; no state.
*/
class ChooserLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ChooserLookAndFeel() = default;

    /** A file size in the interface language: "1 Byte", "{0} Byte" below 1 KB, then KB, MB
        and GB (1024 each) with one decimal. Any thread. */
    [[nodiscard]] static juce::String sizeText (juce::int64 bytes);

    /** A modification time in the local time zone as "2024-03-05 14:03", the same in every
        language. */
    [[nodiscard]] static juce::String timeText (juce::Time time);

    //==============================================================================
    /** @internal */
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription, const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    /** @internal */
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*, juce::FilePreviewComponent*, juce::ComboBox* currentPathBox, juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    /** @internal */
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChooserLookAndFeel)
};
