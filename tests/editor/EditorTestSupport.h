#pragma once

#include "DisplayAtoms.h"
#include "editor/KragmoorEditor.h"
#include "editor/ScreenArea.h"
#include "processor/ProcessorTestSupport.h"
#include "services/Translation.h"
#include "support/Snapshot.h"
#include "tone3000/ServiceConfig.h"

#include <gtest/gtest.h>

/** Reaches the editor's private members for the tests. */
struct KragmoorEditorTestAccess
{
    static TunerPanel* tuner (KragmoorEditor& editor) { return editor.tunerPanel.get(); }
    static FileBrowser* files (KragmoorEditor& editor) { return editor.fileBrowser.get(); }
    static Tone3000Panel* catalogue (KragmoorEditor& editor) { return editor.tone3000Panel.get(); }
    static EditorContent& content (KragmoorEditor& editor) { return editor.content; }
    static SlotView& card (KragmoorEditor& editor) { return editor.slotView; }
    static BlockBar& bar (KragmoorEditor& editor) { return editor.blockBar; }
    static EqPanel& eq (KragmoorEditor& editor) { return editor.eqPanel; }
    static FxPanel& fx (KragmoorEditor& editor) { return editor.fxPanel; }
    static LevelMeter& inputMeter (KragmoorEditor& editor) { return editor.inputMeter; }
    static LevelMeter& outputMeter (KragmoorEditor& editor) { return editor.outputMeter; }

    static juce::TextButton& browserButton (KragmoorEditor& editor) { return editor.browserButton; }
    static juce::TextButton& tunerButton (KragmoorEditor& editor) { return editor.tunerButton; }
    static juce::TextButton& presetButton (KragmoorEditor& editor) { return editor.presetButton; }
    static juce::TextButton& newButton (KragmoorEditor& editor) { return editor.newButton; }
    static juce::TextButton& saveButton (KragmoorEditor& editor) { return editor.saveButton; }
    static juce::TextButton& filesTab (KragmoorEditor& editor) { return editor.filesTab; }
    static juce::TextButton& catalogueTab (KragmoorEditor& editor) { return editor.catalogueTab; }
    static juce::TextButton& loadButton (KragmoorEditor& editor) { return editor.loadButton; }
    static juce::TextButton& previousButton (KragmoorEditor& editor) { return editor.previousButton; }
    static juce::TextButton& nextButton (KragmoorEditor& editor) { return editor.nextButton; }
    static juce::TextButton& unloadButton (KragmoorEditor& editor) { return editor.unloadButton; }
    static juce::TextButton& onOffButton (KragmoorEditor& editor) { return editor.onOffButton; }
    static juce::TextButton& normalizeButton (KragmoorEditor& editor) { return editor.normalizeButton; }
    static juce::TextButton& calibrateButton (KragmoorEditor& editor) { return editor.calibrateButton; }
    static MenuButton& menuButton (KragmoorEditor& editor) { return editor.menuButton; }
    static juce::Label& versionLabel (KragmoorEditor& editor) { return editor.versionLabel; }
    static juce::Label& inLabel (KragmoorEditor& editor) { return editor.inLabel; }
    static MakerLink& makerLink (KragmoorEditor& editor) { return editor.makerLink; }

    static juce::Slider& knob (KragmoorEditor& editor, int index) { return editor.knobs[index].slider; }
    static juce::Label& knobLabel (KragmoorEditor& editor, int index) { return editor.knobs[index].label; }
    static juce::Slider& branchKnob (KragmoorEditor& editor, int index) { return editor.branchKnobs[index].slider; }
    static juce::Label& branchLabel (KragmoorEditor& editor, int index) { return editor.branchKnobs[index].label; }
    static juce::Slider& blockInput (KragmoorEditor& editor) { return editor.blockInputSlider; }
    static juce::Slider& blockLevel (KragmoorEditor& editor) { return editor.blockLevelSlider; }
    static juce::Slider& quality (KragmoorEditor& editor) { return editor.qualitySlider; }
    static juce::Label& qualityLabel (KragmoorEditor& editor) { return editor.qualityLabel; }
    static juce::Slider& interfaceSlider (KragmoorEditor& editor) { return editor.interfaceSlider; }

