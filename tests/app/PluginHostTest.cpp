#include "HostedPlugin.h"
#include "editor/DesktopPanel.h"
#include "support/MessagePump.h"
#include "support/RawFileName.h"
#include "support/ScopedVariable.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pwd.h>
#include <unistd.h>

namespace
{
class PluginHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format.findAllTypesForFile (types, KGM_VST3_BUNDLE);
        ASSERT_EQ (types.size(), 1) << KGM_VST3_BUNDLE;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        EXPECT_TRUE (instance != nullptr) << error;
        return instance;
    }

    /** Opens the plug-in's window in each column state, as a host restores it, and expects
        it inside `workArea`: at the design's size where that fits, else as large as fits in
        its aspect ratio, never below 0.55 of the design; where even that scale is too wide for
        the TONE3000 column, the column narrowed to the work area's width. */
    void expectEveryColumnInside (juce::Rectangle<int> workArea);

    /** The same inside the work area of a desktop with a panel `thickness` pixels thick along
        `edge` of the screen, made before the plug-in opens its window. */
    void expectEveryColumnInsideBeside (kgmtest::DesktopPanel::Edge edge, int thickness);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};

TEST_F (PluginHostTest, IdentityAsTheHostSeesIt)
{
    const auto& type = *types[0];
    EXPECT_EQ (type.name, "NAM Kragmoor");
    EXPECT_EQ (type.manufacturerName, "Velmira Soft");
    EXPECT_EQ (type.version, "0.1.6");
    EXPECT_TRUE (type.category.contains ("Fx"));
    EXPECT_TRUE (type.category.contains ("Distortion"));
    EXPECT_FALSE (type.isInstrument);
}

TEST_F (PluginHostTest, OffersTheTwelveParameters)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    juce::StringArray names;
    for (auto* parameter : instance->getParameters())
        names.add (parameter->getName (100));

    // The VST3 wrapper may add a bypass parameter of its own after ours.
    ASSERT_GE (names.size(), 12);
    EXPECT_EQ (names[1], "Gate");
    EXPECT_EQ (names[11], "Limiter");
}

TEST_F (PluginHostTest, ProcessesFiniteAudio)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;

    for (int round = 0; round < 20; ++round)
    {
        buffer.clear();
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.3f * std::sin ((float) (round * 512 + i) * 0.0577f));

        instance->processBlock (buffer, midi);

        for (int c = 0; c < instance->getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
                peak = juce::jmax (peak, std::abs (buffer.getSample (c, i)));
            }
    }

    EXPECT_GT (peak, 0.01f);
    instance->releaseResources();
}

TEST_F (PluginHostTest, RunsAModelAndAnImpulseResponseRestoredFromAState)
{
    auto folder = kgmtest::TestEnvironment::home().getChildFile ("Captures");
    folder.createDirectory();
    auto model = folder.getChildFile ("lead.nam");
    ASSERT_TRUE (kgmtest::TestEnvironment::dataFolder().getChildFile ("nam/wavenet_a1_standard.nam").copyFileTo (model));
    auto ir = kgmtest::writeImpulseResponse (folder.getChildFile ("cab.wav"));

    juce::XmlElement root ("Kragmoor");
    auto* chain = root.createNewChildElement ("Chain");
    chain->setAttribute ("eqVersion", 2);
    auto* amp = chain->createNewChildElement ("Block");
    amp->setAttribute ("slot", 0);
    amp->setAttribute ("type", "amp");
    amp->setAttribute ("file", model.getFullPathName());
    auto* cab = chain->createNewChildElement ("Block");
    cab->setAttribute ("slot", 1);
    cab->setAttribute ("type", "cab");
    cab->setAttribute ("file", ir.getFullPathName());

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);
    kgmtest::restoreComponentState (*instance, kgmtest::pluginPartFor (root));

    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    bool changed = false;
    int round = 0;

    // The model loads in the background; wait until the chain shapes the sound.
    for (; round < 400 && ! changed; ++round)
    {
        kgmtest::pumpMessages (20);
        buffer.clear();
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.3f * std::sin ((float) (round * 512 + i) * 0.0577f));

        instance->processBlock (buffer, midi);

        float difference = 0.0f;
        for (int i = 0; i < 512; ++i)
        {
            const auto dry = 0.3f * std::sin ((float) (round * 512 + i) * 0.0577f);
            for (int c = 0; c < instance->getTotalNumOutputChannels(); ++c)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
                difference = juce::jmax (difference, std::abs (buffer.getSample (c, i) - dry));
            }
        }

        changed = difference > 0.05f && buffer.getMagnitude (0, 512) > 0.001f;
    }

    EXPECT_TRUE (changed) << "after " << round << " blocks";
    instance->releaseResources();
}

