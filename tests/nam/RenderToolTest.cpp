// The nam_render tool, run as a separate program.

#include "ModelTestSupport.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace
{
std::string quoted (const std::filesystem::path& p)
{
    // Single quotes keep a path with spaces as one argument when the shell splits the command
    // line.
    return "'" + p.string() + "'";
}

struct Run
{
    int status;
    std::string errors;
};

// Runs the tool through the shell with the given arguments, redirects its standard error into a
// file in the test root and reads that file back. The status is the tool's exit code when it
// exited normally, and -1 when it ended some other way, such as by a signal.
Run render (const std::string& arguments)
{
    const auto errorFile = std::filesystem::path (kgmtest::TestEnvironment::root().getFullPathName().toStdString()) / "render-errors.txt";
    const auto command = std::string (KGM_NAM_RENDER) + " " + arguments + " 2> " + quoted (errorFile);
    const int raw = std::system (command.c_str());
    std::ifstream in (errorFile);
    Run run { WIFEXITED (raw) ? WEXITSTATUS (raw) : -1, std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>()) };

    // A sanitizer that stops the tool exits with 1 as well, the status of a load error.
    EXPECT_EQ (run.errors.find ("Sanitizer"), std::string::npos) << run.errors;
    return run;
}

std::filesystem::path outputPath()
{
    return std::filesystem::path (kgmtest::TestEnvironment::root().getFullPathName().toStdString()) / "out.f32";
}

// The input the stored references were rendered from, shared by every test in this file.
const auto input = namtest::modelPath ("reference/input.f32");

TEST (RenderTool, RendersLikeTheReference)
{
    ASSERT_EQ (render (quoted (namtest::modelPath ("wavenet.nam")) + " " + quoted (input) + " " + quoted (outputPath())).status, 0);
    EXPECT_LE (namtest::relativeError (namtest::readRaw (outputPath()), namtest::referenceOutput ("wavenet.f32")), 1e-5);
}

TEST (RenderTool, SetsTheSizeBeforeTheResetAndTakesAnyBlockSize)
{
    // 37 does not divide the input's length, so the last block is shorter. The output must still
    // have exactly as many samples as the input and match the size-0 reference, which only holds
    // if the size is taken over before the reset.
    ASSERT_EQ (render ("--block 37 --size 0 " + quoted (namtest::modelPath ("A2.nam")) + " " + quoted (input) + " " + quoted (outputPath())).status, 0);
    const auto output = namtest::readRaw (outputPath());
    EXPECT_EQ (output.size(), namtest::referenceInput().size());
    EXPECT_LE (namtest::relativeError (output, namtest::referenceOutput ("A2_size0.0.f32")), 1e-5);
}

TEST (RenderTool, ReportsALoadErrorWithStatusOne)
{
    const auto broken = namtest::writeTemporary ("broken.nam", "{ \"version\": \"0.5.0\" }");
    const auto result = render (quoted (broken) + " " + quoted (input) + " " + quoted (outputPath()));
    EXPECT_EQ (result.status, 1);
    EXPECT_NE (result.errors.find ("\"architecture\" is missing"), std::string::npos) << result.errors;
}

TEST (RenderTool, RefusesBadArguments)
{
    // "zero" does not parse as a number, so the tool exits with 2. The second call gives one file
    // instead of the three required, which also exits with 2.
    EXPECT_EQ (render ("--block zero a b c").status, 2);
    EXPECT_EQ (render (quoted (namtest::modelPath ("wavenet.nam"))).status, 2);
}
} // namespace
