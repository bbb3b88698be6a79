#pragma once

#include "DisplayAtoms.h"
#include "editor/BlockBar.h"
#include "processor/KragmoorProcessor.h"
#include "processor/ProcessorTestSupport.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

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
