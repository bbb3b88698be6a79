#include "processor/LaterEdits.h"

#include <algorithm>

std::uint64_t LaterEdits::mark (const Fields& live)
{
    const std::lock_guard<std::mutex> lock (mutex);
    look (live);
    return ++now;
}

void LaterEdits::note (const Fields& live)
{
    const std::lock_guard<std::mutex> lock (mutex);
    look (live);
}

std::set<juce::String> LaterEdits::changedSince (std::uint64_t moment, const Fields& live)
{
    const std::lock_guard<std::mutex> lock (mutex);
    look (live);

    std::set<juce::String> changed;

    for (const auto& field : live)
        if (const auto at = changedAt.find (field.first); at != changedAt.end() && at->second >= moment)
            changed.insert (field.first);

    return changed;
}

void LaterEdits::beginWriting (const juce::String& prefix)
{
    const std::lock_guard<std::mutex> lock (mutex);
    writing.insert (prefix);
}

bool LaterEdits::isBeingWritten (const juce::String& prefix) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return writing.count (prefix) > 0;
}

void LaterEdits::settle (const Fields& current)
{
    const std::lock_guard<std::mutex> lock (mutex);

    for (const auto& [name, value] : current)
    {
        known[name] = value;

        for (auto prefix = writing.begin(); prefix != writing.end();)
            prefix = name.startsWith (*prefix) ? writing.erase (prefix) : std::next (prefix);
    }
}

std::uint64_t LaterEdits::marks() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return now;
}

void LaterEdits::look (const Fields& live)
{
    for (const auto& field : live)
    {
        const auto& name = field.first;

        if (std::any_of (writing.begin(), writing.end(), [&name] (const juce::String& prefix)
                         { return name.startsWith (prefix); }))
            continue;

        auto& before = known[name];

        if (before != field.second)
        {
            changedAt[name] = now;
            before = field.second;
        }
    }
}
