#include "processor/LibraryPath.h"

#include <gtest/gtest.h>

TEST (LibraryPath, SplitsAtBothSeparatorsAndDropsBlankComponents)
{
    EXPECT_EQ (splitPath ("C:\\Users\\bob\\"), juce::StringArray ({ "C:", "Users", "bob" }));
    EXPECT_EQ (splitPath ("//server//share/ x / \t /y.nam"), juce::StringArray ({ "server", "share", " x ", "y.nam" }));
    EXPECT_TRUE (splitPath ("").isEmpty());
    EXPECT_TRUE (splitPath (" / \\ ").isEmpty());
}

TEST (LibraryPath, FileNameIsTheLastComponent)
{
    EXPECT_EQ (fileNameOfPath ("C:\\Music\\Amps\\Lead.nam"), "Lead.nam");
    EXPECT_EQ (fileNameOfPath ("/old/place/Cabs/"), "Cabs");
    EXPECT_EQ (fileNameOfPath ("Lead.nam"), "Lead.nam");
    EXPECT_EQ (fileNameOfPath ("\\/"), "");
}

TEST (LibraryPath, ReadsToneAndModelNumbersOfTheLibraryLayout)
{
    struct Case
    {
        const char* path;
        int tone;
        int model;
    };

    const Case cases[] = {
        { "C:\\Users\\bob\\AppData\\Roaming\\Velmira Soft\\Kragmoor\\TONE3000\\815 Plexi Lead\\Gain 5 #4711.nam", 815, 4711 },
        { "/home/bob/.config/Velmira Soft/Kragmoor/TONE3000/815 Plexi Lead/Gain 5 #4711.wav", 815, 4711 },
        { "/x/TONE3000/815/Gain #4711.nam", 815, 4711 },               // a tone folder without a title
        { "TONE3000/815 Plexi/Gain #4711", 815, 4711 },                // no extension, no prefix
        { "/x/TONE3000/815 Plexi/Take #1 Lead #4711.nam", 815, 4711 }, // the last " #" counts
        { "/x/TONE3000/815 Plexi/Gain #4711.nam/", 815, 4711 },        // a trailing separator
        { "/x/TONE3000/0815 Plexi/Gain #2147483647.nam", 815, 2147483647 },
        { "/x/TONE3000/81a5 Plexi/Gain #4711.nam", 0, 0 },    // the first word holds a letter
        { "/x/TONE3000/ 815 Plexi/Gain #4711.nam", 0, 0 },    // nothing before the first blank
        { "/x/TONE3000/815 Plexi/Gain#4711.nam", 0, 0 },      // no blank before "#"
        { "/x/TONE3000/815 Plexi/Gain #47a1.nam", 0, 0 },     // not only digits
        { "/x/TONE3000/815 Plexi/Gain #.nam", 0, 0 },         // no digits
        { "/x/tone3000/815 Plexi/Gain #4711.nam", 0, 0 },     // the library name is case-sensitive
        { "/x/TONE3000/Sub/815 Plexi/Gain #4711.nam", 0, 0 }, // not directly in a tone folder
        { "/x/TONE3000/0 Plexi/Gain #4711.nam", 0, 0 },
        { "/x/TONE3000/815 Plexi/Gain #0.nam", 0, 0 },
        { "/x/TONE3000/99999999999 Plexi/Gain #4711.nam", 0, 0 }, // too large for 32 bits
        { "/x/TONE3000/815 Plexi/Gain #2147483648.nam", 0, 0 },
        { "815 Plexi/Gain #4711.nam", 0, 0 },
        { "", 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto ids = parseDownloadPath (c.path);
        EXPECT_EQ (ids.toneId, c.tone) << c.path;
        EXPECT_EQ (ids.modelId, c.model) << c.path;
        EXPECT_EQ (ids.isValid(), c.tone > 0) << c.path;
    }
}
