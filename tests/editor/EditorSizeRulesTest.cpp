#include "editor/EditorSizeRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct RulesCase
{
    int designWidth;
    int roomWidth, roomHeight;
    int minimumWidth, minimumHeight, maximumWidth, maximumHeight;
    int widthAtScaleOne, heightAtScaleOne;
};

void PrintTo (const RulesCase& c, std::ostream* out)
{
    *out << c.designWidth << " wide in " << c.roomWidth << "x" << c.roomHeight;
}

class EditorSizeRulesTest : public ::testing::TestWithParam<RulesCase>
{
};

TEST_P (EditorSizeRulesTest, LimitsAndTheSizeAtScaleOne)
{
    const auto& expected = GetParam();
    const EditorSizeRules rules (expected.designWidth, 820, expected.roomWidth, expected.roomHeight);

    EXPECT_EQ (rules.getMinimumWidth(), expected.minimumWidth);
    EXPECT_EQ (rules.getMinimumHeight(), expected.minimumHeight);
    EXPECT_EQ (rules.getMaximumWidth(), expected.maximumWidth);
    EXPECT_EQ (rules.getMaximumHeight(), expected.maximumHeight);
    EXPECT_DOUBLE_EQ (rules.getAspectRatio(), expected.designWidth / 820.0);
    EXPECT_EQ (rules.sizeForScale (1.0), juce::Rectangle<int> (expected.widthAtScaleOne, expected.heightAtScaleOne));
}

// Worked out by hand: the largest width w with w <= room width and w * 820 / W <= room height,
// the largest height h with h <= room height and h * W / 820 <= room width, neither below
// 3/4 of the design; the size at scale 1 is the design where it fits, else the design at the
// largest scale within both limits. Where w or h lies below 3/4 of the design, the window is
// held at h (not below 451, 0.55 of 820) and the width rounded from it, h * W / 820.
INSTANTIATE_TEST_SUITE_P (Rooms,
                          EditorSizeRulesTest,
                          ::testing::Values (
                              // No screen known: the design's own limits.
                              RulesCase { 1240, 0, 0, 930, 615, 2480, 1640, 1240, 820 },
                              RulesCase { 1570, 0, 0, 1177, 615, 3140, 1640, 1570, 820 },
                              RulesCase { 1840, 0, 0, 1380, 615, 3680, 1640, 1840, 820 },
                              // A room larger than twice the design changes nothing.
                              RulesCase { 1840, 3840, 2160, 1380, 615, 3680, 1640, 1840, 820 },
                              // 2560 x 1440: the design fits; only the upper limits come down.
                              RulesCase { 1240, 2560, 1440, 930, 615, 2177, 1440, 1240, 820 },
                              RulesCase { 1570, 2560, 1440, 1177, 615, 2560, 1337, 1570, 820 },
                              RulesCase { 1840, 2560, 1440, 1380, 615, 2560, 1140, 1840, 820 },
                              // 1600 x 1000: the TONE3000 column no longer fits at scale 1.
                              RulesCase { 1240, 1600, 1000, 930, 615, 1512, 1000, 1240, 820 },
                              RulesCase { 1570, 1600, 1000, 1177, 615, 1600, 835, 1570, 820 },
                              RulesCase { 1840, 1600, 1000, 1380, 615, 1600, 713, 1600, 713 },
                              // 1366 x 768: the TONE3000 column fits only below 3/4 of its design
                              // (1366 * 820 / 1840 = 608.8; 608 * 1840 / 820 = 1364.3).
                              RulesCase { 1240, 1366, 768, 930, 615, 1161, 768, 1161, 768 },
                              RulesCase { 1570, 1366, 768, 1177, 615, 1366, 713, 1365, 713 },
                              RulesCase { 1840, 1366, 768, 1364, 608, 1364, 608, 1364, 608 },
                              // 1280 x 720: 1570 wide at scale 1 passes both limits; the height
                              // limits the scale to 668 / 820. TONE3000: 570.4 high, 1279.0 wide.
                              RulesCase { 1240, 1280, 720, 930, 615, 1088, 720, 1088, 719 },
                              RulesCase { 1570, 1280, 720, 1177, 615, 1280, 668, 1279, 668 },
                              RulesCase { 1840, 1280, 720, 1279, 570, 1279, 570, 1279, 570 },
                              // 1024 x 600: every column below 3/4 of its design.
                              // 600 * 1240 / 820 = 907.3; 1024 * 820 / 1570 = 534.8, 534 * 1570 / 820
                              // = 1022.4; 1024 * 820 / 1840 = 456.3, 456 * 1840 / 820 = 1023.2.
                              RulesCase { 1240, 1024, 600, 907, 600, 907, 600, 907, 600 },
                              RulesCase { 1570, 1024, 600, 1022, 534, 1022, 534, 1022, 534 },
                              RulesCase { 1840, 1024, 600, 1023, 456, 1023, 456, 1023, 456 },
                              // Smaller than the design at 0.55: the window stays at that scale
                              // (451 high; 451 * 1840 / 820 = 1012, 451 * 1240 / 820 = 682).
                              RulesCase { 1840, 800, 480, 1012, 451, 1012, 451, 1012, 451 },
                              RulesCase { 1240, 1, 1, 682, 451, 682, 451, 682, 451 }));

