#include "editor/ChosenScale.h"

#include <gtest/gtest.h>

namespace
{
TEST (ChosenScale, WithNothingNotedTheWindowsOwnScale)
{
    const ChosenScale scale;
    EXPECT_DOUBLE_EQ (scale.scaleToKeep ({ 1240, 820 }, 1240), 1.0);
    EXPECT_DOUBLE_EQ (scale.scaleToKeep ({ 10, 20, 930, 615 }, 1240), 0.75);
    EXPECT_DOUBLE_EQ (scale.scaleToKeep ({}, 1240), 1.0);
}

TEST (ChosenScale, AScaleAColumnLoweredIsAskedForAgainUntilTheSizeChanges)
{
    ChosenScale scale;

    // Scale 1 asked for; the TONE3000 column got only 1592 of 1840 pixels.
    scale.noteChange (1.0, { 1592, 709 }, 1840);
    EXPECT_DOUBLE_EQ (scale.scaleToKeep ({ 1592, 709 }, 1840), 1.0);
    EXPECT_DOUBLE_EQ (scale.scaleToKeep ({ 40, 30, 1592, 709 }, 1840), 1.0) << "a move is no change of size";

    // Dragged to another size: that is the scale now.
    EXPECT_DOUBLE_EQ (scale.scaleToKeep ({ 1380, 615 }, 1840), 0.75);
    EXPECT_DOUBLE_EQ (scale.scaleToKeep ({ 1593, 710 }, 1840), 1593.0 / 1840.0);
}

TEST (ChosenScale, AChangeThatGotItsScaleForgetsTheLoweredOne)
{
    ChosenScale scale;
    scale.noteChange (1.2, { 1600, 713 }, 1840);

    // Back on the files tab, the window got the 1.2 it asked for (1884 of 1570 * 1.2).
    scale.noteChange (1.2, { 1884, 984 }, 1570);
    EXPECT_DOUBLE_EQ (scale.scaleToKeep ({ 1600, 713 }, 1840), 1600.0 / 1840.0);

    // Held higher than asked (a lower limit): nothing to ask for again either.
    scale.noteChange (0.5, { 930, 615 }, 1240);
    EXPECT_DOUBLE_EQ (scale.scaleToKeep ({ 930, 615 }, 1240), 0.75);
}
} // namespace
