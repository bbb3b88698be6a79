/*
 * Tests how library paths are built from tone and model data: safeFileName reduces a title to a
 * short name of harmless characters, downloadFolder gives the library root, Model::extension picks
 * a file extension from the model address, and downloadTarget joins these into a tone folder and a
 * model file. Table tests state the exact expected names case by case, and loop tests check that
 * hostile input never yields a path outside the library. Two tests also check that computing these
 * paths leaves the folder uncreated.
 */
#include "tone3000/Library.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// One row of the name table: name labels the test, input goes to safeFileName and expected is its
// exact result.
struct NameCase
{
    const char* name;
    juce::String input;
    juce::String expected;
};

// Lets GoogleTest print a failing row by its label instead of dumping the struct's bytes.
void PrintTo (const NameCase& testCase, std::ostream* out) { *out << testCase.name; }

class SafeFileNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (SafeFileNameTest, KeepsOnlyHarmlessCharacters)
{
    EXPECT_EQ (t3k::safeFileName (GetParam().input), GetParam().expected);
}

// Eighty characters of allowed letters and blanks; cutting to sixty leaves a trailing blank, which
// is trimmed, so the expected result is the first 59 characters.
const juce::String eightyAllowed = juce::String::repeatedString ("abcdefghi ", 8); // the 60th character is a blank

