#include "editor/BlockBar.h"

#include "editor/BlockMenus.h"
#include "editor/BlockTilePainter.h"
#include "editor/EditorContent.h"
#include "editor/RelinkRequest.h"
#include "editor/UiFont.h"
#include "services/Translation.h"

namespace
{
constexpr const char* dragPrefix = "block:";
constexpr int dragPrefixLength = 6;

const juce::Colour lineBlue { 0xff2f5f9e };
const juce::Colour idleLineBlue { 0xff1d3b66 };
const juce::Colour lightBlue { 0xff8fd0ff };
const juce::Colour dimText { 0xffa9bbd6 };
const juce::Colour buttonFill { 0xff061430 };
const juce::Colour markerYellow { 0xffffcf3f };

constexpr int dragThreshold = 6; // pixels before a pressed tile starts to move
} // namespace

BlockBar::BlockBar (KragmoorProcessor& p)
    : processor (p)
{
    setTitle ("Blockkette");
}

BlockBar::~BlockBar() = default;

//==============================================================================
void BlockBar::layoutTiles()
{
    layout = BlockBarLayout::compute (processor.engine.getBlocks(), getWidth(), getHeight());
}

int BlockBar::tileAt (juce::Point<int> point) const
{
    const auto* tile = layout.findTile (point);
    return tile != nullptr ? tile->id : -1;
}

void BlockBar::relayout()
{
    layoutTiles();
    repaint();
}

void BlockBar::toggleBlock (int blockId)
{
    if (const auto block = processor.engine.getBlock (blockId))
        processor.engine.setOn (blockId, ! block->on);

    repaint();
}

//==============================================================================
void BlockBar::mouseDown (const juce::MouseEvent& e)
{
    pressedId = -1;
    dragStarted = false;

    const auto position = e.getPosition();

    if (const auto* button = layout.findAddButton (position))
    {
        showAddMenu ((kgm::Lane) button->lane, button->bounds);
        return;
    }

    // A tile laid out before the chain last changed may name a block that is gone.
    const auto* tile = layout.findTile (position);
    if (tile == nullptr || ! processor.engine.getBlock (tile->id).has_value())
        return;

    const int id = tile->id;

    if (e.mods.isPopupMenu())
    {
        processor.selectBlock (id);
        showBlockMenu (id, e.getScreenPosition());
        return;
    }

    if (BlockBarLayout::isOnDot (*tile, position))
    {
        toggleBlock (id);
        return;
    }

    pressedId = id;
    processor.selectBlock (id);
}

void BlockBar::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedId < 0 || dragStarted || e.getDistanceFromDragStart() < dragThreshold)
        return;

    // Without a container the press stays armed and the next drag event looks again.
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;

    dragStarted = true;

    const auto* tile = layout.findTileWithId (pressedId);
    const auto area = tile != nullptr ? tile->bounds : juce::Rectangle<int>();
    const auto image = createComponentSnapshot (area, true, 1.0f);

    container->startDragging (juce::String (dragPrefix) + juce::String (pressedId), this, juce::ScaledImage (image, 1.0), true);
}

void BlockBar::mouseUp (const juce::MouseEvent&)
{
    pressedId = -1;
    dragStarted = false;
}

void BlockBar::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();
    const auto* tile = layout.findTile (position);

    // On the dot each of the two presses has switched the block already.
    if (tile != nullptr && ! BlockBarLayout::isOnDot (*tile, position))
        toggleBlock (tile->id);
}

//==============================================================================
bool BlockBar::isInterestedInDragSource (const SourceDetails& details)
{
    // Only this bar's own tiles: the description carries nothing but an id, which would name
    // an unrelated block in another instance's chain.
    return details.description.toString().startsWith (dragPrefix) && details.sourceComponent.get() == this;
}

void BlockBar::itemDragMove (const SourceDetails& details)
{
    const auto target = layout.dropTarget (details.localPosition);
    dropActive = true;
    dropLane = target.lane;
    dropIndex = target.index;
    dropMarker = layout.dropMarker (target);
    repaint();
}

void BlockBar::itemDragExit (const SourceDetails&)
{
    dropActive = false;
    repaint();
}

