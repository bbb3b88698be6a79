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

constexpr int rowClipInset = 2;    // the rows stay off the frame's border at both ends
constexpr int scrollBarHeight = 6; // below branch B's row, above the frame's bottom edge
constexpr int scrollBarInset = 16; // clear of the frame's rounded corners
constexpr int followIntervalMs = 30;
} // namespace

BlockBar::BlockBar (KragmoorProcessor& p)
    : processor (p)
{
    setTitle ("Blockkette");

    scrollBar.setAutoHide (false);
    scrollBar.setSingleStepSize (16.0);
    scrollBar.addListener (this);
    addChildComponent (scrollBar);
}

BlockBar::~BlockBar()
{
    scrollBar.removeListener (this);
}

//==============================================================================
void BlockBar::layoutTiles()
{
    const auto chain = processor.engine.copyChain();
    auto next = BlockBarLayout::compute (chain.blocks, getWidth(), getHeight());
    const int selected = processor.getSelectedBlock();

    // A new selection, or a chain laid out anew, shows the selected tile whole; a layout that
    // changes neither (a load finished, a status line) keeps the rows where the user put them.
    // A chain put in place whole starts at the left, where its input is, and a block just
    // added shows with its lane's add button when it ends the lane.
    const bool newChain = chain.wholeChain != shownWholeChain;
    const bool added = ! newChain && layout.findTileWithId (selected) == nullptr && next.findTileWithId (selected) != nullptr;
    const bool arrangementChanged = next.tiles != layout.tiles || selected != shownSelection;
    layout = std::move (next);
    shownSelection = selected;
    shownWholeChain = chain.wholeChain;

    scroll.setWidths (layout.contentWidth, getWidth());
    if (newChain)
        scroll.scrollTo (0);
    if (newChain || arrangementChanged)
        if (const auto span = revealedSpan (selected, added); ! span.isEmpty())
            scroll.reveal (span);

    syncScrollBar();
    if (dropActive)
        updateDropHover();
}

int BlockBar::tileAt (juce::Point<int> point) const
{
    if (! rowView().contains (point))
        return -1;

    const auto* tile = layout.findTile (toRows (point));
    return tile != nullptr ? tile->id : -1;
}

void BlockBar::relayout()
{
    layoutTiles();

    // After the bar's own edits (a drop, a menu's action) the selected block is in view too.
    revealTile (processor.getSelectedBlock());
    repaint();
}

void BlockBar::revealTile (int blockId)
{
    if (const auto span = revealedSpan (blockId, false); ! span.isEmpty())
        if (scroll.reveal (span))
            offsetChanged();
}

juce::Range<int> BlockBar::revealedSpan (int blockId, bool withAddButton) const noexcept
{
    const auto* tile = layout.findTileWithId (blockId);
    if (tile == nullptr)
        return {};

    // The lane's add button follows its last tile.
    const juce::Range<int> span { tile->bounds.getX(), tile->bounds.getRight() };
    const auto& button = layout.addButtons[(size_t) tile->lane].bounds;
    const bool endsLane = button.getX() == tile->bounds.getRight() + BlockBarLayout::tileGap;
    return withAddButton && endsLane ? span.withEnd (button.getRight()) : span;
}

void BlockBar::scrollRowsTo (int offset)
{
    if (scroll.scrollTo (offset))
        offsetChanged();
}

void BlockBar::offsetChanged()
{
    syncScrollBar();
    if (dropActive)
        updateDropHover();
    repaint();
}

void BlockBar::syncScrollBar()
{
    scrollBar.setRangeLimits (0.0, (double) scroll.getContentWidth(), juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) scroll.getOffset(), (double) scroll.getViewWidth(), juce::dontSendNotification);
    scrollBar.setVisible (scroll.canScroll());
}

void BlockBar::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    scrollRowsTo (juce::roundToInt (newRangeStart));
}

juce::Rectangle<int> BlockBar::rowView() const noexcept
{
    return getLocalBounds().reduced (rowClipInset, 0);
}

juce::Point<int> BlockBar::toRows (juce::Point<int> point) const noexcept
{
    return point + juce::Point<int> (scroll.getOffset(), 0);
}

juce::Rectangle<int> BlockBar::toBar (juce::Rectangle<int> rowArea) const noexcept
{
    return rowArea.translated (-scroll.getOffset(), 0);
}

BlockBar::PressTarget BlockBar::pressTargetAt (juce::Point<int> point) const
{
    if (! rowView().contains (point))
        return {};

    const auto inRows = toRows (point);
    const auto* tile = layout.findTile (inRows);
    if (tile == nullptr)
        return {};

    return { tile->id, BlockBarLayout::isOnDot (*tile, inRows) };
}

