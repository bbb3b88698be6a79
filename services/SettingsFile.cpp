#include "services/SettingsFile.h"

#include "services/PartFile.h"

namespace
{
// The names the framework's properties file uses.
const juce::String fileTag ("PROPERTIES");
const juce::String valueTag ("VALUE");
const juce::String nameAttribute ("name");
const juce::String valueAttribute ("val");
} // namespace

SettingsFile::SettingsFile (const juce::File& fileToSaveTo, const std::optional<juce::MemoryBlock>& checkedBytes)
    : juce::PropertySet (false)
    , file (fileToSaveTo)
{
    if (! checkedBytes.has_value())
        return;

    const auto values = parse (*checkedBytes);
    loadedOk = values.has_value();

    if (loadedOk)
    {
        // Straight into the set: reading is no change to save.
        const juce::ScopedLock held (getLock());
        getAllProperties() = *values;
    }
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

std::optional<juce::StringPairArray> SettingsFile::parse (const juce::MemoryBlock& checkedBytes)
{
    // The text as the framework makes it of a file's bytes; the check leaves no zero byte,
    // so no UTF-16 guess comes into play.
    const auto text = juce::String::createStringFromData (checkedBytes.getData(), (int) checkedBytes.getSize());
    const auto document = juce::parseXMLIfTagMatches (text, fileTag);

    if (document == nullptr)
        return std::nullopt;

    juce::StringPairArray values (false);

    for (const auto* element : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        if (const auto* child = element->getFirstChildElement())
            values.set (name, child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        else
            values.set (name, element->getStringAttribute (valueAttribute));
    }

    return values;
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock held (getLock());
    return needsWriting;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock held (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock held (getLock());

    if (! write (file, getAllProperties()))
        return false;

    needsWriting = false;
    return true;
}

bool SettingsFile::write (const juce::File& file, const juce::StringPairArray& values)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    juce::XmlElement document (fileTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, values.getAllKeys()[i]);
        element->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    return writeWholeFile (file, document);
}

juce::File SettingsFile::setAside (const juce::File& file, const juce::String& fault)
{
    auto target = file.getSiblingFile (file.getFileName() + ".damaged-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S"));

    if (target.exists())
        target = target.getNonexistentSibling (true);

    if (! file.moveFileTo (target))
        return {};

    juce::Logger::writeToLog ("Kragmoor: Einstellungsdatei unlesbar (" + fault + "), aufbewahrt als "
                              + target.getFullPathName() + "; es gelten die Standardeinstellungen.");
    return target;
}

void SettingsFile::propertyChanged()
{
    const juce::ScopedLock held (getLock());
    needsWriting = true;
}
