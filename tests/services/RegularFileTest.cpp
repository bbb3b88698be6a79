#include "services/RegularFile.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace
{
using Outcome = RegularFileBytes::Outcome;

const char* nameOf (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::read:
            return "read";
        case Outcome::absent:
            return "absent";
        case Outcome::notRegular:
            return "notRegular";
        case Outcome::tooLarge:
            return "tooLarge";
        case Outcome::failed:
            return "failed";
    }

    return "?";
}

/** A listening Unix socket at `file` while it lives; opening its path fails (ENXIO). */
class SocketFile
{
public:
    explicit SocketFile (const juce::File& file)
        : descriptor (::socket (AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = file.getFullPathName();
        std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
        bound = descriptor >= 0
             && path.getNumBytesAsUTF8() < sizeof (address.sun_path)
             && ::bind (descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    }

    ~SocketFile()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    int descriptor;
    bool bound = false;
};

/** A file of `size` bytes that takes no room on the disk: a hole that reads as zeros. */
juce::File sparseFile (const char* name, off_t size)
{
    const auto file = kgmtest::TestEnvironment::root().getChildFile (name);
    file.deleteFile();
    EXPECT_TRUE (file.create());
    EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), size), 0);
    return file;
}
} // namespace

// A pipe, a device, a folder or a missing file is answered at once without a byte read; a
// regular file up to the limit is read whole, one past it is refused. A pipe opened for
// reading would wait for a writer: the call returns at all only because it never does.
TEST (ReadRegularFile, ReadsOnlyRegularFilesUpToTheLimit)
{
    const auto folder = kgmtest::TestEnvironment::root().getChildFile ("regular");
    ASSERT_TRUE (folder.createDirectory());

    const auto pipe = folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const auto zeroLink = folder.getChildFile ("zero.state");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));

    const auto tenBytes = folder.getChildFile ("ten.bin");
    ASSERT_TRUE (tenBytes.replaceWithText ("0123456789"));

    const auto socketPath = folder.getChildFile ("socket");
    const SocketFile socket (socketPath);
    ASSERT_TRUE (socket.bound);

    const auto socketLink = folder.getChildFile ("socket.state");
    ASSERT_TRUE (socketPath.createSymbolicLink (socketLink, true));

    const struct
    {
        juce::File file;
        std::size_t maxBytes;
        Outcome expected;
        const char* bytes;
    } cases[] = {
        { tenBytes, 10, Outcome::read, "0123456789" },
        { tenBytes, 100000, Outcome::read, "0123456789" },
        { tenBytes, 9, Outcome::tooLarge, "" },
        { tenBytes, 0, Outcome::tooLarge, "" },
        { folder.getChildFile ("missing"), 10, Outcome::absent, "" },
        { tenBytes.getChildFile ("below a file"), 10, Outcome::absent, "" },
        { juce::File(), 10, Outcome::absent, "" },
        { folder, 10, Outcome::notRegular, "" },
        { pipe, 10, Outcome::notRegular, "" },
        { juce::File ("/dev/zero"), 10, Outcome::notRegular, "" },
        { zeroLink, 1u << 30, Outcome::notRegular, "" },
        { socketPath, 10, Outcome::notRegular, "" },
        { socketLink, 1u << 30, Outcome::notRegular, "" },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.file.getFullPathName() + " at most " + juce::String ((juce::int64) test.maxBytes));
        const auto found = readRegularFile (test.file, test.maxBytes);
        EXPECT_STREQ (nameOf (found.outcome), nameOf (test.expected));
        EXPECT_EQ (found.bytes.toString(), test.bytes);
    }
}

// The size the file system reports is no bound: a file in /proc reports 0 bytes and still
// gives them. They are counted as they arrive.
TEST (ReadRegularFile, CountsTheBytesAsTheyArriveNotTheReportedSize)
{
    const juce::File status ("/proc/self/status");
    ASSERT_EQ (status.getSize(), 0);

    const auto whole = readRegularFile (status, 1u << 20);
    ASSERT_STREQ (nameOf (whole.outcome), "read");
    EXPECT_TRUE (whole.bytes.toString().startsWith ("Name:")) << whole.bytes.toString();

    EXPECT_STREQ (nameOf (readRegularFile (status, 16).outcome), "tooLarge");
}

// A reader told to stop stops after the chunk it has, and keeps nothing.
TEST (ReadRegularFile, StopsWhenToldTo)
{
    const auto file = kgmtest::TestEnvironment::root().getChildFile ("large.bin");
    juce::MemoryBlock bytes (1u << 20, true);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    int chunks = 0;
    const auto found = readRegularFile (file, 4u << 20, [&chunks]
                                        { return ++chunks < 1; });
    EXPECT_STREQ (nameOf (found.outcome), "failed");
    EXPECT_EQ (chunks, 1);
    EXPECT_TRUE (found.bytes.isEmpty());
}

TEST (ReadRegularFile, AsksWhetherToGoOnAfterEveryMegabyte)
{
    // A slow file system shows progress piece by piece, and a stop is heard between pieces.
    const auto file = kgmtest::TestEnvironment::root().getChildFile ("five megabytes.bin");
    juce::MemoryBlock bytes (5u << 20, true);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    int asked = 0;
    const auto whole = readRegularFile (file, 8u << 20, [&asked]
                                        { return ++asked > 0; });
    EXPECT_STREQ (nameOf (whole.outcome), "read");
    EXPECT_EQ (whole.bytes.getSize(), bytes.getSize());
    EXPECT_GE (asked, 5);

    asked = 0;
    const auto stopped = readRegularFile (file, 8u << 20, [&asked]
                                          { return ++asked < 2; });
    EXPECT_STREQ (nameOf (stopped.outcome), "failed");
    EXPECT_EQ (asked, 2);
}

// Memory follows the bytes that arrive, not the size the file reports: a reader that stops
// after two pieces of a sparse file reporting a gigabyte has taken a few kilobytes for them.
TEST (ReadRegularFile, MemoryFollowsTheBytesReadNotTheReportedSize)
{
    KGM_SKIP_WITHOUT_ALLOCATION_COUNTER();
    const auto file = sparseFile ("sparse gigabyte.state", (off_t) 1 << 30);

    int asked = 0;
    kgmtest::AllocationCounter allocations;
    const auto stopped = readRegularFile (file, (std::size_t) 2 << 30, [&asked]
                                          { return ++asked < 2; });
    const auto largest = allocations.largestBytes();

    EXPECT_STREQ (nameOf (stopped.outcome), "failed");
    EXPECT_EQ (asked, 2);
    EXPECT_LT (largest, (std::size_t) 1 << 20);
}

// A file that reports more than the limit already is refused without a byte read.
TEST (ReadRegularFile, AFileReportingMoreThanTheLimitIsRefusedUnread)
{
    const auto file = sparseFile ("sparse 64 MB.state", (off_t) 64 << 20);

    int asked = 0;
    kgmtest::AllocationCounter allocations;
    const auto found = readRegularFile (file, 1u << 20, [&asked]
                                        { return ++asked > 0; });

    EXPECT_STREQ (nameOf (found.outcome), "tooLarge");
    EXPECT_EQ (asked, 0);
    EXPECT_LT (allocations.largestBytes(), (std::size_t) 64 << 10);
}