void BlockBar::itemDropped (const SourceDetails& details)
{
    dropActive = false;

    const int id = details.description.toString().substring (dragPrefixLength).getIntValue();
    const auto target = layout.dropTarget (details.localPosition);

    // The block may have gone while it was dragged (a preset load, another window).
    if (processor.engine.getBlock (id).has_value())
    {
        processor.engine.moveBlock (id, (kgm::Lane) target.lane, target.index);
        processor.selectBlock (id);
    }

    relayout();
}

//==============================================================================
void BlockBar::showAddMenu (kgm::Lane lane, juce::Rectangle<int> buttonBounds)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (localAreaToGlobal (buttonBounds));

    BlockMenus::createAddMenu (lane).showMenuAsync (options, [safeThis = juce::Component::SafePointer<BlockBar> (this), lane] (int result)
                                                    {
                                                        if (safeThis != nullptr)
                                                            safeThis->addMenuChosen (lane, result); });
}

void BlockBar::addMenuChosen (kgm::Lane lane, int result)
{
    if (BlockMenus::applyAddMenuResult (processor, lane, result))
        relayout();
}

void BlockBar::showBlockMenu (int blockId, juce::Point<int> screenPosition)
{
    auto menu = BlockMenus::createBlockMenu (processor, blockId);
    if (menu.getNumItems() == 0)
        return;

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 });

    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<BlockBar> (this), blockId] (int result)
                        {
                            if (safeThis != nullptr)
                                safeThis->blockMenuChosen (blockId, result); });
}

void BlockBar::blockMenuChosen (int blockId, int result)
{
    // The chain may have changed while the menu was open: the result looks the block up again.
    switch (BlockMenus::applyBlockMenuResult (processor, blockId, result))
    {
        case BlockMenus::Followup::relayout:
            relayout();
            break;
        case BlockMenus::Followup::pickFromCatalogue:
            if (onCatalogPick)
                onCatalogPick (blockId);
            break;
        case BlockMenus::Followup::chooseRelink:
            chooseRelink (blockId);
            break;
        case BlockMenus::Followup::nothing:
            break;
    }
}

void BlockBar::chooseRelink (int blockId)
{
    const auto request = RelinkRequest::forBlock (processor, blockId);
    if (! request.has_value())
        return;

    // The new chooser replaces (and closes) one that is still open.
    chooser = std::make_unique<ExtensionChooser> (request->title, request->startFolder, request->extensions, ExtensionChooser::Mode::open);
    chooser->launchAsync ([safeThis = juce::Component::SafePointer<BlockBar> (this), blockId] (const juce::File& chosen)
                          {
                              if (safeThis != nullptr)
                                  safeThis->relinkChosen (blockId, chosen); });
}

void BlockBar::relinkChosen (int blockId, const juce::File& file)
{
    // A cancelled chooser gives no file.
    if (file.existsAsFile())
        processor.relink (blockId, file);

    relayout();
}

//==============================================================================
void BlockBar::resized()
{
    layoutTiles();
}

void BlockBar::paint (juce::Graphics& g)
{
    // No background: the editor's frame lies behind the bar.
    paintHeader (g);
    paintConnectors (g);
    paintBranchLabels (g);
    paintTiles (g);
    paintAddButtons (g);

    if (dropActive && dropMarker.getWidth() > 0 && dropMarker.getHeight() > 0)
    {
        g.setColour (markerYellow);
        g.fillRoundedRectangle (dropMarker.toFloat(), 2.0f);
    }
}

void BlockBar::paintHeader (juce::Graphics& g) const
{
    // The row is shared with the window's status line at its right end: the heading ends
    // before it, cut with an ellipsis should a text ever be too long.
    g.setColour (lightBlue);
    g.setFont (uiFont (11.5f, juce::Font::bold).withExtraKerningFactor (0.3f));
    g.drawText (i18n::tr ("SIGNALKETTE – KLICKEN WÄHLT, ZIEHEN VERSCHIEBT, RECHTSKLICK FÜR MEHR"),
                headerArea(),
                juce::Justification::centredLeft,
                true);
}

juce::Rectangle<int> BlockBar::headerArea() const noexcept
{
    const int statusLeft = EditorContent::statusArea (getLocalBounds()).getX();
    return { 14, 6, juce::jmax (0, juce::jmin (getWidth() - 28, statusLeft - 8 - 14)), 16 };
}

