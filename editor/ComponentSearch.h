#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Finding the components of one kind in a tree of components, such as the framework's own
    windows and dialogs, which keep their parts private. Message thread.
*/
namespace ComponentSearch
{
/** Appends the components of `Kind` anywhere below `parent`, depth first, in the order of
    the children. */
template <typename Kind>
void collect (juce::Component& parent, std::vector<Kind*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* kind = dynamic_cast<Kind*> (child))
            found.push_back (kind);

        collect (*child, found);
    }
}

/** The components of `Kind` anywhere below `parent`, depth first, in the order of the
    children. */
template <typename Kind>
[[nodiscard]] std::vector<Kind*> allBelow (juce::Component& parent)
{
    std::vector<Kind*> found;
    collect (parent, found);
    return found;
}

/** The first child of `parent` (not a grandchild) that is a `Kind`, or null. */
template <typename Kind>
[[nodiscard]] Kind* firstChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* kind = dynamic_cast<Kind*> (child))
            return kind;

    return nullptr;
}
} // namespace ComponentSearch
