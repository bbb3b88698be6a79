/*
 * A worker thread runs the searches that the presets menu asks for, and the message thread keeps
 * their results. rescan() records the newest folder and request number under requestLock and wakes
 * the worker. run() takes that request together with a copy of the finder, then runs the search;
 * it adds each file to progressFiles under progressLock as it is found. The result goes back
 * through callAsync, and completed() stores it as the last scan. Requests made during a scan
 * overwrite one another, so only the newest is served next.
 */
#include "editor/PresetScanner.h"

#include "browser/PathCompare.h"

#include <set>

namespace
{
// How long the destructor waits for a running search to notice threadShouldExit().
constexpr int stopWaitMilliseconds = 2000;
}

PresetScanner::PresetScanner()
    : juce::Thread ("Kragmoor Menu") // Linux shows at most 15 characters of a thread name
    , finder (&PresetList::search)
{
    // Made here, on the message thread; the worker only copies it.
    self = this;
}

PresetScanner::~PresetScanner()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopThread (stopWaitMilliseconds);
}

void PresetScanner::rescan (const juce::File& folder)
{
    // Each call takes a new number, so isScanPending() stays true until completed() receives that
    // number. Three calls during one scan give numbers 2, 3 and 4, but the worker picks up only 4.
    JUCE_ASSERT_MESSAGE_THREAD

    ++newestRequest;

    {
        const juce::ScopedLock lock (requestLock);
        requested = folder;
        requestedNumber = newestRequest;
        hasRequest = true;
    }

    // The thread is started on the first request; after that it sleeps in wait() between scans and
    // is woken by notify().
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);

    // The worker checks hasRequest before every wait, so a request made during a scan still starts
    // the next scan as soon as that one ends.
    notify();
}

std::optional<std::vector<juce::File>> PresetScanner::latest (const juce::File& folder) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! hasScan || ! sameFile (scannedFolder, folder))
        return std::nullopt;

    return scannedFiles;
}

bool PresetScanner::searchedWhole (const juce::File& folder) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    return ! hasScan || ! sameFile (scannedFolder, folder) || scannedWhole;
}

std::vector<juce::File> PresetScanner::foundSoFar (const juce::File& folder) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<juce::File> files;

    {
        const juce::ScopedLock lock (progressLock);

        // progressFolder is the folder of the newest scan started, so files that a scan of another
        // folder found are left out.
        if (sameFile (progressFolder, folder))
            files = progressFiles;
    }

    // A preset the running scan has not reached yet is still there, most likely.
    if (hasScan && sameFile (scannedFolder, folder))
    {
        // Files are merged by full path, each one once. Progress {A, C} with scanned {A, B} gives
        // A, C, B, and the sort below makes that A, B, C.
        std::set<juce::String> listed;
        for (const auto& file : files)
            listed.insert (file.getFullPathName());

        for (const auto& file : scannedFiles)
            if (listed.insert (file.getFullPathName()).second)
                files.push_back (file);
    }

    PresetList::sort (files);
    return files;
}

void PresetScanner::setFinder (Finder newFinder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const juce::ScopedLock lock (requestLock);
    finder = std::move (newFinder);
}

void PresetScanner::run()
{
    while (! threadShouldExit())
    {
        juce::File folder;
        juce::uint64 request = 0;
        bool scan = false;
        Finder search;

        {
            const juce::ScopedLock lock (requestLock);
            // The flag is consumed here: a rescan() after this point sets it again and gets a scan
            // of its own.
            scan = std::exchange (hasRequest, false);
            folder = requested;
            request = requestedNumber;
            // The finder is copied so that the search runs without holding requestLock, and
            // rescan() never waits for the disk.
            search = finder;
        }

        if (! scan)
        {
            wait (-1);
            continue;
        }

        {
            // The list is emptied before the search starts, so foundSoFar() never mixes in files
            // of an earlier scan.
            const juce::ScopedLock lock (progressLock);
            progressFolder = folder;
            progressFiles.clear();
        }

        auto found = search (
            folder,
            [this]
            { return threadShouldExit(); },
            [this] (const juce::File& file)
            {
                const juce::ScopedLock lock (progressLock);
                progressFiles.push_back (file);
            });

        // A search cut short by shutdown is partial, so it is not delivered, and the thread ends.
        if (threadShouldExit())
            return;

        // Only a weak reference travels with the call: if the scanner is destroyed before the
        // message thread runs it, weak.get() is null and the result is dropped.
        juce::MessageManager::callAsync ([weak = self, folder, request, found = std::move (found)]() mutable
                                         {
                                             if (auto* scanner = weak.get())
                                                 scanner->completed (folder, request, std::move (found)); });
    }
}

void PresetScanner::completed (const juce::File& folder, juce::uint64 request, PresetList::Found found)
{
    scannedFolder = folder;
    scannedFiles = std::move (found.files);
    scannedWhole = found.wholeTree;
    hasScan = true;
    // isScanPending() turns false only when this number equals newestRequest; an older result is
    // stored but leaves the newer request pending.
    deliveredRequest = request;

    if (onScanned)
        onScanned();
}
