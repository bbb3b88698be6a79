#pragma once

#include <juce_core/juce_core.h>

/** The user's folders on this platform.

    The program was designed around the Windows shell's known folders; on Linux they follow the
    XDG base-directory and user-dirs rules: an environment variable first, then
    ~/.config/user-dirs.dirs, then the usual folder below HOME. Only absolute paths count: a
    variable or a line that names none is passed by. Any thread; reads the environment and one
    small file at each call (a regular file of at most 64 KiB; anything else under that name
    is passed by, so a named pipe there never blocks).
*/
struct PlatformFolders
{
    /** Where per-user program data lives: $XDG_CONFIG_HOME, else ~/.config. */
    [[nodiscard]] static juce::File applicationData();

    /** The folder of this program's own data: applicationData()/Velmira Soft/Kragmoor. */
    [[nodiscard]] static juce::File programData();

    /** The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents). */
    [[nodiscard]] static juce::File documents();

    /** The user's desktop folder (XDG_DESKTOP_DIR, else ~/Desktop). */
    [[nodiscard]] static juce::File desktop();

    /** The user's downloads folder (XDG_DOWNLOAD_DIR, else ~/Downloads). */
    [[nodiscard]] static juce::File downloads();

    /** The user's home folder: $HOME, or the account's home when HOME is unset, empty, not an
        absolute path or not well-formed UTF-8. */
    [[nodiscard]] static juce::File profile();
};
