// Which choice of a whole state comes back when a later one fails before it is put in place:
// the newest one before it that has not failed, and only while no later choice is on its way.

#include "processor/OvertakenChoices.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

namespace
{
/** A list of choices numbered `numbers`, each asked for at ten times its number. */
void list (OvertakenChoices& choices, std::initializer_list<unsigned int> numbers)
{
    for (const auto number : numbers)
    {
        OvertakenChoices::Choice choice;
        choice.number = number;
        choice.asked = 10u * number;
        choices.add (choice);
    }
}

/** The number of the choice that comes back when `failed` fails, or 0 for none. */
unsigned int backAfter (OvertakenChoices& choices, unsigned int failed, unsigned int newest)
{
    const auto back = choices.fail (failed, newest);
    return back.has_value() ? back->number : 0u;
}
} // namespace

TEST (OvertakenChoicesTest, TheNewestChoiceBeforeTheFailedOneComesBackWhileNoLaterOneIsOnItsWay)
{
    OvertakenChoices choices;
    list (choices, { 1, 2, 3 });

    // 3 is on its way: a failure of 2 brings nothing back, and 2 stays to be asked again.
    EXPECT_FALSE (choices.hasTurn (2, 3));
    EXPECT_EQ (backAfter (choices, 2, 3), 0u);

    // A choice numbered later than every listed one (a host's, not yet listed) has the turn.
    EXPECT_EQ (backAfter (choices, 3, 4), 0u);

    EXPECT_TRUE (choices.hasTurn (3, 3));
    const auto back = choices.fail (3, 3);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->number, 2u);
    EXPECT_EQ (back->asked, 20u) << "its first moment";

    // It comes back as the newest; should it fail, the one before it comes back.
    EXPECT_TRUE (choices.renumber (2, 4, nullptr).size() == 1u) << "the failed choice is let go";
    EXPECT_TRUE (choices.hasTurn (4, 4));
    EXPECT_EQ (backAfter (choices, 4, 4), 1u);
}

TEST (OvertakenChoicesTest, AChoiceThatFailedIsPassedByAndOneThatCannotFailEndsThoseBefore)
{
    {
        // 2 fails with the turn, but 1 was never overtaken (a save waits for it) and goes
        // on, as it is; then 3 comes and fails: the turn passes 2 by.
        OvertakenChoices choices;
        list (choices, { 1, 2 });
        EXPECT_EQ (backAfter (choices, 2, 2), 1u);
        list (choices, { 3 });
        EXPECT_EQ (backAfter (choices, 3, 3), 1u);
    }

    {
        // A choice that can no longer fail: nothing before it comes back.
        OvertakenChoices choices;
        list (choices, { 1, 2, 3 });
        EXPECT_EQ (choices.expect (2, OvertakenChoices::MayFail::no, {}).size(), 1u);
        EXPECT_EQ (backAfter (choices, 3, 3), 2u);
        EXPECT_EQ (choices.renumber (2, 4, nullptr).size(), 1u);
        EXPECT_EQ (backAfter (choices, 4, 4), 0u);
    }

    {
        // A state in place ends every choice up to it.
        OvertakenChoices choices;
        list (choices, { 1, 2, 3 });
        EXPECT_EQ (choices.putInPlace (2).size(), 2u);
        EXPECT_EQ (backAfter (choices, 3, 3), 0u);
    }

    {
        // A host's choice listed after a later one keeps its place by number.
        OvertakenChoices choices;
        list (choices, { 1, 3, 2 });
        EXPECT_EQ (backAfter (choices, 3, 3), 2u);
    }

    {
        // When every listed choice failed, none is left to come back, also for a later one.
        OvertakenChoices choices;
        list (choices, { 1 });
        EXPECT_EQ (backAfter (choices, 1, 1), 0u);
        list (choices, { 2 });
        EXPECT_EQ (backAfter (choices, 2, 2), 0u);
        EXPECT_FALSE (choices.hasTurn (1, 2));
    }
}
