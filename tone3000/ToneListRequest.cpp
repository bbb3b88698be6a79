/*
 * Builds the address of a tone list request and reads a list answer into a ToneList, with no
 * shared state. toneListUrl chooses its parameters by list kind. readToneList parses the body and
 * hands the root to toneListOfAnswer. That reads the page counts and turns each element of "data"
 * into a Tone with parseTone, keeping, for the open lists, only those matchesLocalFilter accepts.
 */
#include "tone3000/ToneListRequest.h"

#include "services/UntrustedJson.h"
#include "tone3000/Json.h"
#include "tone3000/ServiceConfig.h"

namespace t3k
{
namespace
{
// Sent only with the user's lists; the open lists carry no paging parameters.
constexpr int pageSize = 24;

const char* listName (ListKind kind) noexcept
{
    switch (kind)
    {
        case ListKind::trending:
            return "trending";
        case ListKind::latest:
            return "latest";
        case ListKind::favorited:
            return "favorited";
        case ListKind::downloaded:
            return "downloaded";
        case ListKind::created:
            return "created";
    }

    // Reached only by a ListKind cast from a number outside the enumerators; such a value is
    // fetched as trending.
    return "trending";
}

/** `key` of the root as a whole number; `fallback` when the root has no such key. */
int rootInt (const juce::var& root, const char* key, int fallback)
{
    auto* object = root.getDynamicObject();
    // The key check lets an absent key give the fallback, while a present value of any kind goes
    // through jsonInt.
    return object != nullptr && object->hasProperty (key) ? jsonInt (root, key) : fallback;
}
} // namespace

bool isOpenList (ListKind kind) noexcept
{
    return kind == ListKind::trending || kind == ListKind::latest;
}

juce::URL toneListUrl (ListKind kind, const juce::String& gearKey, const juce::String& searchText, int page)
{
    auto url = apiUrl ("/api/v1/tones/" + juce::String (listName (kind)));

    if (kind == ListKind::latest)
        return url;

    if (kind == ListKind::trending)
        return gearKey.isNotEmpty() ? url.withParameter ("gear", gearKey) : url;

    // A page of 0 or below is sent as 1, so page 0 gives "page=1" and "page_size=24".
    url = url.withParameter ("page", juce::String (juce::jmax (1, page)))
              .withParameter ("page_size", juce::String (pageSize));

    if (gearKey.isNotEmpty())
        url = url.withParameter ("gear", gearKey);

    if (searchText.isNotEmpty())
        url = url.withParameter ("query", searchText);

    return url;
}

bool matchesLocalFilter (const Tone& tone, const juce::String& gearKey, const juce::String& searchText)
{
    if (gearKey.isNotEmpty() && tone.gear != gearKey)
        return false;

    if (searchText.isEmpty())
        return true;

    // The makes and tags are searched as one joined text. With makes {"Fender", "Marshall"}, both
    // "fender" and "fender marshall" match.
    for (auto& field : { tone.title, tone.creator, tone.makes.joinIntoString (" "), tone.tags.joinIntoString (" ") })
        if (field.containsIgnoreCase (searchText))
            return true;

    return false;
}

ToneList readToneList (const juce::String& bodyText, ListKind kind, const juce::String& gearKey, const juce::String& searchText)
{
    juce::var root;

    // A failed parse leaves a void root, so the answer is page 1 of 1 with no entries.
    if (parseUntrustedJson (bodyText, root).failed())
        root = juce::var();

    return toneListOfAnswer (root, kind, gearKey, searchText);
}

ToneList toneListOfAnswer (const juce::var& root, ListKind kind, const juce::String& gearKey, const juce::String& searchText)
{
    ToneList list;
    list.paged = ! isOpenList (kind);
    list.page = rootInt (root, "page", 1);
    // A "total_pages" of 0 or below becomes 1.
    list.totalPages = juce::jmax (1, rootInt (root, "total_pages", 1));

    if (const auto* data = root.getProperty ("data", juce::var()).getArray())
    {
        for (auto& element : *data)
        {
            auto tone = parseTone (element);

            // The user's lists take every element: their gear and query were already sent to the
            // service as parameters.
            if (! isOpenList (kind) || matchesLocalFilter (tone, gearKey, searchText))
                list.entries.add (std::move (tone));
        }
    }

    return list;
}
} // namespace t3k
