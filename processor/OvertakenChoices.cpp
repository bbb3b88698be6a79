/*
 * Keeps the state choices not yet put in place in a vector sorted by number, oldest first. Each
 * public method takes the one mutex and then works through the private helpers. expect() and
 * putInPlace() cut choices off the front of the list and move them out to the caller. fail() hands
 * a failed turn to the newest earlier choice that has not failed, and renumber() relists that
 * choice under the newest number.
 */
#include "processor/OvertakenChoices.h"

#include <algorithm>
#include <iterator>
#include <utility>

void OvertakenChoices::add (Choice choice)
{
    const std::lock_guard<std::mutex> lock (mutex);
    insert (std::move (choice));
}

OvertakenChoices::Released OvertakenChoices::expect (unsigned int number, MayFail mayFail, ComeBack comeBack)
{
    const std::lock_guard<std::mutex> lock (mutex);

    const auto listed = std::find_if (choices.begin(), choices.end(), [number] (const Choice& c)
                                      { return c.number == number; });

    if (listed == choices.end())
        return {};

    // The callback is stored even while the choice may still fail, so a later fail() can bring
    // this one back.
    listed->comeBack = std::move (comeBack);

    // It is put in place, or comes back should a later choice fail: those before it never do.
    return mayFail == MayFail::no ? dropBefore (number, false) : Released();
}

OvertakenChoices::Released OvertakenChoices::putInPlace (unsigned int number)
{
    const std::lock_guard<std::mutex> lock (mutex);
    return dropBefore (number, true);
}

bool OvertakenChoices::hasTurn (unsigned int failed, unsigned int newest) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return turnIsWith (failed, newest);
}

std::optional<OvertakenChoices::Choice> OvertakenChoices::fail (unsigned int failed, unsigned int newest)
{
    Released gone; // let go after the lock
    const std::lock_guard<std::mutex> lock (mutex);

    if (! turnIsWith (failed, newest))
        return std::nullopt;

    const auto listed = std::find_if (choices.begin(), choices.end(), [failed] (const Choice& c)
                                      { return c.number == failed; });
    listed->failed = true;

    // The reverse iterator of `listed` starts at the choice just before it and walks to older
    // ones; with 2, 4 and 6 listed and 6 failing, a copy of 4 is returned and 4 stays listed.
    for (auto before = std::make_reverse_iterator (listed); before != choices.rend(); ++before)
        if (! before->failed)
            return *before;

    // Every choice listed failed: none can come back.
    gone = std::exchange (choices, {});
    return std::nullopt;
}

OvertakenChoices::Released OvertakenChoices::renumber (unsigned int from, unsigned int to, std::shared_ptr<const std::atomic<bool>> kept)
{
    const std::lock_guard<std::mutex> lock (mutex);

    Released released;
    std::optional<Choice> back;

    for (auto& choice : choices)
    {
        // Moving a Choice copies its plain number and failed flag, so the remove_if below still
        // finds the moved-from entries.
        if (choice.number == from)
            back = std::move (choice);
        else if (choice.failed)
            released.push_back (std::move (choice));
    }

    choices.erase (std::remove_if (choices.begin(), choices.end(), [from] (const Choice& c)
                                   { return c.failed || c.number == from; }),
                   choices.end());

    if (back.has_value())
    {
        back->number = to;
        back->kept = std::move (kept);
        // insert() keeps the list sorted whatever number `to` is.
        insert (std::move (*back));
    }

    return released;
}

bool OvertakenChoices::turnIsWith (unsigned int number, unsigned int newest) const
{
    const auto listed = std::find_if (choices.begin(), choices.end(), [number] (const Choice& c)
                                      { return c.number == number; });

    // A found entry means the list is not empty, so back() is valid; a newest number that has been
    // given but is not yet listed takes the turn away.
    return listed != choices.end() && choices.back().number == newest
           && std::all_of (std::next (listed), choices.end(), [] (const Choice& c)
                           { return c.failed; });
}

void OvertakenChoices::insert (Choice choice)
{
    // Numbers are given on several threads: a host's may come after a later one.
    const auto place = std::upper_bound (choices.begin(), choices.end(), choice.number, [] (unsigned int number, const Choice& listed)
                                         { return number < listed.number; });
    choices.insert (place, std::move (choice));
}

OvertakenChoices::Released OvertakenChoices::dropBefore (unsigned int number, bool withIt)
{
    // withIt also drops the choice itself: on 3, 5 and 7, dropBefore(5, true) returns 3 and 5,
    // while false returns only 3.
    const auto end = std::find_if (choices.begin(), choices.end(), [number, withIt] (const Choice& c)
                                   { return withIt ? c.number > number : c.number >= number; });

    Released released (std::make_move_iterator (choices.begin()), std::make_move_iterator (end));
    choices.erase (choices.begin(), end);
    return released;
}
