#include "app/StandaloneTexts.h"

#include "editor/ComponentSearch.h"
#include "services/Translation.h"

namespace StandaloneTexts
{
namespace
{
using ComponentSearch::allBelow;
using ComponentSearch::firstChild;

/** The labels below `root` that are attached to `component`. */
juce::Array<juce::Label*> labelsOf (juce::Component& root, const juce::Component& component)
{
    juce::Array<juce::Label*> labels;

    for (auto* label : allBelow<juce::Label> (root))
        if (label->getAttachedComponent() == &component)
            labels.add (label);

    return labels;
}
} // namespace

juce::TextButton* findOptionsButton (juce::Component& window)
{
    return firstChild<juce::TextButton> (window);
}

Banner findBanner (juce::Component& content)
{
    for (auto* child : content.getChildren())
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (child) != nullptr)
            continue;

        auto* message = firstChild<juce::Label> (*child);
        auto* button = firstChild<juce::TextButton> (*child);

        if (message != nullptr && button != nullptr)
            return { child, message, button };
    }

    return {};
}

void translateBanner (const Banner& banner)
{
    if (banner.area == nullptr)
        return;

    banner.message->setText (i18n::tr ("Der Audioeingang ist stumm, damit keine Rückkopplung entsteht"), juce::dontSendNotification);
    banner.button->setButtonText (i18n::tr ("Einstellungen …"));
    layOutBanner (banner);
}

void layOutBanner (const Banner& banner)
{
    if (banner.area == nullptr)
        return;

    // The framework's margins; the button at least as wide as the framework makes it.
    auto area = banner.area->getLocalBounds().reduced (5);
    const int width = juce::jmax (70, banner.button->getBestWidthForHeight (area.getHeight()));
    banner.button->setBounds (area.removeFromRight (width));
    banner.message->setBounds (area);
}

void translateSettingsDialog (juce::Component& dialog, juce::AudioDeviceManager& devices)
{
    // The switch against a feedback loop is the one toggle outside the device selector.
    for (auto* toggle : allBelow<juce::ToggleButton> (dialog))
    {
        if (toggle->findParentComponentOfClass<juce::AudioDeviceSelectorComponent>() != nullptr)
            continue;

        toggle->setButtonText (i18n::tr ("Audioeingang stumm schalten"));

        for (auto* label : labelsOf (dialog, *toggle))
            label->setText (i18n::tr ("Rückkopplung:"), juce::dontSendNotification);
    }

    // The buffer sizes: the box whose label the framework has already translated. Their
    // milliseconds as the framework counts them, at 48 kHz while the rate is unknown.
    const auto bufferSizeLabel = i18n::tr ("Puffergröße:");
    auto* device = devices.getCurrentAudioDevice();
    const double rate = device != nullptr && device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;

    for (auto* box : allBelow<juce::ComboBox> (dialog))
    {
        const auto labels = labelsOf (dialog, *box);

        if (! std::any_of (labels.begin(), labels.end(), [&] (auto* label)
                           { return label->getText() == bufferSizeLabel; }))
            continue;

        // The box shows the chosen item's text as it was when chosen, and counts an item as
        // chosen only while it shows that text: take the choice before the texts change.
        const int chosen = box->getSelectedId();

        for (int index = 0; index < box->getNumItems(); ++index)
            if (const int samples = box->getItemId (index); samples > 0)
                box->changeItemText (samples, bufferSizeText (samples, rate));

        box->setSelectedId (chosen, juce::dontSendNotification);
    }

    // An empty list writes why it is empty ("(Keine MIDI-Eingänge vorhanden)") on its own
    // background, but its view is opaque and so hides what the list paints under it.
    for (auto* list : allBelow<juce::ListBox> (dialog))
        if (auto* view = list->getViewport())
            view->setOpaque (false);
}

juce::String bufferSizeText (int samples, double sampleRate)
{
    return i18n::trFormat ("{0} Samples ({1} ms)", { juce::String (samples), juce::String (samples * 1000.0 / sampleRate, 1) });
}

bool isSettingsDialog (juce::Component& component)
{
    return dynamic_cast<juce::DialogWindow*> (&component) != nullptr
           && ! allBelow<juce::AudioDeviceSelectorComponent> (component).empty();
}
} // namespace StandaloneTexts
