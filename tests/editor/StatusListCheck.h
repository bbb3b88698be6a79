#pragma once

#include "services/Translation.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace kgmtest
{
/** Whether a list of names that the status line shows (the part between its key's words)
    holds the first of `names` in their order, each whole or with only its own middle left out
    ("Marshall…Boost.nam", never the start of one name and the end of another), and counts the
    rest in the interface language's words ("und 2 weitere"). `allShown` asks in addition that
    no name was counted. */
inline ::testing::AssertionResult isListOf (const juce::String& shownList, const juce::StringArray& names, bool allShown = false)
{
    const auto ellipsis = juce::String::fromUTF8 ("…");
    const auto countKey = i18n::tr ("{0} und {1} weitere");
    const auto countMiddle = countKey.fromFirstOccurrenceOf ("{0}", false, false).upToFirstOccurrenceOf ("{1}", false, false);
    const auto countEnd = countKey.fromFirstOccurrenceOf ("{1}", false, false);

    auto list = shownList;
    int counted = 0;
    if (const int countAt = list.lastIndexOf (countMiddle); countAt > 0 && list.endsWith (countEnd))
    {
        counted = list.substring (countAt + countMiddle.length(), list.length() - countEnd.length()).getIntValue();
        list = list.substring (0, countAt);
    }

    juce::StringArray shown;
    for (auto rest = list; rest.isNotEmpty(); rest = rest.fromFirstOccurrenceOf (", ", false, false))
        shown.add (rest.upToFirstOccurrenceOf (", ", false, false));

    if (shown.isEmpty() || shown.size() + counted != names.size())
        return ::testing::AssertionFailure() << shown.size() << " names shown and " << counted << " counted of " << names.size() << ": " << shownList;

    if (allShown && counted > 0)
        return ::testing::AssertionFailure() << counted << " names counted, not shown: " << shownList;

    for (int i = 0; i < shown.size(); ++i)
    {
        const auto& piece = shown[i];
        const auto head = piece.upToFirstOccurrenceOf (ellipsis, false, false);
        const auto tail = piece.fromFirstOccurrenceOf (ellipsis, false, false);
        const bool ownMiddleLeftOut = piece.contains (ellipsis) && head.length() >= 3 && tail.length() >= 3
                                      && names[i].startsWith (head) && names[i].endsWith (tail);

        if (piece != names[i] && ! ownMiddleLeftOut)
            return ::testing::AssertionFailure() << "\"" << piece << "\" is not the name \"" << names[i] << "\": " << shownList;
    }

    return ::testing::AssertionSuccess();
}
} // namespace kgmtest
