#pragma once

#include "services/PartFile.h"
#include "tone3000/Response.h"

#include <functional>

namespace t3k
{
/** One model file on its way into the library: the answer's body streams into a part file of
    its own beside the target, and the file takes the target's name only when the answer was a
    complete success. One thread (the download job's).
*/
class ModelDownload
{
public:
    explicit ModelDownload (juce::File target);

    /** What the exchange hands the body to (RequestOptions::bodySink). The first write creates
        the folder and the part file; a failed write ends the exchange. */
    [[nodiscard]] std::function<bool (const void*, size_t)> bodySink();

    /** Judges the finished exchange and, when it succeeded with a complete, non-empty body,
        moves the file into place (replacing a target of 0 bytes). Returns the error message
        for the user, empty on success: the exchange's error text, or "Konnte nicht speichern:
        {0}" with the target's path when the file could not be written or the body was empty.
        Whatever was not moved into place is deleted when this object goes. */
    [[nodiscard]] juce::String finish (const Response& response);

private:
    juce::File target;
    PartFile part;
    bool writeFailed = false;

    JUCE_DECLARE_NON_COPYABLE (ModelDownload)
};
} // namespace t3k
