/*
 * Path tests for the browser that follow pathsIgnoreCase: whole-path equality, a strict
 * below-folder prefix test and a case-insensitive extension check.
 */
#include "browser/PathCompare.h"

bool sameFile (const juce::File& a, const juce::File& b)
{
    const auto pathA = a.getFullPathName();
    const auto pathB = b.getFullPathName();
    return pathsIgnoreCase ? pathA.equalsIgnoreCase (pathB) : pathA == pathB;
}

bool isBelowFolder (const juce::File& file, const juce::File& folder)
{
    auto folderPath = folder.getFullPathName();

    if (folderPath.isEmpty())
        return false;

    // The file system root already ends with a separator.
    if (! folderPath.endsWithChar (juce::File::getSeparatorChar()))
        folderPath << juce::File::getSeparatorChar();

    const auto path = file.getFullPathName();
    // Strictly longer, so the folder itself is not below itself; folder /a becomes /a/, which /a/b
    // passes and /ab fails.
    return path.length() > folderPath.length() && (pathsIgnoreCase ? path.startsWithIgnoreCase (folderPath) : path.startsWith (folderPath));
}

bool hasExtension (const juce::File& file, const juce::String& extension)
{
    return file.getFileExtension().equalsIgnoreCase ("." + extension);
}
