#pragma once

#include "tone3000/Response.h"

namespace t3k
{
/** Appends one entry for an exchange to "protokoll.txt" in the library folder: the local time
    (ISO 8601), `label` and the address; "HTTP", the status and any error text; the body's first
    6000 characters; an empty line. Line feeds are written as CR LF. A file that has grown above
    204800 bytes is started afresh. The log is written anew with each entry, whole or not at
    all (PartFile), so a full disk leaves it as it was rather than with an entry cut short.

    Secrets never reach the file: every occurrence of a text in `secrets` (the client's access
    and refresh tokens), the values of "access_token", "refresh_token" and "id_token" in the body
    and the address, and whatever follows "Bearer " are written as "***". One process-wide lock
    orders the writers, so entries never interleave. Failures are silent (the log is for a look by
    hand; the exchange itself reports). Worker threads.
*/
void logExchange (const juce::String& label, const juce::URL& address, const Response& response, const juce::StringArray& secrets);

/** The log's file: downloadFolder()/protokoll.txt. Any thread. */
[[nodiscard]] juce::File responseLogFile();
} // namespace t3k
