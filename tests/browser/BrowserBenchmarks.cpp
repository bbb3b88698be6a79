// Measures the file browser on a large folder: how long until the root is listed, and how long
// the message thread is blocked meanwhile (the delay of a ping posted every 10 ms from another
// thread).
//
//     browser_benchmarks FOLDER [--open SUBFOLDER] [--search TEXT [--clear]]
//     browser_benchmarks --make captures|files|packs FOLDER
//
// The panel is shown on a window with FOLDER as its root; nothing else is opened. The last line
// printed is
//
//     files N listed_ms T stall_max_ms M stall_p99_ms P
//
// with N the entries listed at the root, T the time until the root is fully listed, M and P
// the largest and the 99th percentile delay of the pings. Further steps each print the same
// line for themselves; all lines but the last start with the step's name. --open then opens
// the root's sub-folder SUBFOLDER as the right arrow key does (N: its entries, T: until it is
// listed). --search types TEXT into the search field one letter at a time, waiting after each
// until the root is listed again (T: the slowest letter); --clear then empties the field.
// --make writes a test tree: "captures" 5,000 .nam files in one folder, "files" 20,000
// captures and impulse responses in one folder, "packs" 2,000 sub-folders of 25 files each.
// Without a display the program runs itself again under Xvfb.

#include "FileBrowserTestSupport.h"
#include "editor/VelmiraLookAndFeel.h"
#include "support/PingMonitor.h"
#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{
using namespace kgmtest;

//==============================================================================
struct Measurement
{
    int files = 0;
    double listedMs = 0.0;
    double stallMaxMs = 0.0;
    double stallP99Ms = 0.0;
};

/** Prints one step's line; the last step's line goes without its name. */
void print (const juce::String& step, const Measurement& m, bool isLast)
{
    if (! isLast)
        std::printf ("%s: ", step.toRawUTF8());

    std::printf ("files %d listed_ms %.1f stall_max_ms %.1f stall_p99_ms %.1f\n", m.files, m.listedMs, m.stallMaxMs, m.stallP99Ms);
    std::fflush (stdout);
}

constexpr int listingTimeoutMs = 30 * 60 * 1000;

/** Runs the message loop until `done` returns true, looking every millisecond (the tests'
    pump looks every 5 ms, too coarse for a search that takes a few); false after the timeout. */
template <typename Condition>
bool waitFor (Condition&& done, int timeoutMs = listingTimeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

/** Runs the message loop until the browser shows its root fully listed; the time it took. */
double waitUntilListed (FileBrowser& browser, double startMs)
{
    if (! waitFor ([&]
                   { return isRootListed (browser); },
                   listingTimeoutMs))
    {
        std::fprintf (stderr, "the root was not listed within %d minutes\n", listingTimeoutMs / 60000);
        std::exit (1);
    }

    return juce::Time::getMillisecondCounterHiRes() - startMs;
}

/** Changes the search text the way typing does, and waits until the browser has taken it up
    (the field reports its change through the message loop) and listed the root again. */
double typeAndWait (FileBrowser& browser, const juce::String& text)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    searchBoxOf (browser).setText (text, juce::sendNotification);

    // Messages are handled in order: once this one runs, the field's change has been handled.
    bool taken = false;
    juce::MessageManager::callAsync ([&taken]
                                     { taken = true; });
    waitFor ([&taken]
             { return taken; },
             listingTimeoutMs);

    return waitUntilListed (browser, start);
}

/** Opens a sub-folder of the root as the right arrow key does and waits until it is listed;
    the time it took, and its entries. */
std::pair<double, int> openAndWait (FileBrowser& browser, const juce::File& subFolder)
{
    auto& tree = fileTreeOf (browser);
    tree.setSelectedFile (subFolder);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    tree.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));

    const FolderTree::Node* opened = nullptr;
    const bool listed = waitFor ([&]
                                 {
                                       opened = browser.contents.findNode (subFolder);
                                       return opened != nullptr && opened->isOpen && opened->hasBeenListed() && ! opened->isBeingListed(); },
                                 listingTimeoutMs);

    if (! listed)
    {
        std::fprintf (stderr, "%s was not listed\n", subFolder.getFullPathName().toRawUTF8());
        std::exit (1);
    }

    const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
    int entries = 0;

    for (int row = 0; row < browser.contents.getNumRows(); ++row)
        entries += browser.contents.getRow (row)->parent == opened ? 1 : 0;

    return { ms, entries };
}

struct Options
{
    juce::File folder;
    juce::String subFolder;
    juce::String searchText;
    bool clearAfterwards = false;
};

