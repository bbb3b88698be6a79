#include "processor/FolderStepping.h"

#include "services/FolderListing.h"
#include "services/NameOrder.h"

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

juce::File neighbourFile (const juce::File& current, int step, bool amplifier, const std::atomic<bool>* stop)
{
    if (current.getFullPathName().isEmpty() || ! current.existsAsFile())
        return {};

    // Extensions count in any letter case, so the folder is filtered here.
    struct Candidate
    {
        std::string key;
        juce::File file;
    };

    std::vector<Candidate> candidates;
    FolderListing listing (current.getParentDirectory());

    while (const auto entry = listing.next())
    {
        if (stop != nullptr && stop->load())
            return {};

        if (entry->isFolder)
            continue;

        if (const auto file = listing.fileOf (*entry); amplifier ? isModelFile (file) : isImpulseResponseFile (file))
            candidates.push_back ({ listingSortKey (entry->name), file });
    }

    const int count = (int) candidates.size();

    if (count < 2)
        return {};

    // The file browser's order; a strict order whatever the names hold.
    std::sort (candidates.begin(), candidates.end(), [] (const Candidate& a, const Candidate& b)
               { return listsBefore (a.key, a.file.getFileName(), b.key, b.file.getFileName()); });

    // Paths compare exactly: "Amp.nam" and "amp.nam" are two files here.
    int position = -1;
    for (int i = 0; i < count; ++i)
    {
        if (candidates[(size_t) i].file.getFullPathName() == current.getFullPathName())
        {
            position = i;
            break;
        }
    }

    // Steps wrap the same way in both directions, however far they go: the step is reduced
    // first (no overflow), then the remainder is made non-negative.
    const int index = ((position + step % count) % count + count) % count;
    return candidates[(size_t) index].file;
}
