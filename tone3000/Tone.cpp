#include "tone3000/Tone.h"

#include "services/Translation.h"
#include "tone3000/Json.h"
#include "services/PartFile.h"

namespace t3k
{
namespace
{
/** A JSON string literal: quotation mark, backslash and control characters escaped, every
    other character (non-ASCII included) as its UTF-8 bytes; "/" stays. */
juce::String quoted (const juce::String& text)
{
    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8() + 2);
    out << '"';

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        switch (c)
        {
            case '"':
                out << "\\\"";
                break;
            case '\\':
                out << "\\\\";
                break;
            case '\b':
                out << "\\b";
                break;
            case '\t':
                out << "\\t";
                break;
            case '\n':
                out << "\\n";
                break;
            case '\f':
                out << "\\f";
                break;
            case '\r':
                out << "\\r";
                break;
            default:
                if (c < 0x20)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out << juce::String::charToString (c);
                break;
        }
    }

    out << '"';
    return out;
}

/** The sidecar's text with "\n" line breaks; written out with CR LF. */
juce::String captureJsonText (const Tone& tone)
{
    const juce::String image = tone.images.isEmpty() ? juce::String() : tone.images[0];

    return juce::String ("{\n")
           + "  \"id\": " + juce::String (tone.id) + ",\n"
           + "  \"title\": " + quoted (tone.title) + ",\n"
           + "  \"creator\": " + quoted (tone.creator) + ",\n"
           + "  \"url\": " + quoted (tone.url) + ",\n"
           + "  \"license\": " + quoted (tone.license) + ",\n"
           + "  \"image\": " + quoted (image) + "\n"
           + "}";
}
} // namespace

bool Tone::writeCaptureInfo (const juce::File& folder) const
{
    // Lone line feeds become CR LF (the escapes keep line breaks out of values).
    juce::MemoryOutputStream bytes;

    if (! bytes.writeText (captureJsonText (*this), false, false, "\r\n"))
        return false;

    // Whole or not at all, so readers never see half a file and a full disk keeps the old one.
    return writeWholeFile (folder.getChildFile ("capture.json"), bytes.getData(), bytes.getDataSize());
}

Tone parseTone (const juce::var& object)
{
    Tone tone;
    tone.id = jsonInt (object, "id");
    tone.title = jsonString (object, "title");
    tone.description = jsonString (object, "description");
    tone.gear = jsonString (object, "gear");
    tone.format = jsonString (object, "format");
    tone.license = jsonString (object, "license");
    tone.url = jsonString (object, "url");
    tone.images = jsonStringArray (object, "images", nullptr);
    tone.makes = jsonStringArray (object, "makes", "name");
    tone.tags = jsonStringArray (object, "tags", "name");

    const auto user = object.getProperty ("user", {});
    tone.creator = jsonString (user, "display_name");

    if (tone.creator.isEmpty())
        tone.creator = jsonString (user, "username");

    tone.creatorUrl = jsonString (user, "url");
    tone.avatarUrl = jsonString (user, "avatar_url");
    tone.verified = (bool) user.getProperty ("is_verified", false);

    tone.modelsCount = jsonInt (object, "models_count");
    tone.irsCount = jsonInt (object, "irs_count");
    tone.downloadsCount = jsonInt (object, "downloads_count");
    tone.favoritesCount = jsonInt (object, "favorites_count");

    // The service's own keys for impulse responses and full rigs map onto the program's gear keys.
    if (tone.gear == "ir")
    {
        tone.gear = "cab";

        if (tone.format.isEmpty())
            tone.format = "ir";
    }

    if (tone.gear == "full-rig")
        tone.gear = "amp-cab";

    return tone;
}

juce::String gearLabel (const juce::String& gearKey)
{
    static constexpr const char* labels[][2] = {
        { "amp", "Verstärker" },
        { "amp-cab", "Verstärker + Box" },
        { "pedal", "Pedal" },
        { "cab", "Box (IR)" },
        { "outboard", "Studiogerät" },
        { "space", "Raum" },
        { "experimental", "Experimentell" },
    };

    for (auto& [key, label] : labels)
        if (gearKey == key)
            return i18n::tr (label);

    return gearKey;
}
} // namespace t3k
