#pragma once

#include "tone3000/ToneList.h"

/** The pieces of a tone list request: its address, who may ask for it, and the reading of the
    answer with the local filter of the open lists. No state; any thread.
*/
namespace t3k
{
/** True for the lists anyone may fetch (trending, latest); the service neither pages nor
    filters them, so the client filters each answer itself. */
[[nodiscard]] bool isOpenList (ListKind kind) noexcept;

/** The address of one page: trending with "gear" when a gear key is given; latest with no
    parameter; favorited, downloaded and created with "page" (at least 1), "page_size" 24, then
    "gear" and "query" when not empty, in that order. */
[[nodiscard]] juce::URL toneListUrl (ListKind kind, const juce::String& gearKey, const juce::String& searchText, int page);

/** The local filter of the open lists: the tone's gear equals `gearKey` exactly (when one is
    given), and `searchText` (when given) occurs, ignoring case, in the title, the creator, the
    makes joined by blanks or the tags joined by blanks. */
[[nodiscard]] bool matchesLocalFilter (const Tone& tone, const juce::String& gearKey, const juce::String& searchText);

/** The page of a list answer: the tones of "data" in the service's order (for an open list
    only those that pass the local filter), "page" (1 when absent), "total_pages" (1 when absent,
    at least 1), paged for the user's lists. A body that is not JSON gives an empty page. */
[[nodiscard]] ToneList readToneList (const juce::String& bodyText, ListKind kind, const juce::String& gearKey, const juce::String& searchText);

/** The same for an answer already parsed (Response::json); a void root gives an empty page. */
[[nodiscard]] ToneList toneListOfAnswer (const juce::var& root, ListKind kind, const juce::String& gearKey, const juce::String& searchText);
} // namespace t3k
