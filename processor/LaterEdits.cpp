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

LaterEdits::Fields LaterEdits::changedSince (std::uint64_t moment, const Fields& live)
{
    const std::lock_guard<std::mutex> lock (mutex);
    Fields changed;

    // One pass, as a look and a question: the short step of putting a state in place asks
    // about some 800 fields.
    for (const auto& field : live)
    {
        const auto& current = lookAt (field);

        // A field with no change noted at or after the moment has its value of then.
        if (const auto history = before.find (field.first); history != before.end())
            if (const auto change = history->second.lower_bound (moment); change != history->second.end() && change->second != current)
                changed.emplace (field.first, change->second);
    }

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
        auto& last = known[name];

        // What the state wrote in place of another value is the value of every moment still
        // asked about: those asked for later (the only ones that may still be put in place)
        // meet it as it stands.
        if (last != value)
            before.erase (name);

        last = value;

        for (auto prefix = writing.begin(); prefix != writing.end();)
            prefix = name.startsWith (*prefix) ? writing.erase (prefix) : std::next (prefix);
    }
}

void LaterEdits::forgetBefore (std::uint64_t moment)
{
    const std::lock_guard<std::mutex> lock (mutex);

    for (auto field = before.begin(); field != before.end();)
    {
        auto& changes = field->second;
        changes.erase (changes.begin(), changes.lower_bound (moment));
        field = changes.empty() ? before.erase (field) : std::next (field);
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
        (void) lookAt (field);
}

const juce::String& LaterEdits::lookAt (const Fields::value_type& field)
{
    const auto& name = field.first;
    auto& last = known[name];

    // A field being written by a whole state keeps the value of the last look.
    if (std::any_of (writing.begin(), writing.end(), [&name] (const juce::String& prefix)
                     { return name.startsWith (prefix); }))
        return last;

    if (last != field.second)
    {
        // Only the first change of a moment keeps the value it replaced.
        before[name].emplace (now, last);
        last = field.second;
    }

    return last;
}
