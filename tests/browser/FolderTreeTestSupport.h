#pragma once

#include "browser/FolderTree.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <linux/capability.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

namespace kgmtest
{
/** A FolderTree whose scans run only when the test says so: its time-slice thread is never
    started, and each step runs one slice on the message thread, then hands the tree what it
    read. Scans take a few entries per slice, so a small folder arrives in several batches. */
class SteppedFolderTree
{
public:
    static bool listsCapturesAndImpulseResponses (const juce::String& name)
    {
        return name.endsWithIgnoreCase (".nam") || name.endsWithIgnoreCase (".wav");
    }

    explicit SteppedFolderTree (int entriesPerSlice = 2, size_t maximumEntriesPerFolder = FolderScan::defaultMaximumEntries)
        : tree (thread, listsCapturesAndImpulseResponses, entriesPerSlice, maximumEntriesPerFolder)
    {
    }

    /** Runs one slice of the scan whose turn it is and delivers what it read. */
    void step()
    {
        if (auto* queue = thread.getClient (0))
            queue->useTimeSlice();

        deliverMessages();
    }

    /** Runs the messages queued so far, the tree's collection of batches among them. */
    static void deliverMessages()
    {
        // Messages run in order: once this one has, so have those before it.
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done]
                                         { *done = true; });
        pumpUntil ([done]
                   { return *done; });
    }

    /** Steps until no folder of the tree is being read (at most `limit` slices). */
    void scanToEnd (int limit = 1000)
    {
        for (int i = 0; i < limit && isAnyFolderBeingRead(); ++i)
            step();
    }

    [[nodiscard]] bool isAnyFolderBeingRead() const
    {
        for (int row = -1; row < tree.getNumRows(); ++row)
        {
            const auto* node = row < 0 ? nullptr : tree.getRow (row);

            if ((row < 0 && tree.isStillLoading()) || (node != nullptr && node->isBeingListed()))
                return true;
        }

        return false;
    }

    juce::TimeSliceThread thread { "Stepped scans" };
    FolderTree tree;
};

/** While it lives, the calling thread obeys read and search rights on files, even when it
    runs as the administrator, who may otherwise read any folder. Nothing changes for other
    threads. isActive() is false when the thread's rights cannot be changed. */
class ScopedFileRightsObeyed
{
public:
    ScopedFileRightsObeyed()
    {
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;

        __user_cap_data_struct lowered[2] = { saved[0], saved[1] };
        const auto overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        lowered[0].effective &= ~overrides;
        active = ::syscall (SYS_capset, &header, lowered) == 0;
    }

    ~ScopedFileRightsObeyed()
    {
        if (active)
            ::syscall (SYS_capset, &header, saved);
    }

    [[nodiscard]] bool isActive() const noexcept { return active; }

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool active = false;
};

/** A fresh folder below the test's home. */
inline juce::File freshFolder (const juce::String& name)
{
    auto folder = TestEnvironment::home().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** Creates each file (and its folders) below `folder`; names ending in "/" become folders.
    Paths are joined by hand: File::getChildFile() would read "~name" as a path of its own. */
inline void makeEntries (const juce::File& folder, std::initializer_list<const char*> names)
{
    for (auto* name : names)
    {
        const auto relative = juce::String::fromUTF8 (name);
        const juce::File entry (folder.getFullPathName() + "/" + relative.trimCharactersAtEnd ("/"));

        if (relative.endsWithChar ('/'))
            entry.createDirectory();
        else
            entry.create();
    }
}
} // namespace kgmtest
