// Guards against: the shared kernel table being destroyed when the process exits while an
// audio thread still resamples (a host quitting while it re-prepares the plug-in at 44.1 kHz
// read the freed table and crashed).

#include "engine/SincResampler.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

static_assert (std::is_trivially_destructible_v<dsp::SincKernelTable<12>>);
static_assert (std::is_trivially_destructible_v<dsp::SincKernelTable<4>>);

namespace
{
/** Resamples 44.1 kHz to 48 kHz and back without end, making new resamplers now and then as a
    re-prepared instance does. */
[[noreturn]] void resampleForever (std::atomic<bool>& started)
{
    std::vector<float> left (512, 0.25f), right (512, -0.25f), outLeft (1024), outRight (1024);
    const float* inputs[] = { left.data(), right.data() };
    float* outputs[] = { outLeft.data(), outRight.data() };

    for (;;)
    {
        dsp::SincResampler<float, 2, 12> up (44100.0f, 48000.0f);
        dsp::SincResampler<float, 2, 4> down (48000.0f, 44100.0f);

        for (int i = 0; i < 64; ++i)
        {
            up.pushBlock (inputs, 512);
            const int produced = up.popBlock (outputs, 512);
            down.pushBlock (outputs, produced);
            down.popBlock (outputs, 512);
            up.renormalizePhases();
            down.renormalizePhases();
            started = true;
        }
    }
}
} // namespace

TEST (SincResampler, DISABLED_ExitWhileResampling)
{
    // Handlers run in the reverse order of their registration: this one runs after the
    // destructor of anything built later, and gives the thread time to read what is gone.
    std::atexit ([]
                 { std::this_thread::sleep_for (std::chrono::milliseconds (100)); });

    static std::atomic<bool> started { false };
    std::thread ([]
                 { resampleForever (started); })
        .detach();

    while (! started)
        std::this_thread::yield();

    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    std::exit (0); // runs the destructors of every static while the thread goes on
}

TEST (SincResampler, TheProcessExitsCleanlyWhileAThreadResamples)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::string filter = "--gtest_filter=SincResampler.DISABLED_ExitWhileResampling";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = { const_cast<char*> (self.c_str()), disabled.data(), filter.data(), nullptr };

    // The child's output is of no interest; how it ended is (JUCE's ChildProcess reports a
    // crash as exit code 0).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    ::setenv ("KGM_TEST_INHERIT_HOME", "1", 1);

    for (int run = 0; run < 3; ++run)
    {
        pid_t child = 0;
        ASSERT_EQ (posix_spawn (&child, self.c_str(), &actions, nullptr, arguments, environ), 0);

        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status)) << "run " << run << " ended by signal " << (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 0) << "run " << run;
    }

    ::unsetenv ("KGM_TEST_INHERIT_HOME");
    posix_spawn_file_actions_destroy (&actions);
}