TEST_F (PluginHostTest, OpensItsWindowAtTheDesignSize)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // Opened and closed twice: the second window must find the instance as the first left it.
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditor());
        ASSERT_NE (window, nullptr);
        kgmtest::pumpMessages (50);
        EXPECT_EQ (window->getWidth(), 1240) << round;
        EXPECT_EQ (window->getHeight(), 820) << round;
        instance->editorBeingDeleted (window.get());
        window.reset();
        kgmtest::pumpMessages (20);
    }
}

/** Gives the instance a state whose browser column is closed (-1) or open on a tab (0 files,
    1 TONE3000), as a host restores a project saved that way. */
void restoreWithColumn (juce::AudioPluginInstance& instance, int column)
{
    const auto parts = kgmtest::splitComponentState (kgmtest::componentStateOf (instance));
    ASSERT_TRUE (parts.has_value());
    auto document = juce::AudioProcessor::getXmlFromBinary (parts->pluginPart.getData(), (int) parts->pluginPart.getSize());
    ASSERT_NE (document, nullptr);
    auto* view = document->getChildByName ("View");
    ASSERT_NE (view, nullptr);

    view->setAttribute ("browser", column >= 0 ? 1 : 0);
    view->setAttribute ("browserTab", juce::jmax (0, column));
    kgmtest::restoreComponentState (instance, kgmtest::joinComponentState (kgmtest::pluginPartFor (*document), parts->privateData));
    kgmtest::pumpMessages (50);
}

TEST_F (PluginHostTest, ItsWindowFitsTheScreen)
{
    // CTest runs this once more on screens smaller than the design (tests/app/CMakeLists.txt).
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        GTEST_SKIP() << "no display";
    const auto screen = display->userArea;

    // Closed, on the file browser, on TONE3000: designs 1240, 1570 and 1840 pixels wide.
    for (const int column : { -1, 0, 1 })
    {
        const int designWidth = column < 0 ? 1240 : column == 0 ? 1570
                                                                : 1840;
        const auto step = "column " + juce::String (column) + " on " + screen.toString();

        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        restoreWithColumn (*instance, column);
        std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditor());
        ASSERT_NE (window, nullptr);
        kgmtest::pumpMessages (50);

        if (screen.getWidth() >= designWidth && screen.getHeight() >= 820)
        {
            EXPECT_EQ (window->getWidth(), designWidth) << step;
            EXPECT_EQ (window->getHeight(), 820) << step;
        }
        else
        {
            // The whole window on the screen, as large as fits, in the design's aspect ratio:
            // below 3/4 of the design too where the screen is smaller than that.
            EXPECT_LE (window->getWidth(), screen.getWidth()) << step << ": " << window->getWidth();
            EXPECT_LE (window->getHeight(), screen.getHeight()) << step << ": " << window->getHeight();
            EXPECT_TRUE (window->getWidth() >= screen.getWidth() - 2 || window->getHeight() >= screen.getHeight() - 1)
                << step << ": " << window->getWidth() << " x " << window->getHeight();
            EXPECT_NEAR (window->getHeight(), window->getWidth() * 820.0 / designWidth, 1.0) << step;
        }

        instance->editorBeingDeleted (window.get());
        window.reset();
        kgmtest::pumpMessages (20);
    }
}

TEST_F (PluginHostTest, ItsWindowFitsTheWorkArea)
{
    // A panel at the foot of the screen, as on a laptop's desktop, made before the plug-in
    // opens its window. CTest runs this on laptop and netbook screens too.
    expectEveryColumnInsideBeside (kgmtest::DesktopPanel::Edge::bottom, 40);
}

TEST_F (PluginHostTest, ItsWindowFitsTheWorkAreaBesideADock)
{
    // A dock of 48 pixels at the left or the right side of the screen, as on a netbook's
    // desktop. CTest runs this on a netbook's and a laptop's screen.
    expectEveryColumnInsideBeside (kgmtest::DesktopPanel::Edge::left, 48);
    expectEveryColumnInsideBeside (kgmtest::DesktopPanel::Edge::right, 48);
}

