#include "processor/FolderStepping.h"

#include <algorithm>

bool isModelFile (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (".nam");
}

bool isImpulseResponseFile (const juce::File& file)
{
    const auto extension = file.getFileExtension();

    for (auto* candidate : { ".wav", ".aif", ".aiff", ".flac" })
        if (extension.equalsIgnoreCase (candidate))
            return true;

    return false;
}

juce::File neighbourFile (const juce::File& current, int step, bool amplifier)
{
    if (current.getFullPathName().isEmpty() || ! current.existsAsFile())
        return {};

    // JUCE's wildcards are case-sensitive on Linux, so the folder is filtered here.
    juce::Array<juce::File> candidates;
    for (const auto& entry : juce::RangedDirectoryIterator (current.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto& file = entry.getFile();

        if (amplifier ? isModelFile (file) : isImpulseResponseFile (file))
            candidates.add (file);
    }

    const int count = candidates.size();

    if (count < 2)
        return {};

    std::sort (candidates.begin(), candidates.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().compareNatural (b.getFileName(), false) < 0; });

    int position = -1;
    for (int i = 0; i < count; ++i)
    {
        if (candidates.getReference (i).getFullPathName().equalsIgnoreCase (current.getFullPathName()))
        {
            position = i;
            break;
        }
    }

    const int index = (position + count + step) % count;
    return index >= 0 ? candidates[index] : juce::File();
}