    static std::unique_ptr<ExtensionChooser>& chooser (KragmoorEditor& editor) { return editor.chooser; }
    static PresetScanner& presetScanner (KragmoorEditor& editor) { return editor.presetScanner; }
    static void chooseFile (KragmoorEditor& editor) { editor.chooseFile(); }
    static void openCatalogFor (KragmoorEditor& editor, int id) { editor.openCatalogFor (id); }
    static juce::PopupMenu mainMenu (KragmoorEditor& editor) { return editor.createMainMenu(); }
    static void chooseMainMenuItem (KragmoorEditor& editor, int id) { editor.mainMenuChosen (id); }
    static juce::PopupMenu presetMenu (KragmoorEditor& editor, const std::vector<juce::File>& files, bool stillScanning = false, bool searchedWhole = true) { return editor.createPresetMenu (files, stillScanning, searchedWhole); }
    static void choosePresetMenuItem (KragmoorEditor& editor, int id, const std::vector<juce::File>& files) { editor.presetMenuChosen (id, files); }
    static juce::File presetSaveStartFile (KragmoorEditor& editor) { return editor.presetSaveStartFile(); }
    static void savePresetTo (KragmoorEditor& editor, const juce::File& file) { editor.savePresetTo (file); }
    static void savePresetAs (KragmoorEditor& editor) { editor.savePresetAs(); }
    static void confirmNewPreset (KragmoorEditor& editor) { editor.confirmNewPreset(); }
    static void showMenu (KragmoorEditor& editor) { editor.showMenu(); }
    static void showPresetMenu (KragmoorEditor& editor) { editor.showPresetMenu(); }

    /** As a click on the presets button, the menu opening when the scan it asks for has
        delivered, however long that takes on a busy machine: the window's own short wait
        ends as on a stalled disk, here only when a test's wait for an event would. */
    static void showPresetMenuAfterItsScan (KragmoorEditor& editor)
    {
        editor.showPresetMenu();
        editor.presetMenuWait.start (kgmtest::eventWaitMilliseconds);
    }
};

namespace kgmtest
{
/** One processor with its editor, the interface in German. */
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prepareDisplayForWindows();
        i18n::setLanguage ("de");
        pumpMessages (1);
    }

    void TearDown() override
    {
        editor.reset();
        pumpMessages (1);
    }

    KragmoorEditor& openEditor()
    {
        editor = std::make_unique<KragmoorEditor> (processor);
        return *editor;
    }

    /** The texts of a menu's items (section headers and separators included) with their ids,
        ticks and enablement, as "id|text|ticked|enabled". */
    static juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray lines;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                lines.add ("---");
            else if (item.isSectionHeader)
                lines.add ("# " + item.text);
            else
                lines.add (juce::String (item.itemID) + "|" + item.text + "|" + (item.isTicked ? "x" : "") + "|" + (item.isEnabled ? "on" : "off"));
        }
        return lines;
    }

    /** Writes a picture of a component as a PNG file when KGM_SNAPSHOT_DIR names a folder. */
    static void snapshot (juce::Component& component, const juce::String& name)
    {
        kgmtest::saveSnapshot (component.createComponentSnapshot (component.getLocalBounds()), name);
    }

    /** The TONE3000 panel asks the service for its lists: here a closed port on this machine
        answers at once, so no test reaches the real service. */
    static t3k::ServiceConfig offlineService()
    {
        auto config = t3k::ServiceConfig::built();
        config.baseUrl = "http://127.0.0.1:9";
        config.connectTimeoutMs = 1000;
        config.deadlineMs = 2000;
        return config;
    }

    /** A display that takes every size of the design (twice the widest column's design fits
        it), so that the design's own sizes and limits hold; a test of another display puts
        its own over it. */
    ScreenArea::ScopedOverride screen { { { 0, 0, 3840, 2160 } } };
    t3k::ScopedServiceConfig offline { offlineService() };
    KragmoorProcessor processor;
    std::unique_ptr<KragmoorEditor> editor;
};

/** A display as a test's name: "1024x600", or "1366_1280x720" for one that lies right of the
    screen's origin. */
inline std::string displayTestName (const ::testing::TestParamInfo<juce::Rectangle<int>>& testInfo)
{
    const auto& display = testInfo.param;
    const auto size = juce::String (display.getWidth()) + "x" + juce::String (display.getHeight());
    return (display.getX() != 0 ? juce::String (display.getX()) + "_" + size : size).toStdString();
}

/** The id of the first block of `type` in the chain, or -1. */
inline int firstOfType (KragmoorProcessor& processor, kgm::BlockType type)
{
    for (const auto& block : processor.engine.getBlocks())
        if (block.type == type)
            return block.id;
    return -1;
}

/** Counts the pixels of an area whose colour lies within `tolerance` of `colour` (the sum of
    the three channels' differences). */
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (std::abs (pixel.getRed() - colour.getRed()) + std::abs (pixel.getGreen() - colour.getGreen()) + std::abs (pixel.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    return count;
}
} // namespace kgmtest