void PluginHostTest::expectEveryColumnInsideBeside (kgmtest::DesktopPanel::Edge edge, int thickness)
{
    const kgmtest::DesktopPanel panel (edge, thickness);
    if (! panel.isShown())
        GTEST_SKIP() << "no display";

    const auto screen = kgmtest::DesktopPanel::screenArea();
    const auto workArea = kgmtest::DesktopPanel::publishedWorkArea().value_or (screen).getIntersection (screen);
    ASSERT_LT (workArea.getWidth() * workArea.getHeight(), screen.getWidth() * screen.getHeight());
    expectEveryColumnInside (workArea);
}

void PluginHostTest::expectEveryColumnInside (juce::Rectangle<int> workArea)
{
    for (const int column : { -1, 0, 1 })
    {
        const int designWidth = column < 0 ? 1240 : column == 0 ? 1570
                                                                : 1840;
        const auto step = "column " + juce::String (column) + " in " + workArea.toString();

        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        restoreWithColumn (*instance, column);
        std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditor());
        ASSERT_NE (window, nullptr);

        // The plug-in reads the work area through its own copy of the framework.
        const auto fits = [&]
        { return window->getWidth() <= workArea.getWidth() && window->getHeight() <= workArea.getHeight(); };
        kgmtest::pumpUntil (fits);
        EXPECT_TRUE (fits()) << step << ": " << window->getWidth() << " x " << window->getHeight();

        // Never below 0.55 of the design (451 pixels high).
        EXPECT_GE (window->getHeight(), 451) << step;

        if (designWidth * 0.55 > workArea.getWidth())
        {
            // Even the smallest scale is too wide for the TONE3000 column: at that scale the
            // column is narrowed to the work area's width.
            EXPECT_EQ (window->getHeight(), 451) << step;
            EXPECT_GE (window->getWidth(), workArea.getWidth() - 1) << step;
        }
        else if (workArea.getWidth() >= designWidth && workArea.getHeight() >= 820)
        {
            EXPECT_EQ (window->getWidth(), designWidth) << step;
        }
        else
        {
            // As large as fits, in the design's aspect ratio.
            EXPECT_TRUE (window->getWidth() >= workArea.getWidth() - 2 || window->getHeight() >= workArea.getHeight() - 1)
                << step << ": " << window->getWidth() << " x " << window->getHeight();
            EXPECT_NEAR (window->getHeight(), window->getWidth() * 820.0 / designWidth, 1.0) << step;
        }

        instance->editorBeingDeleted (window.get());
        window.reset();
        kgmtest::pumpMessages (20);
    }
}

TEST_F (PluginHostTest, StateOfOneInstanceRestoresOnAnother)
{
    auto first = createInstance();
    auto second = createInstance();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    auto& parameters = first->getParameters();
    parameters[0]->setValueNotifyingHost (0.75f);  // input
    parameters[11]->setValueNotifyingHost (0.25f); // limiter

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_NEAR (second->getParameters()[0]->getValue(), 0.75f, 0.01f);
    EXPECT_NEAR (second->getParameters()[11]->getValue(), 0.25f, 0.01f);
}
} // namespace

namespace
{
/** A HOME that names no folder, by a name for the test. */
struct OddHome
{
    const char* name;
    std::string value;
};

void PrintTo (const OddHome& home, std::ostream* stream)
{
    *stream << home.name;
}

/** What lies at the top of the file system and below the working folder, to tell whether a
    run wrote there. */
juce::StringArray entriesWhereNothingBelongs()
{
    juce::StringArray entries;

    for (const auto& root : { juce::File ("/"), juce::File::getCurrentWorkingDirectory() })
        for (const auto& entry : juce::RangedDirectoryIterator (root, false, "*", juce::File::findFilesAndDirectories))
            entries.add (entry.getFile().getFullPathName());

    for (const auto* below : { "/.config", "/Documents" })
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (below), true))
            entries.add (entry.getFile().getFullPathName());

    entries.sort (false);
    return entries;
}

/** Removes the settings cache of GLib's settings backend below the working folder, and the
    folders made for it. The framework's window system asks /usr/bin/gsettings for the
    desktop's theme; that child inherits the host's HOME, and GLib keeps its cache in
    $HOME/.cache/dconf even when HOME is empty or relative, so below the host's working folder.
    That is the host's environment at work in a program of the system, not a file of the
    plug-in's. */
