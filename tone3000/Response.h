#pragma once

#include <juce_core/juce_core.h>

namespace t3k
{
/** The outcome of one exchange with the service. A plain value; any thread. */
struct Response
{
    int status = 0;                 // the HTTP status; 0 when no complete answer came
    juce::MemoryBlock body;         // the whole body (never a cut one); empty when no complete answer came
    juce::String error;             // the client's own failure text; set only when status is 0
    juce::int64 contentLength = -1; // the length the answer's head declared; -1 when it declared none

    /** True exactly when the status lies between 200 and 299. */
    [[nodiscard]] bool isSuccess() const noexcept { return status >= 200 && status <= 299; }

    /** The body read as UTF-8 text; every ill-formed byte becomes U+FFFD. */
    [[nodiscard]] juce::String bodyText() const;

    /** The body parsed as JSON (parseUntrustedJson); an empty or malformed body, or one with
        ill-formed UTF-8, gives a void value. */
    [[nodiscard]] juce::var json() const;
};

/** The user's message for a failed response, in the interface language: the client's own text
    for status 0, fixed texts for 401, 403, 404 and 429, else "Fehler von TONE3000 (<status>)"
    followed by ": " and the service's "error_description", "message" or "error" when there is
    one (that detail is the service's own text and stays untranslated). Any thread. */
[[nodiscard]] juce::String errorText (const Response& response);
} // namespace t3k
