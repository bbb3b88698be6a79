#pragma once

#include "DisplayAtoms.h"
#include "editor/BlockBar.h"
#include "processor/KragmoorProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "support/MessagePump.h"
#include "support/OpenMenus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kgmtest
{
/** Empties the processor's chain. */
inline void clearChain (KragmoorProcessor& processor)
{
    processor.engine.setChain ({});
    processor.editView ([&] (auto& view)
                        { view.selected = -1; });
}

/** The ids of a lane's blocks in chain order. */
inline std::vector<int> laneIds (const KragmoorProcessor& processor, kgm::Lane lane)
{
    std::vector<int> ids;
    for (const auto& block : processor.engine.getBlocks())
        if (block.lane == lane)
            ids.push_back (block.id);
    return ids;
}

/** The block with `id`; a default block (id -1) when there is none. */
inline kgm::Block blockWithId (const KragmoorProcessor& processor, int id)
{
    return processor.engine.getBlock (id).value_or (kgm::Block {});
}

/** How many blocks a chain holds in each lane: front, branch A, branch B, back. */
struct LaneCounts
{
    int front = 0, branchA = 0, branchB = 0, back = 0;

    [[nodiscard]] int operator[] (int lane) const noexcept
    {
        const int counts[] = { front, branchA, branchB, back };
        return counts[juce::jlimit (0, 3, lane)];
    }

    [[nodiscard]] juce::String toString() const
    {
        return juce::String (front) + "/" + juce::String (branchA) + "/" + juce::String (branchB) + "/" + juce::String (back);
    }
};

/** Long chains as players build them, 24 blocks each, and one that leaves branch B empty. */
inline const LaneCounts longChains[] = {
    { 24, 0, 0, 0 },
    { 0, 12, 12, 0 },
    { 6, 6, 6, 6 },
    { 0, 0, 0, 24 },
    { 2, 20, 0, 2 },
};

/** Replaces the chain with `counts` blocks per lane, their types taking turns (amplifier,
    cabinet, equaliser, delay, reverb), and selects none. */
inline void fillChain (KragmoorProcessor& processor, LaneCounts counts)
{
    clearChain (processor);

    const kgm::BlockType types[] = { kgm::BlockType::amp, kgm::BlockType::cab, kgm::BlockType::eq, kgm::BlockType::delay, kgm::BlockType::reverb };
    int made = 0;
    for (int lane = 0; lane < 4; ++lane)
        for (int i = 0; i < counts[lane]; ++i)
            processor.engine.addBlock (types[made++ % 5], (kgm::Lane) lane, -1);
}

/** The part of the bar in which tileAt() finds a block's tile: where the tile can be seen
    and used. Empty when it is nowhere in view. */
inline juce::Rectangle<int> visibleTileArea (const BlockBar& bar, int id)
{
    for (int y = 0; y < bar.getHeight(); y += 4)
        for (int x = 0; x < bar.getWidth(); x += 4)
            if (bar.tileAt ({ x, y }) == id)
            {
                int left = x, right = x, top = y, bottom = y;
                while (bar.tileAt ({ left - 1, y }) == id)
                    --left;
                while (bar.tileAt ({ right + 1, y }) == id)
                    ++right;
                while (bar.tileAt ({ x, top - 1 }) == id)
                    --top;
                while (bar.tileAt ({ x, bottom + 1 }) == id)
                    ++bottom;
                return { left, top, right - left + 1, bottom - top + 1 };
            }

    return {};
}

/** Whether the selected block's tile, in a chain too long for the bar, is seen whole on
    the bar: its full size answers tileAt(), and the selection's white outline shows at both ends of its top edge.
    The tiles of a chain that scrolls have the smallest width, 84; a shorter chain's are
    `tileWidth` wide. */
inline ::testing::AssertionResult selectedTileShownWhole (BlockBar& bar, int id, int tileWidth = 84)
{
    const auto area = visibleTileArea (bar, id);
    if (area.getWidth() != tileWidth || area.getHeight() != BlockBarLayout::tileHeight)
        return ::testing::AssertionFailure() << "tile " << id << " is seen as " << area.toString();

    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    for (const int x : { area.getX() + 10, area.getRight() - 10 })
        if (image.getPixelAt (x, area.getY()) != juce::Colours::white)
            return ::testing::AssertionFailure() << "tile " << id << " has no white outline at " << x;

    return ::testing::AssertionSuccess();
}

/** The window the editor gives the bar: a drag-and-drop container holding the bar at (0, 0)
    at its design size. */
struct BarHost : public juce::Component
    , public juce::DragAndDropContainer
{
    explicit BarHost (KragmoorProcessor& processor)
        : bar (processor)
    {
        addAndMakeVisible (bar);
        setSize (1208, 156);
    }

    void resized() override { bar.setBounds (getLocalBounds()); }

    BlockBar bar;
};

/** A mouse event on `component` as its own mouse handlers receive it. */
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<int> position, juce::ModifierKeys modifiers, int clicks = 1, juce::Point<int> downPosition = { -1, -1 })
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = downPosition.x < 0 ? position : downPosition;
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position.toFloat(),
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             down.toFloat(),
             now,
             clicks,
             false };
}

/** A mouse event of the main mouse at a point of a window (its peer's coordinates), with the
    buttons held: the framework's whole mouse path, as from the display. */
inline void sendMouse (juce::ComponentPeer& peer, juce::Point<int> position, juce::ModifierKeys buttons)
{
    juce::ModifierKeys::currentModifiers = buttons;
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                           position.toFloat(),
                           buttons,
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
}

/** A left click: press and release. */
inline void click (juce::Component& component, juce::Point<int> position)
{
    const auto event = mouseEvent (component, position, juce::ModifierKeys::leftButtonModifier);
    component.mouseDown (event);
    component.mouseUp (event);
}

/** A left double click as the framework delivers it: press, release, press, double click,
    release. */
inline void doubleClick (juce::Component& component, juce::Point<int> position)
{
    const auto first = mouseEvent (component, position, juce::ModifierKeys::leftButtonModifier, 1);
    const auto second = mouseEvent (component, position, juce::ModifierKeys::leftButtonModifier, 2);
    component.mouseDown (first);
    component.mouseUp (first);
    component.mouseDown (second);
    component.mouseDoubleClick (second);
    component.mouseUp (second);
}
} // namespace kgmtest