//==============================================================================
struct ColumnCase
{
    const char* room;
    int roomWidth;
    int column;
};

void PrintTo (const ColumnCase& c, std::ostream* out)
{
    *out << c.room;
}

class ColumnWidthTest : public ::testing::TestWithParam<ColumnCase>
{
};

TEST_P (ColumnWidthTest, TheColumnGivesWayOnlyWhereTheSmallestScaleDoesNotFit)
{
    const auto& expected = GetParam();
    EXPECT_EQ (EditorSizeRules::columnWidthFor (1240, 820, 600, 460, expected.roomWidth), expected.column);
}

// Worked out by hand: at 0.55 the window is 451 high and round(451 * W / 820) = round(0.55 W)
// wide; the column is the largest c up to 600 with round(0.55 (1240 + c)) <= room and not
// below 0.55 (1240 + c) (a width rounded down would show the design below 0.55), not below 460.
INSTANTIATE_TEST_SUITE_P (Rooms,
                          ColumnWidthTest,
                          ::testing::Values (
                              ColumnCase { "unknown", 0, 600 },
                              ColumnCase { "laptop", 1366, 600 },
                              // 1024 wide: the plug-in's window, the program's with its 8-pixel
                              // frame, and the last room for the whole column (0.55 * 1840 = 1012).
                              ColumnCase { "netbook", 1024, 600 },
                              ColumnCase { "netbookFramed", 1016, 600 },
                              ColumnCase { "exactlyTheWholeColumn", 1012, 600 },
                              // 0.55 * 1838 = 1010.9, 0.55 * 1839 = 1011.45 (rounded down).
                              ColumnCase { "onePixelLess", 1011, 598 },
                              // A 48-pixel dock: 0.55 * 1774 = 975.7, 0.55 * 1775 = 976.25 (rounded
                              // down), 0.55 * 1776 = 976.8; framed, 0.55 * 1760 = 968, 0.55 * 1761 = 968.55.
                              ColumnCase { "netbookBesideADock", 976, 534 },
                              ColumnCase { "netbookBesideADockFramed", 968, 520 },
                              // 0.55 * 1700 = 935: the narrowest column; below it, no narrower.
                              ColumnCase { "narrowest", 935, 460 },
                              ColumnCase { "belowTheNarrowest", 900, 460 },
                              ColumnCase { "onePixel", 1, 460 }),
                          [] (const auto& testInfo)
                          { return std::string (testInfo.param.room); });

TEST (EditorSizeRules, EveryRoomGetsTheWidestColumnWhoseWindowFitsIt)
{
    for (const int base : { 1240, 1000 })
    {
        for (int roomWidth = 500; roomWidth <= 2200; ++roomWidth)
        {
            const auto name = juce::String (base) + " in " + juce::String (roomWidth);
            const int column = EditorSizeRules::columnWidthFor (base, 820, 600, 460, roomWidth);
            ASSERT_GE (column, 460) << name;
            ASSERT_LE (column, 600) << name;

            // The window the rules give the design with the column, in a room as wide and a
            // netbook's height, fits the room and shows the design at 0.55 at least; with any
            // wider column up to 600 it would not.
            const auto fits = [roomWidth] (int designWidth)
            {
                const EditorSizeRules rules (designWidth, 820, roomWidth, 600);
                const auto size = rules.sizeForScale (0.1);
                return size.getWidth() <= roomWidth && size.getWidth() >= 0.55 * designWidth - 1.0e-9 && size.getHeight() >= 451;
            };

            if (column > 460)
            {
                EXPECT_TRUE (fits (base + column)) << name;
            }
            for (int wider = column + 1; wider <= 600; ++wider)
                ASSERT_FALSE (fits (base + wider)) << name << ": " << wider;
        }
    }
}