void removeTheSettingsCacheOfTheThemeQuery (const juce::File& working, const std::string& home)
{
    const auto below = working.getFullPathName() + (home.empty() ? juce::String() : "/" + juce::String (juce::CharPointer_UTF8 (home.c_str())));
    auto folder = juce::File (below + "/.cache/dconf");
    (void) folder.getChildFile ("user").deleteFile();

    for (; folder.isAChildOf (working) && folder.isDirectory() && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0; folder = folder.getParentDirectory())
        (void) folder.deleteFile();
}

/** Removes what a run made of `folder` below the account's home, when it was not there before. */
class MadeBelowTheAccount
{
public:
    explicit MadeBelowTheAccount (const juce::File& folderToWatch)
        : folder (folderToWatch)
        , existed (folder.exists())
    {
    }

    ~MadeBelowTheAccount()
    {
        if (! existed)
            folder.deleteRecursively();
    }

private:
    juce::File folder;
    bool existed;
};

class PluginHostWithOddHome : public ::testing::TestWithParam<OddHome>
{
};
} // namespace

// A HOME that names no folder counts as unset, for the host's framework and the plug-in's
// alike: empty (the framework put ~/.config at /.config), relative (files below the working
// folder), starting with ~ (expanded through the home again until the stack ran out), not UTF-8
// (an overlong C0 80 and 200 letters; the framework once wrote past a buffer making text of
// it). The bundle loads (each case runs in a process of its own), the instance plays and its
// window opens, and nothing is written at the top of the file system or below the working
// folder (but for the settings cache of a program of the system that the framework starts,
// see removeTheSettingsCacheOfTheThemeQuery()). The program's own folders stay in the test's folder where their variables point; the
// documents folder follows HOME, so it is the account's (the preset folder the window makes
// there is removed again when it was not there before).
TEST_P (PluginHostWithOddHome, LoadsPlaysAndOpensItsWindow)
{
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    const juce::File accountHome (juce::String::fromUTF8 (account->pw_dir));
    const MadeBelowTheAccount documents (accountHome.getChildFile ("Documents"));
    const MadeBelowTheAccount presets (accountHome.getChildFile ("Documents/Kragmoor"));

    const auto working = kgmtest::TestEnvironment::root().getChildFile ("working");
    ASSERT_TRUE (working.createDirectory());
    ASSERT_TRUE (working.setAsCurrentWorkingDirectory());
    const auto before = entriesWhereNothingBelongs();

    {
        const kgmtest::ScopedVariable home ("HOME", GetParam().value.c_str());
        const kgmtest::ScopedVariable documentsVariable ("XDG_DOCUMENTS_DIR", nullptr);
        const kgmtest::ScopedVariable downloads ("XDG_DOWNLOAD_DIR", nullptr);
        const kgmtest::ScopedVariable desktop ("XDG_DESKTOP_DIR", nullptr);

        EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), accountHome);

        kgmtest::HostedPlugin plugin;
        ASSERT_TRUE (plugin.isValid()) << KGM_VST3_BUNDLE;

        juce::String error;
        auto instance = plugin.createInstance (error);
        ASSERT_NE (instance, nullptr) << error;

        instance->enableAllBuses();
        instance->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
        const auto run = kgmtest::processSine (*instance, buffer, 10, 0.3f);
        EXPECT_TRUE (run.finite);
        EXPECT_GT (run.outputPeak, 0.01f);

        if (instance->hasEditor())
        {
            std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditor());
            ASSERT_NE (window, nullptr);
            kgmtest::pumpMessages (200);
            instance->editorBeingDeleted (window.get());
            window.reset();
            kgmtest::pumpMessages (20);
        }

        juce::MemoryBlock state;
        instance->getStateInformation (state);
        EXPECT_GT (state.getSize(), 0u);
        instance->releaseResources();
    }

    removeTheSettingsCacheOfTheThemeQuery (working, GetParam().value);
    EXPECT_EQ (entriesWhereNothingBelongs().joinIntoString ("\n"), before.joinIntoString ("\n"));
}

INSTANTIATE_TEST_SUITE_P (Values, PluginHostWithOddHome, ::testing::Values (OddHome { "NotUtf8", kgmtest::nameThatIsNotUtf8 ("") }, OddHome { "Empty", "" }, OddHome { "Relative", "relative/home" }, OddHome { "StartingWithATilde", "~" }, OddHome { "BelowATilde", "~/home" }), [] (const auto& testInfo)
                          { return std::string (testInfo.param.name); });