int measure (const Options& options)
{
    prepareDisplayForWindows();

    VelmiraLookAndFeel lookAndFeel;
    KragmoorProcessor processor;
    FileBrowser browser (processor);
    browser.setLookAndFeel (&lookAndFeel);
    browser.setBounds (0, 0, 306, 662);
    browser.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    browser.setVisible (true);
    pumpMessages (300);

    PingMonitor pings (10);
    pumpMessages (50);

    const auto finish = [&] (Measurement m)
    {
        pings.stopRecording();
        m.stallMaxMs = pings.maximumMs();
        m.stallP99Ms = pings.percentileMs (0.99);
        return m;
    };

    const auto& text = options.searchText;
    const bool opens = options.subFolder.isNotEmpty();
    const bool searches = text.isNotEmpty();

    pings.startRecording();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    browser.setRoot (options.folder);
    Measurement listing;
    listing.listedMs = waitUntilListed (browser, start);
    listing.files = rootRowCount (browser);
    print ("root", finish (listing), ! opens && ! searches);

    if (opens)
    {
        pumpMessages (200);
        pings.startRecording();
        Measurement opening;
        std::tie (opening.listedMs, opening.files) = openAndWait (browser, options.folder.getChildFile (options.subFolder));
        print ("open", finish (opening), ! searches);
    }

    if (searches)
    {
        pumpMessages (200);
        pings.startRecording();
        Measurement typing;

        for (int length = 1; length <= text.length(); ++length)
        {
            const auto typed = text.substring (0, length);
            const auto ms = typeAndWait (browser, typed);
            typing.listedMs = std::max (typing.listedMs, ms);
            std::printf ("letter %d \"%s\": files %d listed_ms %.1f\n", length, typed.toRawUTF8(), rootRowCount (browser), ms);
        }

        typing.files = rootRowCount (browser);
        print ("search", finish (typing), ! options.clearAfterwards);

        if (options.clearAfterwards)
        {
            pumpMessages (200);
            pings.startRecording();
            Measurement clearing;
            clearing.listedMs = typeAndWait (browser, {});
            clearing.files = rootRowCount (browser);
            print ("clear", finish (clearing), true);
        }
    }

    browser.setLookAndFeel (nullptr);
    return 0;
}

//==============================================================================
/** Names that read like a capture library and do not sort in the order they are written. */
juce::String libraryName (int index)
{
    static const char* const makers[] = { "Plexi", "Rectifier", "JCM800", "AC30", "Twin", "Bassman", "5150", "Mark IIC", "Dumble", "SLO", "Friedman", "Orange" };
    static const char* const sounds[] = { "Clean", "Crunch", "Lead", "Rhythm", "Edge", "Fuzz", "Boost", "High Gain" };
    const auto maker = makers[(index * 7) % 12];
    const auto sound = sounds[(index * 5) % 8];
    return juce::String (maker) + " " + sound + " " + juce::String ((index * 7919) % 100000).paddedLeft ('0', 5);
}

bool writeFiles (const juce::File& folder, int count, int firstIndex, bool mixTypes)
{
    if (! folder.createDirectory())
        return false;

    for (int i = 0; i < count; ++i)
    {
        const auto index = firstIndex + i;
        const auto extension = (mixTypes && index % 4 == 3) ? ".wav" : ".nam";

        // The browser reads names only; a byte of content keeps the files real.
        if (! folder.getChildFile (libraryName (index) + extension).replaceWithText ("{}"))
            return false;
    }

    return true;
}

int make (const juce::String& kind, const juce::File& folder)
{
    if (folder.exists())
    {
        std::fprintf (stderr, "%s exists already; give a new folder\n", folder.getFullPathName().toRawUTF8());
        return 2;
    }

    bool written = false;

    if (kind == "captures")
    {
        written = writeFiles (folder, 5000, 0, false);
    }
    else if (kind == "files")
    {
        written = writeFiles (folder, 20000, 0, true);
    }
    else if (kind == "packs")
    {
        written = true;

        for (int pack = 0; pack < 2000 && written; ++pack)
            written = writeFiles (folder.getChildFile ("Pack " + libraryName (pack)), 25, pack * 25, true);
    }
    else
    {
        std::fprintf (stderr, "unknown kind \"%s\": captures, files or packs\n", kind.toRawUTF8());
        return 2;
    }

    if (! written)
    {
        std::fprintf (stderr, "could not write the tree in %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("made %s in %s\n", kind.toRawUTF8(), folder.getFullPathName().toRawUTF8());
    return 0;
}

int usage()
{
    std::fprintf (stderr,
                  "usage: browser_benchmarks FOLDER [--open SUBFOLDER] [--search TEXT [--clear]]\n"
                  "       browser_benchmarks --make captures|files|packs FOLDER\n");
    return 2;
}

/** Without a display the program starts itself again under a virtual one. */
void runUnderVirtualDisplayIfNeeded (char** argv)
{
    const char* display = std::getenv ("DISPLAY");

    if ((display != nullptr && *display != 0) || std::getenv ("KGM_BENCHMARK_UNDER_XVFB") != nullptr)
        return;

    ::setenv ("KGM_BENCHMARK_UNDER_XVFB", "1", 1);

    // The tests' own starter, which picks a display number no other server holds.
    static char starter[] = KGM_SOURCE_DIR "/tests/support/own-display.sh";
    std::vector<char*> args { starter };
    for (auto** arg = argv; *arg != nullptr; ++arg)
        args.push_back (*arg);
    args.push_back (nullptr);

    ::execv (starter, args.data());
    std::perror (starter);
    std::exit (1);
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() == 3 && args[0] == "--make")
        return make (args[1], juce::File::getCurrentWorkingDirectory().getChildFile (args[2]));

    if (args.isEmpty() || args[0].startsWith ("--"))
        return usage();

    Options options;
    options.folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    for (int i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--search" && i + 1 < args.size())
            options.searchText = args[++i];
        else if (args[i] == "--open" && i + 1 < args.size())
            options.subFolder = args[++i];
        else if (args[i] == "--clear")
            options.clearAfterwards = true;
        else
            return usage();
    }

    if (options.clearAfterwards && options.searchText.isEmpty())
        return usage();

    for (const auto& folder : { options.folder, options.folder.getChildFile (options.subFolder) })
    {
        if (! folder.isDirectory())
        {
            std::fprintf (stderr, "%s is not a folder\n", folder.getFullPathName().toRawUTF8());
            return 2;
        }
    }

    runUnderVirtualDisplayIfNeeded (argv);

    // A private home, so the panel reads and writes none of the user's settings.
    TestEnvironment::setUp();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = measure (options);
    }
    TestEnvironment::tearDown();
    return result;
}
