/*
 * Checks that block types 0 to 4 survive a trip to text and back, that unknown numbers give "eq",
 * and that unknown text gives 2.
 */
#include "processor/BlockTypeText.h"

#include <gtest/gtest.h>

TEST (BlockTypeText, RoundTripsTheFiveTypes)
{
    for (int type = 0; type < 5; ++type)
        EXPECT_EQ (blockTypeFromString (blockTypeToString (type)), type);
}

TEST (BlockTypeText, UnknownValuesAreEq)
{
    EXPECT_EQ (blockTypeToString (9), "eq");
    EXPECT_EQ (blockTypeToString (-1), "eq");
    // Text that differs in case or has a trailing space reads as unknown, just as empty text does.
    EXPECT_EQ (blockTypeFromString ("Amp"), 2);
    EXPECT_EQ (blockTypeFromString (""), 2);
    EXPECT_EQ (blockTypeFromString ("reverb "), 2);
}