//==============================================================================
void BlockBar::followDragAt (juce::Point<int> point)
{
    followedDragPosition = point;

    if (getLocalBounds().contains (point) && scroll.edgeStep (point.x) != 0)
    {
        if (! isTimerRunning())
            startTimer (followIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void BlockBar::stopFollowingDrag()
{
    stopTimer();
}

void BlockBar::timerCallback()
{
    const int step = getLocalBounds().contains (followedDragPosition) ? scroll.edgeStep (followedDragPosition.x) : 0;
    if (step == 0)
    {
        stopTimer();
        return;
    }

    scrollRowsTo (scroll.getOffset() + step);
}

void BlockBar::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A bar whose rows fit passes the wheel on, as it did before it could scroll.
    if (! scroll.canScroll())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    scrollRowsTo (scroll.getOffset() + BlockBarScroll::wheelDistance (wheel.deltaX, wheel.deltaY));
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

    // The second press of a double click belongs to the tile of the first, which the first
    // may have scrolled away from under the pointer to show it whole.
    if (e.getNumberOfClicks() <= 1)
    {
        lastPress = {};

        if (rowView().contains (position))
        {
            if (const auto* button = layout.findAddButton (toRows (position)))
            {
                showAddMenu ((kgm::Lane) button->lane, toBar (button->bounds));
                return;
            }
        }

        lastPress = pressTargetAt (position);
    }

    // A tile laid out before the chain last changed may name a block that is gone.
    const int id = lastPress.id;
    if (id < 0 || ! processor.engine.getBlock (id).has_value())
        return;

    if (e.mods.isPopupMenu())
    {
        processor.selectBlock (id);
        revealTile (id);
        showBlockMenu (id, e.getScreenPosition());
        return;
    }

    if (lastPress.onDot)
    {
        toggleBlock (id);
        return;
    }

    pressedId = id;
    processor.selectBlock (id);
    revealTile (id);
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
    const auto area = tile != nullptr ? toBar (tile->bounds).getIntersection (rowView()) : juce::Rectangle<int>();
    // The picture is the tile as large as the window shows it (the editor scales the bar),
    // drawn with the display's pixel density.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    const double density = display != nullptr && display->scale > 0.0 ? display->scale : 1.0;
    const float scale = juce::Component::getApproximateScaleFactorForComponent (this) * (float) density;
    const auto image = createComponentSnapshot (area, true, scale);

    container->startDragging (juce::String (dragPrefix) + juce::String (pressedId), this, juce::ScaledImage (image, density), true);
}

void BlockBar::mouseUp (const juce::MouseEvent&)
{
    pressedId = -1;
    dragStarted = false;
}

void BlockBar::mouseDoubleClick (const juce::MouseEvent&)
{
    // The tile of the presses (see mouseDown). On the dot each of the two presses has
    // switched the block already.
    if (lastPress.id >= 0 && ! lastPress.onDot)
        toggleBlock (lastPress.id);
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
    dropActive = true;
    dragPosition = details.localPosition;
    updateDropHover();
    followDragAt (details.localPosition);
    repaint();
}

void BlockBar::updateDropHover()
{
    const auto target = layout.dropTarget (toRows (dragPosition));
    dropLane = target.lane;
    dropIndex = target.index;
    dropMarker = layout.dropMarker (target);
}

void BlockBar::itemDragExit (const SourceDetails&)
{
    dropActive = false;
    stopFollowingDrag();
    repaint();
}

void BlockBar::itemDropped (const SourceDetails& details)
{
    dropActive = false;
    stopFollowingDrag();

    const int id = details.description.toString().substring (dragPrefixLength).getIntValue();
    const auto target = layout.dropTarget (toRows (details.localPosition));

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
    // An add that found the chain full changes neither the chain nor the selection: the rows
    // stay where the player scrolled them to reach the button.
    if (const auto added = BlockMenus::applyAddMenuResult (processor, lane, result); added.has_value() && *added >= 0)
        relayout();
}

void BlockBar::showBlockMenu (int blockId, juce::Point<int> screenPosition)
{
    auto menu = BlockMenus::createBlockMenu (processor, blockId, BlockMenus::headerRoom (*this, screenPosition));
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
    scrollBar.setBounds (scrollBarInset, getHeight() - scrollBarHeight - 1, juce::jmax (0, getWidth() - 2 * scrollBarInset), scrollBarHeight);
    layoutTiles();
}

void BlockBar::paint (juce::Graphics& g)
{
    // No background: the editor's frame lies behind the bar. The heading stays; the rows
    // scroll under it.
    paintHeader (g);

    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (rowView());
        g.addTransform (juce::AffineTransform::translation ((float) -scroll.getOffset(), 0.0f));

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

    paintScrollTrack (g);
}

void BlockBar::paintScrollTrack (juce::Graphics& g) const
{
    if (! scrollBar.isVisible())
        return;

    // The groove the look's thumb runs in.
    g.setColour (lineBlue.withAlpha (0.25f));
    g.fillRoundedRectangle (scrollBar.getBounds().toFloat().reduced (0.0f, 1.0f), 2.0f);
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
    drawConnector (g, { BlockBarLayout::lineInset, layout.splitPoint.y }, layout.splitPoint, false);
    drawConnector (g, layout.splitPoint, startA, false);
    drawConnector (g, endA, layout.joinPoint, false);

    // Branch B is drawn faint and dashed while it is empty: an offer, not a path.
    g.setColour (layout.split ? lineBlue : idleLineBlue);
    drawConnector (g, layout.splitPoint, startB, ! layout.split);
    drawConnector (g, endB, layout.joinPoint, ! layout.split);

    g.setColour (lineBlue);
    drawConnector (g, layout.joinPoint, { layout.contentWidth - BlockBarLayout::lineInset, layout.splitPoint.y }, false);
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

        if (button.lane == (int) kgm::Lane::branchB && ! layout.parallelHint.isEmpty())
        {
            g.setColour (dimText);
            g.setFont (uiFont (11.0f, juce::Font::italic));
            g.drawText (i18n::tr ("Parallelzweig"), layout.parallelHint, juce::Justification::centredLeft, true);
        }
    }
}
