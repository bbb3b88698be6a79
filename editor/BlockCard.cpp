/*
 * Builds the text of the selected block's card. describe picks one path: no block gives a hint
 * card, a slot still loading gives a loading card, and an amp or cab with a loaded file gets its
 * facts from the engine's model or impulse-response info. Every other block gets fixed translated
 * text for its type. A capture's catalogue title and creator come from t3k::readCaptureInfo, and
 * only for absolute file paths. heading, toCapitals, catalogueLine and oneDecimal format parts of
 * the card and are also usable on their own.
 */
#include "editor/BlockCard.h"

#include "services/Translation.h"

#include <cmath>

namespace
{
const juce::String dot()
{
    return juce::String::fromUTF8 (" · ");
}

// One decimal in kilohertz: 48000 gives "48.0 kHz".
juce::String kiloHertz (double hertz)
{
    return BlockCard::oneDecimal (hertz / 1000.0) + " kHz";
}

BlockCard card (juce::String title, juce::StringArray lines, juce::String badge, bool placeholder)
{
    return { std::move (title), std::move (lines), std::move (badge), placeholder };
}

// Lines come in a fixed order: catalogue line, architecture, gear, creator, rate with latency,
// then loudness. Each optional line is skipped when its fact is absent. The title prefers the
// catalogue title over the model's own name.
BlockCard modelCard (const kgm::AmpEngine& engine, const kgm::Block& block)
{
    const auto info = engine.namInfo (block.id);
    const juce::File file (block.file);
    // A relative path skips the file read and uses a default-constructed CaptureInfo, so the
    // catalogue line and title only appear when the read finds an id above 0.
    const auto capture = juce::File::isAbsolutePath (block.file) ? t3k::readCaptureInfo (file) : t3k::CaptureInfo {};

    juce::StringArray lines;

    if (capture.id > 0)
        lines.add (BlockCard::catalogueLine (file, capture));

    auto architecture = i18n::trFormat ("Architektur: {0}", { info.architecture });
    if (info.version.isNotEmpty())
        architecture << dot() << i18n::trFormat ("Format {0}", { info.version });
    lines.add (architecture);

    if (info.gear.isNotEmpty())
        lines.add (i18n::trFormat ("Gerät: {0}", { info.gear }));

    if (info.creator.isNotEmpty())
        lines.add (i18n::trFormat ("Von: {0}", { info.creator }));

    auto rate = kiloHertz (info.sampleRate);
    // The chain's latency is added to the rate line only when it is positive.
    if (const int latency = engine.latency.load(); latency > 0)
        rate << dot() << i18n::trFormat ("Kette: {0} Samples Latenz", { juce::String (latency) });
    lines.add (rate);

    juce::StringArray loudness;
    if (info.hasLoudness)
        loudness.add (i18n::trFormat ("Lautheit {0} dB", { BlockCard::oneDecimal (info.loudness) }));
    if (info.hasInputLevel)
        loudness.add (BlockCard::oneDecimal (info.inputLevelDbu) + " dBu");
    // Loudness and input level share one line, and that line is dropped when neither is known.
    if (! loudness.isEmpty())
        lines.add (loudness.joinIntoString (dot()));

    return card (capture.id > 0 ? capture.title : info.name, lines, info.isA2 ? "A2" : "A1", false);
}

BlockCard impulseResponseCard (const kgm::AmpEngine& engine, const kgm::Block& block)
{
    const auto info = engine.irInfo (block.id);
    const juce::File file (block.file);
    const auto capture = juce::File::isAbsolutePath (block.file) ? t3k::readCaptureInfo (file) : t3k::CaptureInfo {};

    juce::StringArray lines;

    if (capture.id > 0)
        lines.add (BlockCard::catalogueLine (file, capture));

    lines.add ((info.channels == 1 ? i18n::tr ("Mono") : i18n::tr ("Stereo")) + dot() + kiloHertz (info.sampleRate));

    // Halves round to even, as the default floating-point rounding mode does.
    const auto milliseconds = (juce::int64) std::nearbyint (info.length);
    // Under the rounding in the comment above, a length of 12.5 shows as 12 ms and 13.5 as 14 ms.
    lines.add (i18n::trFormat ("Länge {0} ms, Pegel angeglichen", { juce::String (milliseconds) }));

    return card (capture.id > 0 ? capture.title : info.name, lines, "IR", false);
}
} // namespace

