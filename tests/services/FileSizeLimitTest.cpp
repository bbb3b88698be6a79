// The tests' full disk (tests/support/FileSizeLimit): a writer run under the limit in a child
// process counts only by the answer it hands back. A child that a signal or a sanitizer ends
// (AddressSanitizer and UndefinedBehaviorSanitizer exit with status 1, as a failed write once
// did) fails the test, with all it wrote, however long, even under a limit of 0 bytes.

#include "support/FileSizeLimit.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define KGM_TEST_ADDRESS_SANITIZER 1
    #endif
#endif

namespace
{
void say (const char* text)
{
    std::fputs (text, stderr);
    std::fflush (stderr);
}

/** A report longer than a pipe holds (64 KiB), with its last line at the end. */
void sayAtLength()
{
    const std::string line (99, '=');
    for (int i = 0; i < 3000; ++i)
        std::fprintf (stderr, "%s\n", line.c_str());
    say ("the report's last line\n");
}

/** Ends the child by SIGABRT, without leaving a core file behind. */
[[noreturn]] void abortWithoutCore()
{
    const struct rlimit none
    {
    };
    ::setrlimit (RLIMIT_CORE, &none);
    std::abort();
}

#if KGM_TEST_ADDRESS_SANITIZER
int* volatile freedInt = nullptr;

int readAfterFree()
{
    freedInt = new int (7);
    delete freedInt;
    return *freedInt;
}
#endif

struct ChildCase
{
    const char* name;
    std::function<bool()> write;
    std::optional<bool> answer;     // what the helper gives
    std::vector<const char*> words; // in its failure; none when the child answered
};

void PrintTo (const ChildCase& c, std::ostream* os)
{
    *os << c.name;
}

const ChildCase childCases[] = {
    { "answers that it wrote", []
      { return true; },
      true,
      {} },
    { "answers that its write failed", []
      { return false; },
      false,
      {} },
    { "aborts", []() -> bool
      {
          say ("the writer's last words\n");
          abortWithoutCore();
      },
      std::nullopt,
      { "no answer", "signal 6", "the writer's last words" } },
    { "exits with status 1, as a sanitizer that stops it", []
      {
          say ("ERROR: a report as a sanitizer writes it\n");
          ::_exit (1);
          return false;
      },
      std::nullopt,
      { "no answer", "status 1", "ERROR: a report as a sanitizer writes it" } },
    { "exits with status 0 without an answer", []
      {
          ::_exit (0);
          return true;
      },
      std::nullopt,
      { "no answer", "status 0", "(nothing)" } },
    { "writes a long report and exits with status 1", []
      {
          sayAtLength();
          ::_exit (1);
          return false;
      },
      std::nullopt,
      { "no answer", "status 1", "the report's last line" } },
    { "throws", []() -> bool
      { throw std::runtime_error ("thrown"); },
      std::nullopt,
      { "no answer", "the write threw" } },
#if KGM_TEST_ADDRESS_SANITIZER
    { "reads memory it freed", []
      { return readAfterFree() == 7; },
      std::nullopt,
      { "no answer", "status 1", "AddressSanitizer: heap-use-after-free" } },
#endif
};

class FileSizeLimitTest : public ::testing::TestWithParam<ChildCase>
{
};

TEST_P (FileSizeLimitTest, CountsOnlyTheAnswerTheChildHandsBack)
{
    const auto& c = GetParam();
    ::testing::TestPartResultArray failures;
    std::optional<bool> answer;

    {
        const ::testing::ScopedFakeTestPartResultReporter intercept (::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        answer = kgmtest::writeUnderFileSizeLimit (0, c.write);
    }

    EXPECT_EQ (answer, c.answer);

    if (c.words.empty())
    {
        EXPECT_EQ (failures.size(), 0);
        return;
    }

    ASSERT_EQ (failures.size(), 1);
    const std::string message = failures.GetTestPartResult (0).message();
    for (const auto* words : c.words)
        EXPECT_NE (message.find (words), std::string::npos) << "\"" << words << "\" missing from:\n"
                                                            << message.substr (0, 2000);
}

INSTANTIATE_TEST_SUITE_P (Children, FileSizeLimitTest, ::testing::ValuesIn (childCases), [] (const auto& testInfo)
                          {
    std::string name;
    for (const char* c = testInfo.param.name; *c != 0; ++c)
        if (std::isalnum ((unsigned char) *c))
            name += *c;
    return name; });

// The limit holds in the child, not here: a write beyond it comes back short, and the file
// keeps what fitted below it.
TEST (FileSizeLimit, AWriteBeyondTheLimitComesBackShortInTheChildOnly)
{
    const auto file = juce::File::createTempFile ("limited");
    const auto writeTen = [path = file.getFullPathName().toStdString()]
    {
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const auto written = fd >= 0 ? ::write (fd, "0123456789", 10) : -1;
        if (fd >= 0)
            ::close (fd);
        return written == 10;
    };

    EXPECT_EQ (kgmtest::writeUnderFileSizeLimit (4, writeTen), std::optional<bool> (false));
    EXPECT_EQ (file.loadFileAsString(), "0123");

    EXPECT_TRUE (writeTen());
    EXPECT_EQ (file.loadFileAsString(), "0123456789");
    file.deleteFile();
}

// Two empty blocks are the same bytes; blocks of other sizes or bytes are not.
TEST (FileSizeLimit, SameBytesComparesSizesAndBytes)
{
    const juce::MemoryBlock empty, alsoEmpty, one ("a", 1), other ("b", 1), two ("ab", 2);

    EXPECT_TRUE (kgmtest::sameBytes (empty, alsoEmpty));
    EXPECT_TRUE (kgmtest::sameBytes (one, juce::MemoryBlock ("a", 1)));
    EXPECT_FALSE (kgmtest::sameBytes (empty, one));
    EXPECT_FALSE (kgmtest::sameBytes (one, other));
    EXPECT_FALSE (kgmtest::sameBytes (one, two));
}
} // namespace
