#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/** The framework's own texts in the interface language.

    The file choosers are the framework's own dialog (FileBrowserComponent in a
    FileChooserDialogBox), and the standalone program's window, its audio settings dialog and
    its alerts are the framework's too. They write their texts in English and pass each through
    juce::translate(). Each of those texts is mapped here to a German key of our translation
    table, so the dialogs show the same words, in the same four languages, as the rest of the
    program. The language's owner (Translation.cpp) installs the mappings whenever the language
    is worked out or changed. The few texts the framework sets without translation are set by
    the program itself (app/StandaloneTexts.h).
*/
namespace i18n
{
/** One text of the framework: as the framework writes it, the German key that says the same,
    and, for a text into which the framework puts a file name afterwards, the marker it
    replaces (it stands where the key has "{0}"; null for the others). */
struct FrameworkText
{
    const char* english;
    const char* germanKey;
    const char* marker;
};

/** Every text that JUCE 7.0.5's FileBrowserComponent, FileChooserDialogBox and their message
    boxes can show on Linux, and every translated text of its standalone window and audio
    device selector. */
extern const FrameworkText frameworkTexts[];
extern const std::size_t numFrameworkTexts;

/** The framework's translations into a language (index 0 to 3; any other gives German): each
    text of frameworkTexts mapped to its key's text in that language, the marker in place of
    "{0}". Any thread; allocates. */
[[nodiscard]] std::unique_ptr<juce::LocalisedStrings> frameworkTranslations (int language);

/** Makes frameworkTranslations (language) the set that juce::translate() uses, so every
    dialog of the framework built from now on speaks that language. Any thread. */
void installFrameworkTranslations (int language);
} // namespace i18n
