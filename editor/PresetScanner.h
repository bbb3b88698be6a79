#pragma once

#include "editor/PresetList.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <vector>

/** Finds the preset files of the preset folder on a thread of its own, so that the presets
    menu never waits for the disk.

    The editor asks for a scan when it opens and each time the menu opens or a preset is
    saved; the menu waits a little for the scan it asked for, so that it shows the folder as it
    is, and when that scan takes longer it shows what the last completed scan and that one have
    found so far (foundSoFar()). A list of another folder (the preset folder was changed
    meanwhile) is not offered. Scans are bounded (PresetList::search);
    a scan asked for while one runs follows it, and requests that wait together are served by
    one scan. Results reach the message thread through an asynchronous call that holds only a
    weak reference.
*/
class PresetScanner : private juce::Thread
{
public:
    /** A search of a folder for preset files, as PresetList::search. */
    using Finder = std::function<PresetList::Found (const juce::File& folder,
                                                    const std::function<bool()>& shouldStop,
                                                    const std::function<void (const juce::File&)>& onFound)>;

    PresetScanner();

    /** Stops a running scan, which notices within one folder entry; a later result is
        dropped. Message thread. */
    ~PresetScanner() override;

    /** Scans `folder` in the background. Message thread; returns at once. */
    void rescan (const juce::File& folder);

    /** The preset files of the last completed scan of `folder`, sorted as the menu shows
        them; nothing when no scan of that folder has completed yet. Message thread. */
    [[nodiscard]] std::optional<std::vector<juce::File>> latest (const juce::File& folder) const;

    /** The preset files that the newest scan of `folder` has found so far (all of them once it
        has completed) together with those of the last completed scan of `folder`, each once,
        sorted as the menu shows them. Message thread. */
    [[nodiscard]] std::vector<juce::File> foundSoFar (const juce::File& folder) const;

    /** False when the last completed scan of `folder` stopped at the bound of entries it
        looks at (PresetList::search), so that more presets may lie in the folder than it
        found; true otherwise. Message thread. */
    [[nodiscard]] bool searchedWhole (const juce::File& folder) const;

    /** True while the newest rescan() has not delivered its list: a list from latest() may
        then be older than the folder. Message thread. */
    [[nodiscard]] bool isScanPending() const noexcept { return deliveredRequest != newestRequest; }

    /** Replaces the search that scans run (PresetList::search), for the scans that start after
        this call: tests stand a slow disk in with it. Message thread. */
    void setFinder (Finder newFinder);

    /** Runs on the message thread after each completed scan. */
    std::function<void()> onScanned;

private:
    void run() override;
    void completed (const juce::File& folder, juce::uint64 request, PresetList::Found found);

    juce::CriticalSection requestLock; // guards the request fields and the finder
    juce::File requested;
    juce::uint64 requestedNumber = 0;
    bool hasRequest = false;
    Finder finder;

    juce::CriticalSection progressLock; // guards what the running scan has found
    juce::File progressFolder;          // the folder of the newest scan started
    std::vector<juce::File> progressFiles;

    // Message thread.
    juce::File scannedFolder;
    std::vector<juce::File> scannedFiles;
    bool scannedWhole = true;
    bool hasScan = false;
    juce::uint64 newestRequest = 0;    // counts the calls of rescan()
    juce::uint64 deliveredRequest = 0; // the newest request a delivered list answers

    juce::WeakReference<PresetScanner> self; // what a result's call holds

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetScanner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetScanner)
};
