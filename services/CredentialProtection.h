#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Keeps secrets (the web service's tokens) protected for the current user.

    Data is sealed with AES-256-GCM under a random 256-bit key that lives in a file readable
    only by the user (mode 0600) beside the shared settings file, and is created on first use.
    A sealed value cannot be read on another machine or by another user, and any change to it
    is detected: unprotect() then gives nothing. Any thread.
*/
struct CredentialProtection
{
    /** The sealed form of `clearData`, or nothing when the key cannot be made or read. */
    [[nodiscard]] static std::optional<juce::MemoryBlock> protect (const juce::MemoryBlock& clearData);

    /** The clear data of a value made by protect(), or nothing when it was made under another
        key, was changed, or the key cannot be read. */
    [[nodiscard]] static std::optional<juce::MemoryBlock> unprotect (const juce::MemoryBlock& sealedData);

    /** The key file: <application data>/Velmira Soft/Kragmoor/Kragmoor.key. */
    [[nodiscard]] static juce::File keyFile();
};