// Read row by row, the expected values show the rules: characters outside the allowed set
// (accents, symbols, slash, backslash, colon, '!', '#') are dropped, blank runs shrink to one,
// ends are trimmed, leading dots go before trimming so a dot behind a blank stays, and a result
// that is empty or only dots falls back to Capture. A '..' inside a longer name, as in the Windows
// path, stays, and 200 letters are cut to 60.
INSTANTIATE_TEST_SUITE_P (Names,
                          SafeFileNameTest,
                          ::testing::Values (NameCase { "empty", "", "Capture" },
                                             NameCase { "dots", "...", "Capture" },
                                             NameCase { "numberSigns", "###", "Capture" },
                                             NameCase { "accentsDropped", juce::String::fromUTF8 ("Ünïcödé ®"), "ncd" },
                                             NameCase { "blanksAndSlash", "  Crunch   #2 / Lead  ", "Crunch 2 Lead" },
                                             NameCase { "plainTitle", "Plexi Lead!", "Plexi Lead" },
                                             NameCase { "keepsAllowedPunctuation", "JCM-800_(mod)+v1.2", "JCM-800_(mod)+v1.2" },
                                             NameCase { "secondDotStays", ". .x", ".x" },
                                             NameCase { "cutAtSixty", eightyAllowed, eightyAllowed.substring (0, 59) },
                                             NameCase { "climbing", "../../x", "x" },
                                             NameCase { "parent", "..", "Capture" },
                                             NameCase { "dotsFreedByTrim", ". ..", "Capture" },
                                             NameCase { "slash", "/", "Capture" },
                                             NameCase { "backslash", "\\", "Capture" },
                                             NameCase { "windowsPath", "C:\\Windows\\..\\x", "CWindows..x" },
                                             NameCase { "twoHundred", juce::String::repeatedString ("x", 200), juce::String::repeatedString ("x", 60) }),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

// Each hostile input must give a direct child of the folder, with no separator or '#' and at most
// sixty characters; the cases include 210 characters of repeated '../' and 200 letters.
TEST (SafeFileName, NeverLeadsOutOfItsFolder)
{
    const auto folder = t3k::downloadFolder();

    for (auto hostile : { juce::String ("../../x"), juce::String (".."), juce::String ("/"), juce::String ("\\"), juce::String(), juce::String (". .."), juce::String ("./."), juce::String ("/etc/passwd"), juce::String ("~"), juce::String::repeatedString ("../", 70), juce::String::repeatedString ("a", 200) })
    {
        const auto name = t3k::safeFileName (hostile);
        EXPECT_EQ (folder.getChildFile (name).getParentDirectory(), folder) << hostile;
        EXPECT_FALSE (name.containsAnyOf ("/\\#")) << hostile;
        EXPECT_LE (name.length(), 60) << hostile;
    }
}

// The path lies under the test environment's home, and asking for it must not create the folder.
TEST (DownloadFolder, LiesInTheProgramsApplicationDataFolder)
{
    EXPECT_EQ (t3k::downloadFolder(),
               kgmtest::TestEnvironment::home().getChildFile (".config/Velmira Soft/Kragmoor/TONE3000"));
    EXPECT_FALSE (t3k::downloadFolder().exists());
}

// One extension row: modelUrl is set on a fresh Model, and expected is what extension() returns,
// lower-case with its dot, or empty.
struct ExtensionCase
{
    const char* name;
    const char* modelUrl;
    const char* expected;
};

void PrintTo (const ExtensionCase& testCase, std::ostream* out) { *out << testCase.name; }

class ModelExtensionTest : public ::testing::TestWithParam<ExtensionCase>
{
};

TEST_P (ModelExtensionTest, TakesOnlyLoadableExtensions)
{
    t3k::Model model;
    model.modelUrl = GetParam().modelUrl;
    EXPECT_EQ (model.extension(), GetParam().expected);
}

// Only the last extension of the path counts, the query after '?' is ignored, upper case is
// folded, and only the model and audio extensions listed here are taken, so .json, a bare path and
// an empty address all give nothing.
INSTANTIATE_TEST_SUITE_P (Addresses,
                          ModelExtensionTest,
                          ::testing::Values (ExtensionCase { "upperCaseWithQuery", "https://cdn.t3k/x/Model.NAM?sig=a.b", ".nam" },
                                             ExtensionCase { "noExtension", "https://cdn.t3k/files/123", "" },
                                             ExtensionCase { "wav", "https://cdn.t3k/ir/cab.wav", ".wav" },
                                             ExtensionCase { "aiff", "https://cdn.t3k/ir/cab.AIFF", ".aiff" },
                                             ExtensionCase { "flac", "https://cdn.t3k/ir/cab.flac?x=1", ".flac" },
                                             ExtensionCase { "unknown", "https://cdn.t3k/x/model.json", "" },
                                             ExtensionCase { "empty", "", "" }),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

// The folder is the tone id and the cleaned title (815 and "Plexi Lead!" give "815 Plexi Lead"),
// the file the model name, " #" and the model id. An address without a usable extension gives
// .nam, or .wav once the tone's format is ir, while the .aif in the address wins over that ir
// default.
TEST (DownloadTarget, NamesToneFolderAndModelFile)
{
    t3k::Tone tone;
    tone.id = 815;
    tone.title = "Plexi Lead!";
    t3k::Model model;
    model.id = 4711;
    model.name = "Gain 5";
    model.modelUrl = "https://cdn.t3k/files/4711";

    EXPECT_EQ (t3k::downloadTarget (tone, model), t3k::downloadFolder().getChildFile ("815 Plexi Lead/Gain 5 #4711.nam"));

    tone.format = "ir";
    EXPECT_EQ (t3k::downloadTarget (tone, model).getFileName(), "Gain 5 #4711.wav");

    model.modelUrl = "https://cdn.t3k/files/cab.aif";
    EXPECT_EQ (t3k::downloadTarget (tone, model).getFileName(), "Gain 5 #4711.aif");
    EXPECT_FALSE (t3k::downloadFolder().exists());
}

// Title, name and address are all hostile and the tone id negative, yet the file must sit exactly
// two levels below the library and still end in " #7.nam".
TEST (DownloadTarget, HostileTitlesAndNamesStayInTheLibrary)
{
    const auto library = t3k::downloadFolder();

    for (auto hostile : { "../../x", "..", "/", "\\", "", "../../../../etc/passwd", "#/..#" })
    {
        t3k::Tone tone;
        tone.id = -3;
        tone.title = hostile;
        t3k::Model model;
        model.id = 7;
        model.name = hostile;
        model.modelUrl = juce::String ("https://cdn.t3k/") + hostile;

        const auto target = t3k::downloadTarget (tone, model);
        EXPECT_EQ (target.getParentDirectory().getParentDirectory(), library) << hostile;
        EXPECT_TRUE (target.getFileName().endsWith (" #7.nam")) << hostile;
    }
}
} // namespace
