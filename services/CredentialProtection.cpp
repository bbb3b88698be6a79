/*
 * Seals byte blocks with AES-256-GCM through OpenSSL, under a 32-byte key kept in a file in the
 * program's data folder. protect() obtains the key, creating it when it is missing, and draws a
 * fresh 12-byte nonce. It lays out a version byte, the nonce, the ciphertext and the 16-byte tag.
 * unprotect() checks the length and version, reads the key without creating it, and opens the
 * block under the same fixed associated data.
 */
#include "services/CredentialProtection.h"

#include "services/PartFile.h"
#include "services/PlatformFolders.h"
#include "services/SecureRandom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <mutex>

namespace
{
constexpr std::size_t keySize = 32;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;
constexpr unsigned char formatVersion = 1;

// Binds a sealed value to its purpose, so it cannot be replayed as anything else.
constexpr char associatedData[] = "Kragmoor protected value v1";

using Key = std::array<unsigned char, keySize>;

struct CipherContextDeleter
{
    void operator() (EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free (context); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

bool readKey (const juce::File& file, Key& key)
{
    // Non-blocking: a named pipe under the key's name would wait for a writer; fstat refuses it.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);

    if (fd < 0)
        return false;

    struct stat info
    {
    };
    // Only a regular file owned by the current user, with no group or other permission bits and
    // exactly 32 bytes long, is taken as the key. O_NOFOLLOW has already made a symbolic link at
    // the path fail to open.
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::getuid()
              && (info.st_mode & 077) == 0 && info.st_size == (off_t) keySize;

    // A short read rejects the key just as a wrong size would.
    if (ok)
        ok = ::read (fd, key.data(), keySize) == (ssize_t) keySize;

    ::close (fd);
    return ok;
}

/** Writes a new key whole (PartFile, readable by its owner only) and moves it into place
    without replacing a key, so two processes that create it at the same moment end up sharing
    whichever came first. */
bool createKey (const juce::File& file)
{
    Key key {};
    if (! fillSecureRandom (key.data(), key.size()))
        return false;

    return writeWholeFile (file, key.data(), key.size(), PartFile::Replace::no, PartFile::Access::ownerOnly);
}

std::optional<Key> obtainKey (bool createIfMissing)
{
    // Keeps two threads of this process from creating the key at the same time.
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock (mutex);

    Key key {};
    const auto file = CredentialProtection::keyFile();

    if (readKey (file, key))
        return key;

    // A key that another process put in place first serves as well as our own.
    if (createIfMissing && ! file.exists() && (createKey (file) || file.exists()) && readKey (file, key))
        return key;

    // Also reached when a file exists but fails readKey's checks, because such a file is never
    // replaced.
    return std::nullopt;
}
} // namespace

juce::File CredentialProtection::keyFile()
{
    return PlatformFolders::programData().getChildFile ("Kragmoor.key");
}

std::optional<juce::MemoryBlock> CredentialProtection::protect (const juce::MemoryBlock& clearData)
{
    const auto key = obtainKey (true);
    if (! key)
        return std::nullopt;

    std::array<unsigned char, nonceSize> nonce {};
    if (! fillSecureRandom (nonce.data(), nonce.size()))
        return std::nullopt;

    CipherContext context (EVP_CIPHER_CTX_new());
    const auto clearSize = (int) clearData.getSize();
    // The layout is version byte, nonce, ciphertext as long as the clear data, then tag, so 10
    // clear bytes seal to 1 + 12 + 10 + 16 = 39.
    juce::MemoryBlock sealed (1 + nonceSize + (size_t) clearSize + tagSize);
    auto* out = static_cast<unsigned char*> (sealed.getData());
    out[0] = formatVersion;
    std::copy (nonce.begin(), nonce.end(), out + 1);
    auto* cipherText = out + 1 + nonceSize;
    int length = 0;

    // Each call must return 1. The nonce length is set before the key and nonce are given. The
    // associated data goes in with a null output and without its terminating zero. GCM's final
    // step adds no bytes, so the tag lands right after the clearSize ciphertext bytes.
    const bool ok = context != nullptr
                    && EVP_EncryptInit_ex (context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                    && EVP_CIPHER_CTX_ctrl (context.get(), EVP_CTRL_GCM_SET_IVLEN, (int) nonceSize, nullptr) == 1
                    && EVP_EncryptInit_ex (context.get(), nullptr, nullptr, key->data(), nonce.data()) == 1
                    && EVP_EncryptUpdate (context.get(), nullptr, &length, reinterpret_cast<const unsigned char*> (associatedData), (int) sizeof (associatedData) - 1) == 1
                    && EVP_EncryptUpdate (context.get(), cipherText, &length, static_cast<const unsigned char*> (clearData.getData()), clearSize) == 1
                    && EVP_EncryptFinal_ex (context.get(), cipherText + length, &length) == 1
                    && EVP_CIPHER_CTX_ctrl (context.get(), EVP_CTRL_GCM_GET_TAG, (int) tagSize, cipherText + clearSize) == 1;

    if (! ok)
        return std::nullopt;

    return sealed;
}

std::optional<juce::MemoryBlock> CredentialProtection::unprotect (const juce::MemoryBlock& sealedData)
{
    const auto totalSize = sealedData.getSize();
    // 29 bytes is the smallest a sealed value can be, which is the seal of empty data.
    if (totalSize < 1 + nonceSize + tagSize)
        return std::nullopt;

    const auto* in = static_cast<const unsigned char*> (sealedData.getData());
    if (in[0] != formatVersion)
        return std::nullopt;

    // Opening never creates a key, so with no key file nothing can be opened.
    const auto key = obtainKey (false);
    if (! key)
        return std::nullopt;

    // The 39-byte block above gives 39 − 29 = 10 ciphertext bytes, with the tag taking the last
    // 16.
    const auto cipherSize = (int) (totalSize - 1 - nonceSize - tagSize);
    const auto* nonce = in + 1;
    const auto* cipherText = in + 1 + nonceSize;
    std::array<unsigned char, tagSize> tag {};
    std::copy (cipherText + cipherSize, cipherText + cipherSize + tagSize, tag.begin());

    CipherContext context (EVP_CIPHER_CTX_new());
    juce::MemoryBlock clear ((size_t) cipherSize + 1);
    auto* out = static_cast<unsigned char*> (clear.getData());
    int length = 0;

    // The expected tag is set after the ciphertext and before the final step. That step fails when
    // the data, nonce, key or associated data differ from the seal's.
    const bool ok = context != nullptr
                    && EVP_DecryptInit_ex (context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                    && EVP_CIPHER_CTX_ctrl (context.get(), EVP_CTRL_GCM_SET_IVLEN, (int) nonceSize, nullptr) == 1
                    && EVP_DecryptInit_ex (context.get(), nullptr, nullptr, key->data(), nonce) == 1
                    && EVP_DecryptUpdate (context.get(), nullptr, &length, reinterpret_cast<const unsigned char*> (associatedData), (int) sizeof (associatedData) - 1) == 1
                    && EVP_DecryptUpdate (context.get(), out, &length, cipherText, cipherSize) == 1
                    && EVP_CIPHER_CTX_ctrl (context.get(), EVP_CTRL_GCM_SET_TAG, (int) tagSize, tag.data()) == 1
                    && EVP_DecryptFinal_ex (context.get(), out + length, &length) == 1;

    if (! ok)
        return std::nullopt;

    clear.setSize ((size_t) cipherSize);
    return clear;
}
