#include "tone3000/ModelDownload.h"

#include "services/Translation.h"

namespace t3k
{
ModelDownload::ModelDownload (juce::File targetToUse)
    : target (std::move (targetToUse))
    , part (target)
{
}

std::function<bool (const void*, size_t)> ModelDownload::bodySink()
{
    return [this] (const void* data, size_t numBytes)
    {
        if (part.write (data, numBytes))
            return true;

        writeFailed = true;
        return false;
    };
}

juce::String ModelDownload::finish (const Response& response)
{
    const auto cannotSave = [this]
    { return i18n::trFormat ("Konnte nicht speichern: {0}", { target.getFullPathName() }); };

    if (writeFailed)
        return cannotSave();

    if (! response.isSuccess())
        return errorText (response);

    // The exchange fails a body cut short; this holds the file to the declared length even so.
    if (response.contentLength >= 0 && part.size() != response.contentLength)
        return i18n::tr ("TONE3000 ist nicht erreichbar. Besteht eine Internetverbindung?");

    // An empty body stores nothing (an empty model file would count as downloaded).
    if (part.size() == 0 || ! part.commit (PartFile::Replace::yes))
        return cannotSave();

    return {};
}
} // namespace t3k