BlockCard BlockCard::describe (const kgm::AmpEngine& engine, const kgm::Block* block)
{
    // No block selected gives a placeholder card with a hint title, one line and no badge.
    if (block == nullptr)
        return card (i18n::tr ("Block in der Signalkette anklicken"), { i18n::tr ("Oder mit „+“ einen neuen anlegen.") }, {}, true);

    // isLoading is asked only for ids within the engine's slot range; other ids go straight to the
    // file check.
    const bool isSlot = block->id >= 0 && block->id < kgm::AmpEngine::maxBlocks;

    if (isSlot && engine.isLoading (block->id))
        return card (i18n::tr ("Lädt …"), {}, {}, true);

    const bool loaded = engine.hasFile (block->id);

    // An amp or cab without a loaded file falls through to the switch, which gives its empty
    // placeholder card.
    if (block->type == kgm::BlockType::cab && loaded)
        return impulseResponseCard (engine, *block);

    if (block->type == kgm::BlockType::amp && loaded)
        return modelCard (engine, *block);

    switch (block->type)
    {
        case kgm::BlockType::delay:
            return card (i18n::tr ("Delay"), { i18n::tr ("Bandecho mit Tempo-Sync, Stereo oder Ping-Pong."), i18n::tr ("Ausgeschaltet klingen die Echos aus.") }, "FX", false);

        case kgm::BlockType::reverb:
            return card (i18n::tr ("Hall"), { i18n::tr ("Raum, Halle oder Platte mit Größe und Nachhall."), i18n::tr ("Ausgeschaltet klingt der Hall aus.") }, "FX", false);

        case kgm::BlockType::amp:
            return card (i18n::tr ("Leer – .nam-Modell laden"), { i18n::tr ("Datei ins Fenster ziehen, „Laden …“ oder Browser."), i18n::tr ("Oder Rechtsklick: aus dem TONE3000-Katalog.") }, {}, true);

        case kgm::BlockType::cab:
            return card (i18n::tr ("Leer – Boxen-IR laden"), { i18n::tr ("Datei ins Fenster ziehen, „Laden …“ oder Browser."), i18n::tr ("Full-Rig-Captures brauchen keine Box.") }, {}, true);

        // An EQ, and any type not listed above, gets the EQ card.
        case kgm::BlockType::eq:
        default:
            // One sentence over two card lines.
            return card (i18n::tr ("Profi-EQ"), { i18n::tr ("8 Bänder – z. B. vor dem Verstärker, um ihn anders"), i18n::tr ("anzufahren, oder ganz am Ende der Kette.") }, "EQ", false);
    }
}

juce::String BlockCard::heading (const kgm::Block* block)
{
    if (block == nullptr)
        return i18n::tr ("KEIN BLOCK GEWÄHLT");

    // The type name and lane name joined by a dash, then capitalised, as in the header's example.
    return toCapitals (kgm::blockTypeName (block->type) + juce::String::fromUTF8 (" – ") + kgm::laneName (block->lane));
}

juce::String BlockCard::toCapitals (const juce::String& text)
{
    static const juce::String small = juce::String::fromUTF8 ("äöüáéíóúñçèàêâ");
    static const juce::String capital = juce::String::fromUTF8 ("ÄÖÜÁÉÍÓÚÑÇÈÀÊÂ");

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    for (auto character : text)
    {
        // ASCII letters shift by a fixed offset. An accented letter maps to the same index in
        // `capital`, so both strings must list their letters in the same order.
        if (character >= 'a' && character <= 'z')
            character = character - 'a' + 'A';
        else if (const int index = small.indexOfChar (character); index >= 0)
            character = capital[index];

        result << juce::String::charToString (character);
    }

    return result;
}

juce::String BlockCard::catalogueLine (const juce::File& file, const t3k::CaptureInfo& capture)
{
    // The cut is at the last " #": "Crunch #812" becomes "Crunch", and a name without the mark
    // stays whole.
    auto name = file.getFileNameWithoutExtension();

    // Downloaded files end in " #" and the model number.
    if (const int mark = name.lastIndexOf (" #"); mark >= 0)
        name = name.substring (0, mark);

    // With a creator the line goes through translation; without one, " · TONE3000" is appended
    // untranslated.
    if (capture.creator.isNotEmpty())
        return i18n::trFormat ("{0} · von {1} (TONE3000)", { name, capture.creator });

    return name + juce::String::fromUTF8 (" · TONE3000");
}

juce::String BlockCard::oneDecimal (double value)
{
    // juce::String with 1 decimal place: -18 gives "-18.0".
    return juce::String (value, 1);
}