void BlockBar::drawConnector (juce::Graphics& g, juce::Point<int> from, juce::Point<int> to, bool dashed)
{
    juce::Path path;
    path.startNewSubPath (from.toFloat());

    if (from.y == to.y)
    {
        path.lineTo (to.toFloat());
    }
    else
    {
        const auto middleX = (float) (from.x + to.x) * 0.5f;
        path.cubicTo (middleX, (float) from.y, middleX, (float) to.y, (float) to.x, (float) to.y);
    }

    if (dashed)
    {
        const float dashes[] = { 4.0f, 4.0f };
        juce::Path dashedPath;
        juce::PathStrokeType (1.5f).createDashedStroke (dashedPath, path, dashes, 2);
        g.fillPath (dashedPath);
    }
    else
    {
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
}

void BlockBar::paintConnectors (juce::Graphics& g) const
{
    const auto& lanes = layout.laneBounds;
    const juce::Point<int> startA { lanes[1].getX(), layout.laneCentreY (1) };
    const juce::Point<int> endA { lanes[1].getRight(), layout.laneCentreY (1) };
    const juce::Point<int> startB { lanes[2].getX(), layout.laneCentreY (2) };
    const juce::Point<int> endB { lanes[2].getRight(), layout.laneCentreY (2) };

    g.setColour (lineBlue);
    drawConnector (g, { 4, layout.splitPoint.y }, layout.splitPoint, false);
    drawConnector (g, layout.splitPoint, startA, false);
    drawConnector (g, endA, layout.joinPoint, false);

    // Branch B is drawn faint and dashed while it is empty: an offer, not a path.
    g.setColour (layout.split ? lineBlue : idleLineBlue);
    drawConnector (g, layout.splitPoint, startB, ! layout.split);
    drawConnector (g, endB, layout.joinPoint, ! layout.split);

    g.setColour (lineBlue);
    drawConnector (g, layout.joinPoint, { getWidth() - 4, layout.splitPoint.y }, false);
}

void BlockBar::paintBranchLabels (juce::Graphics& g) const
{
    const auto& lanes = layout.laneBounds;
    g.setColour (dimText);
    g.setFont (uiFont (10.5f, juce::Font::bold));
    g.drawText ("A", juce::Rectangle<int> (lanes[1].getX() - 18, layout.laneCentreY (1) - 20, 14, 12), juce::Justification::centred, false);
    g.drawText ("B", juce::Rectangle<int> (lanes[2].getX() - 18, layout.laneCentreY (2) + 8, 14, 12), juce::Justification::centred, false);
}

void BlockBar::paintTiles (juce::Graphics& g) const
{
    const int selected = processor.getSelectedBlock();

    for (const auto& tile : layout.tiles)
        if (const auto block = processor.engine.getBlock (tile.id))
            BlockTilePainter::paint (g, tile, *block, processor.engine, tile.id == selected);
}

void BlockBar::paintAddButtons (juce::Graphics& g) const
{
    for (const auto& button : layout.addButtons)
    {
        const auto b = button.bounds.toFloat();

        g.setColour (buttonFill);
        g.fillEllipse (b);
        g.setColour (lineBlue);
        g.drawEllipse ({ b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f), juce::jmax (0.0f, b.getHeight() - 1.0f) }, 1.0f);

        g.setColour (lightBlue);
        g.fillRect (juce::Rectangle<float> ((b.getWidth() - 12.0f) / 2.0f + b.getX(), (b.getHeight() - 2.0f) / 2.0f + b.getY(), 12.0f, 2.0f));
        g.fillRect (juce::Rectangle<float> ((b.getWidth() - 2.0f) / 2.0f + b.getX(), (b.getHeight() - 12.0f) / 2.0f + b.getY(), 2.0f, 12.0f));

        if (button.lane == (int) kgm::Lane::branchB && ! layout.split)
        {
            g.setColour (dimText);
            g.setFont (uiFont (11.0f, juce::Font::italic));
            g.drawText (i18n::tr ("Parallelzweig"),
                        juce::Rectangle<int> (button.bounds.getX() + 36, button.bounds.getY(), 110, button.bounds.getHeight()),
                        juce::Justification::centredLeft,
                        true);
        }
    }
}