TEST (EditorSizeRules, KeepsTheScaleWhereItFits)
{
    const EditorSizeRules unknownScreen (1570, 820, 0, 0);
    EXPECT_EQ (unknownScreen.sizeForScale (1.5), juce::Rectangle<int> (2355, 1230));
    EXPECT_EQ (unknownScreen.sizeForScale (3.0), juce::Rectangle<int> (3140, 1640));
    EXPECT_EQ (unknownScreen.sizeForScale (0.5), juce::Rectangle<int> (1177, 615));
    EXPECT_EQ (unknownScreen.sizeForScale (std::nan ("")), juce::Rectangle<int> (1570, 820));
    EXPECT_EQ (unknownScreen.sizeForScale (-1.0), juce::Rectangle<int> (1570, 820));

    // 1248 / 1240 of the design: kept where it fits 1600 x 1000, lowered where it does not.
    const double scale = 1248.0 / 1240.0;
    EXPECT_EQ (EditorSizeRules (1570, 820, 1600, 1000).sizeForScale (scale), juce::Rectangle<int> (1580, 825));
    EXPECT_EQ (EditorSizeRules (1840, 820, 1600, 1000).sizeForScale (scale), juce::Rectangle<int> (1600, 713));
}

TEST (EditorSizeRules, EveryRoomAgainstASearchForTheLargestFittingSize)
{
    for (const int designWidth : { 1240, 1570, 1840 })
    {
        const double ratio = designWidth / 820.0;

        for (int roomWidth = 400; roomWidth <= 4000; roomWidth += 97)
        {
            for (int roomHeight = 300; roomHeight <= 2200; roomHeight += 61)
            {
                const EditorSizeRules rules (designWidth, 820, roomWidth, roomHeight);
                const auto name = juce::String (designWidth) + " in " + juce::String (roomWidth) + "x" + juce::String (roomHeight);

                // The largest width and height of the design's aspect ratio within the room, by
                // search.
                int largestWidth = designWidth * 2;
                while (largestWidth > 0 && (largestWidth > roomWidth || (juce::int64) largestWidth * 820 > (juce::int64) roomHeight * designWidth))
                    --largestWidth;
                int largestHeight = 1640;
                while (largestHeight > 0 && (largestHeight > roomHeight || (juce::int64) largestHeight * designWidth > (juce::int64) roomWidth * 820))
                    --largestHeight;

                if (largestWidth >= designWidth * 3 / 4 && largestHeight >= 615)
                {
                    EXPECT_EQ (rules.getMinimumWidth(), designWidth * 3 / 4) << name;
                    EXPECT_EQ (rules.getMinimumHeight(), 615) << name;
                    EXPECT_EQ (rules.getMaximumWidth(), largestWidth) << name;
                    EXPECT_EQ (rules.getMaximumHeight(), largestHeight) << name;
                }
                else
                {
                    // Held at the one fitting size, not below 0.55 of the design.
                    const int height = juce::jmax (largestHeight, 451);
                    EXPECT_EQ (rules.getMinimumHeight(), height) << name;
                    EXPECT_EQ (rules.getMaximumHeight(), height) << name;
                    EXPECT_NEAR (rules.getMinimumWidth(), height * ratio, 0.5) << name;
                    EXPECT_EQ (rules.getMaximumWidth(), rules.getMinimumWidth()) << name;

                    // The framework's constrainer derives the height from the width: a window
                    // held there is left there.
                    EXPECT_EQ (juce::roundToInt (rules.getMinimumWidth() / ratio), height) << name;
                }

                // Wherever the room holds the design at 0.55, any size the rules give fits it.
                const bool roomHoldsTheSmallest = largestHeight >= 451;

                for (const double scale : { 0.5, 0.75, 1.0, 1.3, 1.5, 2.0, 2.5 })
                {
                    const auto size = rules.sizeForScale (scale);
                    EXPECT_TRUE (rules.allows (size.getWidth(), size.getHeight())) << size.toString();

                    if (roomHoldsTheSmallest)
                    {
                        EXPECT_LE (size.getWidth(), roomWidth) << name << ": " << size.toString();
                        EXPECT_LE (size.getHeight(), roomHeight) << name << ": " << size.toString();
                    }

                    // The design's aspect ratio, within a pixel of rounding on each side.
                    EXPECT_NEAR (size.getHeight(), size.getWidth() * 820.0 / designWidth, 1.0) << size.toString();

                    // Where the scale's own size fits, it is kept exactly.
                    const int width = juce::roundToInt (designWidth * scale);
                    const int height = juce::roundToInt (820 * scale);
                    if (rules.allows (width, height))
                    {
                        EXPECT_EQ (size, juce::Rectangle<int> (width, height));
                    }
                    else if (width > rules.getMaximumWidth() || height > rules.getMaximumHeight())
                    {
                        // The largest fitting size: one side at its limit, within a pixel.
                        EXPECT_TRUE (size.getWidth() >= rules.getMaximumWidth() - 1 || size.getHeight() >= rules.getMaximumHeight() - 1)
                            << "not the largest fitting size: " << size.toString();
                    }
                }
            }
        }
    }
}
} // namespace
