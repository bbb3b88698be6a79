#include "services/SettingsFile.h"

#include "services/OneLineXml.h"
#include "services/PartFile.h"

#include <algorithm>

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

std::optional<juce::StringPairArray> SettingsFile::parse (const juce::MemoryBlock& checkedBytes, std::size_t maxElementValueBytes)
{
    // The text as the framework makes it of a file's bytes; the check leaves no zero byte,
    // so no UTF-16 guess comes into play.
    const auto text = juce::String::createStringFromData (checkedBytes.getData(), (int) checkedBytes.getSize());
    const auto document = juce::parseXMLIfTagMatches (text, fileTag);

    if (document == nullptr)
        return std::nullopt;

    juce::StringPairArray values (false);

    // The framework wrote a value's element already escaped, so its one-line text is never
    // longer than the element's bytes in the file, and the texts of all of them together never
    // longer than the file. Characters that the writer escapes but the file holds as they are
    // make a text longer (a DEL byte six times): such a document is none the framework wrote,
    // and is refused before its texts are made.
    auto elementTextBytesLeft = checkedBytes.getSize();

    for (const auto* element : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        const auto* child = element->getFirstChildElement();

        if (child == nullptr)
        {
            values.set (name, element->getStringAttribute (valueAttribute));
            continue;
        }

        // Only an element's text starts like XML; text alone has only the bound of the file.
        const auto maxBytes = child->isTextElement() ? elementTextBytesLeft : std::min (elementTextBytesLeft, maxElementValueBytes);
        const auto spelled = OneLineXml::textWithin (*child, maxBytes);

        if (! spelled.has_value())
            return std::nullopt;

        elementTextBytesLeft -= spelled->getNumBytesAsUTF8();
        values.set (name, *spelled);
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
                              + target.getFullPathName() + "; es gelten die Grundeinstellungen.");
    return target;
}

void SettingsFile::propertyChanged()
{
    const juce::ScopedLock held (getLock());
    needsWriting = true;
}
