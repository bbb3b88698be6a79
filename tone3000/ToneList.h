#pragma once

#include "tone3000/Tone.h"

namespace t3k
{
/** Which list of the service to fetch. The values are stored in the plug-in's view state. */
enum class ListKind
{
    trending = 0,
    latest = 1,
    favorited = 2,
    downloaded = 3,
    created = 4
};

/** One page of a tone list. The default value is what a failed request delivers. */
struct ToneList
{
    juce::Array<Tone> entries;
    int page = 1;
    int totalPages = 1; // never below 1
    bool paged = false; // true for the lists fetched page by page (favorited, downloaded, created)
};
} // namespace t3k
