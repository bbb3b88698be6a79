/*
 * Checks the path helpers sameFile, isBelowFolder and hasExtension against small tables, then
 * checks that the file browser loads two captures whose names differ only in letter case as two
 * files. Table rows expected as pathsIgnoreCase hold only where the platform's paths ignore case,
 * so the same tables serve both kinds of platform.
 */
#include "browser/PathCompare.h"
#include "FileBrowserTestSupport.h"
#include "services/Translation.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
TEST (PathCompare, PathsCompareThePlatformsWayExtensionsIgnoringCase)
{
    const struct
    {
        const char* a;
        const char* b;
        bool same;
    } files[] = {
        { "/a/amp.nam", "/a/amp.nam", true },
        { "/a/Amp.nam", "/a/amp.nam", pathsIgnoreCase },
        { "/A/amp.nam", "/a/amp.nam", pathsIgnoreCase },
        { "/a/amp.nam", "/a/amp.na", false },
        { "/a/amp.nam", "/b/amp.nam", false },
    };

    for (const auto& c : files)
    {
        // Each pair is also checked the other way round, so sameFile must give the same answer
        // whichever file comes first.
        EXPECT_EQ (sameFile (juce::File (c.a), juce::File (c.b)), c.same) << c.a << " " << c.b;
        EXPECT_EQ (sameFile (juce::File (c.b), juce::File (c.a)), c.same) << c.b << " " << c.a;
    }

    // Two empty files count as the same file.
    EXPECT_TRUE (sameFile ({}, {}));

    const struct
    {
        const char* file;
        const char* folder;
        bool below;
    } places[] = {
        { "/a/b/amp.nam", "/a", true },
        { "/a/b/amp.nam", "/a/b", true },
        { "/a/b/amp.nam", "/A", pathsIgnoreCase },
        { "/a/B/amp.nam", "/a/b", pathsIgnoreCase },
        { "/ab/amp.nam", "/a", false },
        { "/a", "/a", false },
        { "/a/amp.nam", "/", true },
    };

    // Being below needs a whole path part in common: "/ab" is not below "/a", a folder is not
    // below itself, and every absolute path is below "/".
    for (const auto& c : places)
        EXPECT_EQ (isBelowFolder (juce::File (c.file), juce::File (c.folder)), c.below) << c.file << " in " << c.folder;

    // An empty folder contains nothing, not even an absolute path.
    EXPECT_FALSE (isBelowFolder (juce::File ("/a/amp.nam"), {}));

    for (auto* name : { "/a/lead.nam", "/a/Lead.NAM", "/a/x.Nam" })
        EXPECT_TRUE (hasExtension (juce::File (name), "nam")) << name;
    // Only the last extension counts, and a bare name "nam" without a dot has no extension at all.
    EXPECT_FALSE (hasExtension (juce::File ("/a/lead.nam.txt"), "nam"));
    EXPECT_FALSE (hasExtension (juce::File ("/a/nam"), "nam"));
}

TEST (PathCompare, MarkingACaptureWhoseNameDiffersOnlyInCaseLoadsIt)
{
    // Where case is ignored both names are one file, so there would be nothing to tell apart.
    if (pathsIgnoreCase)
        GTEST_SKIP() << "one file on this platform";

    i18n::setLanguage ("de");
    const auto folder = kgmtest::TestEnvironment::home().getChildFile ("Cases");
    const auto upper = folder.getChildFile ("Amp.nam");
    const auto lower = folder.getChildFile ("amp.nam");
    folder.createDirectory();
    ASSERT_TRUE (upper.replaceWithText ("{}"));
    ASSERT_TRUE (lower.replaceWithText ("{}"));

    KragmoorProcessor processor;
    FileBrowser browser (processor);

    browser.loadFile (upper);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Lade {0} …", { "Amp.nam" }));

    // The status names the file that was asked for, so seeing "amp.nam" proves the second pick
    // loaded the lower-case file rather than being taken for the capture already loaded.
    browser.loadFile (lower);
    EXPECT_EQ (processor.getStatus(), i18n::trFormat ("Lade {0} …", { "amp.nam" }));
}
} // namespace
