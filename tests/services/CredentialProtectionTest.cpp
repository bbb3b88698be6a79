#include "services/CredentialProtection.h"
#include "services/SecureRandom.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
juce::MemoryBlock bytesOf (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

TEST (CredentialProtection, RoundTripsWithoutTheClearTextInTheSealedForm)
{
    const auto clear = bytesOf ("{\"access_token\":\"secret-access\",\"refresh_token\":\"secret-refresh\"}");
    const auto sealed = CredentialProtection::protect (clear);
    ASSERT_TRUE (sealed.has_value());
    EXPECT_FALSE (sealed->toString().contains ("secret"));

    const auto opened = CredentialProtection::unprotect (*sealed);
    ASSERT_TRUE (opened.has_value());
    EXPECT_EQ (*opened, clear);

    // A fresh nonce each time: the same text never seals to the same bytes.
    EXPECT_NE (*CredentialProtection::protect (clear), *sealed);
}

TEST (CredentialProtection, KeyFileIsPrivateToTheUser)
{
    ASSERT_TRUE (CredentialProtection::protect (bytesOf ("x")).has_value());
    struct stat info
    {
    };
    ASSERT_EQ (::stat (CredentialProtection::keyFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

// A key is written whole or not at all: a disk that fills up while it is written (here a
// file-size limit, in a child process) leaves no key, and no part of one, so the next try
// makes a whole key rather than reading a cut one forever.
TEST (CredentialProtection, AKeyThatCannotBeWrittenWholeIsNotMade)
{
    const auto key = CredentialProtection::keyFile();
    ASSERT_TRUE (key.getParentDirectory().createDirectory());
    const auto names = kgmtest::namesIn (key.getParentDirectory());

    for (const juce::int64 limit : { 0, 16, 31 })
    {
        SCOPED_TRACE (limit);
        EXPECT_EQ (kgmtest::writeUnderFileSizeLimit (limit, []
                                                     { return CredentialProtection::protect (bytesOf ("x")).has_value(); }),
                   std::optional<bool> (false));
        EXPECT_FALSE (key.exists());
        EXPECT_EQ (kgmtest::namesIn (key.getParentDirectory()), names);
    }

    EXPECT_TRUE (CredentialProtection::protect (bytesOf ("x")).has_value());
    EXPECT_EQ (key.getSize(), 32);
}

TEST (CredentialProtection, TamperedOrForeignValuesDoNotOpen)
{
    const auto sealed = *CredentialProtection::protect (bytesOf ("token text"));

    for (size_t i = 0; i < sealed.getSize(); ++i)
    {
        auto changed = sealed;
        static_cast<char*> (changed.getData())[i] ^= 0x01;
        EXPECT_FALSE (CredentialProtection::unprotect (changed).has_value()) << i;
    }

    auto truncated = sealed;
    truncated.setSize (sealed.getSize() - 1);
    EXPECT_FALSE (CredentialProtection::unprotect (truncated).has_value());
    EXPECT_FALSE (CredentialProtection::unprotect (juce::MemoryBlock()).has_value());

    // Another machine has another key.
    kgmtest::TestEnvironment::switchMachine ("other");
    EXPECT_FALSE (CredentialProtection::unprotect (sealed).has_value());
}

TEST (CredentialProtection, AKeyOthersCanReadIsRefused)
{
    const auto sealed = *CredentialProtection::protect (bytesOf ("token text"));
    ::chmod (CredentialProtection::keyFile().getFullPathName().toRawUTF8(), 0644);
    EXPECT_FALSE (CredentialProtection::unprotect (sealed).has_value());
}

// A named pipe under the key's name is refused without waiting for a writer.
TEST (CredentialProtection, AKeyThatIsANamedPipeIsRefusedAtOnce)
{
    const auto key = CredentialProtection::keyFile();
    ASSERT_TRUE (key.getParentDirectory().createDirectory());
    ASSERT_EQ (::mkfifo (key.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_FALSE (CredentialProtection::protect (bytesOf ("token text")).has_value());
    EXPECT_FALSE (CredentialProtection::unprotect (juce::MemoryBlock (64, true)).has_value());
}

TEST (SecureRandom, FillsWithFreshBytes)
{
    unsigned char a[32] {}, b[32] {};
    ASSERT_TRUE (fillSecureRandom (a, sizeof (a)));
    ASSERT_TRUE (fillSecureRandom (b, sizeof (b)));
    EXPECT_NE (std::memcmp (a, b, sizeof (a)), 0);
}
} // namespace
