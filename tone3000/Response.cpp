/*
 * Reads a service answer's body as text or JSON and turns a failed answer into the user's message.
 * errorText settles the statuses it knows by their fixed texts first. Only for other statuses does
 * it parse the body through json(). A void result there leaves just the status text.
 */
#include "tone3000/Response.h"

#include "services/Translation.h"
#include "services/UntrustedJson.h"
#include "services/UntrustedText.h"
#include "tone3000/Json.h"

namespace t3k
{
juce::String Response::bodyText() const
{
    return textFromUntrustedBytes (body);
}

juce::var Response::json() const
{
    juce::var root;

    // An empty body returns void without parsing, and a failed parse also gives void rather than a
    // partly filled root.
    if (body.isEmpty() || parseUntrustedJson (body, root).failed())
        return {};

    return root;
}

juce::String errorText (const Response& response)
{
    switch (response.status)
    {
        case 0:
            // Status 0 means no answer arrived, so the client's own failure text wins. Without
            // one, the generic unreachable message stands.
            return response.error.isNotEmpty() ? response.error
                                               : i18n::tr ("TONE3000 ist nicht erreichbar. Besteht eine Internetverbindung?");
        case 401:
            return i18n::tr ("Bitte bei TONE3000 anmelden.");
        case 403:
            return i18n::tr ("Kein Zugriff auf diesen Inhalt.");
        case 404:
            return i18n::tr ("Bei TONE3000 nicht gefunden.");
        case 429:
            return i18n::tr ("Zu viele Anfragen – bitte kurz warten.");
        default:
            break;
    }

    auto text = i18n::trFormat ("Fehler von TONE3000 ({0})", { juce::String (response.status) });
    const auto root = response.json();

    // The first non-empty value in this order wins. For example, a 500 whose body holds both
    // "message" and "error" gives the status text, then ": " and the "message" value.
    for (auto* key : { "error_description", "message", "error" })
        if (auto detail = jsonString (root, key); detail.isNotEmpty())
            return text + ": " + detail;

    return text;
}
} // namespace t3k
