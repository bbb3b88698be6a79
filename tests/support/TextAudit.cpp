#include "support/TextAudit.h"

#include <cmath>
#include <cxxabi.h>
#include <map>
#include <memory>

namespace kgmtest
{
namespace
{
/** How far the gap between two words of one text may stray from a whole number of blanks:
    the pair kerning of the blanks with their neighbours, in pixels. */
constexpr float blankKerningAllowance = 0.35f;

/** One glyph as the renderer was asked to draw it. */
struct Glyph
{
    const juce::Component* painter;
    bool overChildren;
    juce::juce_wchar character;
    juce::Font font;
    juce::AffineTransform transform; ///< glyph space to the image
    juce::Rectangle<float> clip;
};

/** A software renderer that also notes every glyph, with the component being painted. The
    framework's fonts on Linux number their glyphs by character, so the text can be read back. */
class GlyphRecorder final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder (const juce::Image& image)
        : juce::LowLevelGraphicsSoftwareRenderer (image)
    {
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);

        // Text in a transparent colour (an accessibility label, say) is not seen.
        if (painter == nullptr || stack->fillType.isInvisible())
            return;

        const auto clip = stack->clip != nullptr ? stack->clip->getClipBounds().toFloat() : juce::Rectangle<float>();
        glyphs.push_back ({ painter, overChildren, (juce::juce_wchar) glyphNumber, stack->font, stack->transform.getTransformWith (transform), clip });
    }

    const juce::Component* painter = nullptr;
    bool overChildren = false;
    std::vector<Glyph> glyphs;
};

/** Paints a component and its visible children as the framework does, noting whose painting
    each glyph comes from. */
void paintTree (juce::Graphics& g, GlyphRecorder& recorder, juce::Component& component)
{
    recorder.painter = &component;
    recorder.overChildren = false;
    {
        const juce::Graphics::ScopedSaveState state (g);
        component.paint (g);
    }

    for (auto* child : component.getChildren())
    {
        if (! child->isVisible() || child->getBounds().isEmpty() || child->getAlpha() <= 0.0f)
            continue;

        const juce::Graphics::ScopedSaveState state (g);

        if (child->isTransformed())
            g.addTransform (juce::AffineTransform::translation (child->getPosition()).followedBy (child->getTransform()));
        else
            g.setOrigin (child->getPosition());

        if (g.reduceClipRegion (child->getLocalBounds()))
            paintTree (g, recorder, *child);
    }

    recorder.painter = &component;
    recorder.overChildren = true;
    {
        const juce::Graphics::ScopedSaveState state (g);
        component.paintOverChildren (g);
    }
}

/** The advance of `c` when `next` follows it (pair kerning and extra kerning included), in the
    font's own pixels. */
float advance (const juce::Font& font, juce::juce_wchar c, juce::juce_wchar next)
{
    const auto one = juce::String::charToString (c);
    if (next == 0)
        return font.getStringWidthFloat (one);

    const auto second = juce::String::charToString (next);
    return font.getStringWidthFloat (one + second) - font.getStringWidthFloat (second);
}

/** Joins glyphs drawn one after the other (each where the one before it ends) into words. */
std::vector<DrawnWord> wordsOf (const std::vector<Glyph>& glyphs)
{
    std::vector<DrawnWord> words;
    float baseline = 0.0f;

    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const auto& glyph = glyphs[i];
        const auto& t = glyph.transform;
        const auto x = t.getTranslationX();
        const auto y = t.getTranslationY();
        const auto sx = std::abs (t.mat00);
        const auto sy = std::abs (t.mat11);

        const auto* previous = i > 0 ? &glyphs[i - 1] : nullptr;
        bool joins = ! words.empty() && previous != nullptr && previous->painter == glyph.painter
                     && previous->overChildren == glyph.overChildren && previous->font == glyph.font
                     && std::abs (y - baseline) < 0.01f;

        if (joins)
        {
            const auto expected = previous->transform.getTranslationX() + advance (previous->font, previous->character, glyph.character) * std::abs (previous->transform.mat00);
            joins = std::abs (x - expected) < 0.35f;
        }

        const auto width = advance (glyph.font, glyph.character, 0) * sx;
        const juce::Rectangle<float> box (x, y - glyph.font.getAscent() * sy, width, (glyph.font.getAscent() + glyph.font.getDescent()) * sy);

        if (joins)
        {
            auto& word = words.back();
            word.text << juce::String::charToString (glyph.character);
            word.box = word.box.getUnion (box);
            word.clip = word.clip.getUnion (glyph.clip);
        }
        else
        {
            DrawnWord word;
            word.painter = glyph.painter;
            word.overChildren = glyph.overChildren;
            word.text = juce::String::charToString (glyph.character);
            word.box = box;
            word.clip = glyph.clip;
            word.fontHeight = glyph.font.getHeight() * sy;
            word.horizontalScale = glyph.font.getHorizontalScale();
            word.blankWidth = glyph.font.getStringWidthFloat (" ") * sx;
            word.letterSpacing = glyph.font.getExtraKerningFactor() * glyph.font.getHeight() * sx;
            words.push_back (word);
            baseline = y;
        }
    }

    return words;
}

/** The font height the look and feel gives a control's text, 0 where it has no say. */
float nominalHeight (const juce::Component& component)
{
    auto& lookAndFeel = component.getLookAndFeel();

    if (auto* button = dynamic_cast<const juce::TextButton*> (&component))
        return lookAndFeel.getTextButtonFont (const_cast<juce::TextButton&> (*button), button->getHeight()).getHeight();

    if (auto* label = dynamic_cast<const juce::Label*> (&component))
        return lookAndFeel.getLabelFont (const_cast<juce::Label&> (*label)).getHeight();

    return 0.0f;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** The words of one painter on one line, joined with blanks where they were a blank apart. */
juce::String phraseAround (const std::vector<DrawnWord>& words, size_t index)
{
    auto first = index;
    auto last = index;

    const auto sameLine = [&] (size_t a, size_t b)
    {
        const auto& w = words[a];
        const auto& v = words[b];
        const auto gap = v.box.getX() - w.box.getRight();
        return w.painter == v.painter && w.overChildren == v.overChildren && std::abs (w.box.getBottom() - v.box.getBottom()) < 0.01f
               && gap > 0.0f && gap < 3.5f * juce::jmax (1.0f, w.blankWidth);
    };

    while (first > 0 && sameLine (first - 1, first))
        --first;
    while (last + 1 < words.size() && sameLine (last, last + 1))
        ++last;

    juce::StringArray parts;
    for (auto i = first; i <= last; ++i)
        parts.add (words[i].text);

    return parts.joinIntoString (" ");
}

/** Whether `next`, drawn right after `word`, can be the next word of the same text: the same
    painter and font on the same base line, a whole number of blanks further on. */
bool sameText (const DrawnWord& word, const DrawnWord& next)
{
    if (word.painter != next.painter || word.overChildren != next.overChildren || word.fontHeight != next.fontHeight
        || word.blankWidth != next.blankWidth || word.blankWidth <= 0.0f || std::abs (word.box.getBottom() - next.box.getBottom()) >= 0.01f)
        return false;

    const auto gap = next.box.getX() - word.box.getRight();
    const auto blanks = std::round (gap / word.blankWidth);
    return blanks >= 1.0f && std::abs (gap - blanks * word.blankWidth) <= blankKerningAllowance * blanks;
}

/** The room a blank takes between two words of a font: its advance, and the letter spacing
    after the word before it (a word's box ends after the spacing of its last letter, so the
    spacing is counted once more here). */
float blankBetweenTexts (const DrawnWord& word)
{
    return word.blankWidth + word.letterSpacing;
}

/** Whether a word holds a letter or a digit: a sign on its own ("★" before a folder's name)
    is not read together with the word beside it. */
bool hasLetterOrDigit (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::isLetterOrDigit (*p))
            return true;

    return false;
}

/** The framework's "..." on its own: the cut text before it is reported already. */
bool isEllipsis (const DrawnWord& word)
{
    return word.text.containsOnly (".");
}

/** A phrase that begins one of the known texts but is none of them was cut off. */
bool isCutKnownText (const juce::String& phrase, const juce::StringArray& knownTexts)
{
    if (knownTexts.isEmpty() || phrase.length() < 4)
        return false;

    // Blanks that keep words together are not drawn: they read as ordinary blanks here.
    const auto plain = [] (const juce::String& text)
    { return text.replaceCharacter ((juce::juce_wchar) 0xa0, ' ').replaceCharacter ((juce::juce_wchar) 0x202f, ' '); };

    bool cut = false;
    for (const auto& known : knownTexts)
    {
        const auto text = plain (known);
        if (text == phrase)
            return false;

        // Cut inside a word: the framework drops the glyphs that do not fit, letter by letter.
        if (text.length() > phrase.length() && text.startsWith (phrase) && juce::CharacterFunctions::isLetterOrDigit (text[phrase.length()])
            && juce::CharacterFunctions::isLetterOrDigit (phrase.getLastCharacter()))
            cut = true;
    }

    return cut;
}

/** Whether a component, painted with its children, covers any pixel of `area` (its own
    coordinates): a transparent one lets the text below show. Pictures are kept per component. */
bool paintsWithin (juce::Component& component, juce::Rectangle<int> area, std::map<const juce::Component*, juce::Image>& pictures)
{
    auto& picture = pictures[&component];
    if (! picture.isValid())
    {
        picture = juce::Image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        juce::Graphics g (picture);
        component.paintEntireComponent (g, false);
    }

    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (picture.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() > 8)
                return true;

    return false;
}

/** Checks the words drawn in `root`'s tree and adds a line per fault; overlaps only when
    `checkOverlaps` (a single control's value or choice has nothing to overlap). */
void auditWords (juce::Component& root, const std::vector<DrawnWord>& words, const TextAuditOptions& options, const juce::String& prefix, bool checkOverlaps, juce::StringArray& faults)
{
    std::map<const juce::Component*, juce::Image> pictures;

    const auto boundsInRoot = [&root] (const juce::Component& c)
    {
        return &c == &root ? root.getLocalBounds().toFloat() : root.getLocalArea (c.getParentComponent(), c.getBounds()).toFloat();
    };

    // Root pixels per pixel of a component: below 1 where the root shows a scaled content.
    const auto scaleInRoot = [&root] (const juce::Component& c)
    {
        return &c == &root ? 1.0f : root.getLocalArea (&c, juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f)).getHeight() / 100.0f;
    };

    juce::StringArray reported;
    const auto report = [&] (const juce::String& line)
    {
        if (! reported.contains (line))
        {
            reported.add (line);
            faults.add (prefix + line);
        }
    };

    for (size_t i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        const auto visible = word.box.getIntersection (word.clip);

        if (visible.isEmpty())
            continue; // scrolled away or hidden: not seen

        const auto& painter = *word.painter;
        const bool userText = options.userTexts.contains (&painter) || options.userTexts.contains (painter.getParentComponent());
        const auto phrase = phraseAround (words, i);
        const auto where = describeComponent (painter);

        if (! userText)
        {
            if (phrase.endsWith (".."))
                report (quoted (phrase) + " is cut short in " + where);
            else if (isCutKnownText (phrase, options.knownTexts))
                report (quoted (phrase) + " is cut short in " + where);

            if (word.horizontalScale < 0.99f)
                report (quoted (phrase) + " is squeezed to " + juce::String (word.horizontalScale, 2) + " in " + where);

            if (const auto nominal = nominalHeight (painter) * scaleInRoot (painter); nominal > 0.0f && word.fontHeight < nominal - 0.05f)
                report (quoted (phrase) + " is drawn at " + juce::String (word.fontHeight, 1) + " px instead of " + juce::String (nominal, 1) + " in " + where);

            const auto own = boundsInRoot (painter);
            if (word.box.getX() < own.getX() - 0.5f || word.box.getRight() > own.getRight() + 0.5f)
                report (quoted (phrase) + " runs past the edge of " + where);
        }

        if (! checkOverlaps)
            continue;

        if (! word.overChildren)
        {
            for (auto* child : painter.getChildren())
            {
                if (! child->isVisible() || child->getBounds().isEmpty() || child->getAlpha() <= 0.0f || options.overlays.contains (child))
                    continue;

                const auto covered = visible.getIntersection (boundsInRoot (*child));
                if (covered.isEmpty() || ! paintsWithin (*child, child->getLocalArea (&root, covered).getSmallestIntegerContainer(), pictures))
                    continue;

                report (quoted (phrase) + " of " + where + " lies under " + describeComponent (*child));
            }
        }

        if (isEllipsis (word))
            continue; // reported as cut short already

        for (size_t j = i + 1; j < words.size(); ++j)
        {
            const auto& other = words[j];
            if (isEllipsis (other))
                continue;

            const auto otherVisible = other.box.getIntersection (other.clip);
            if (otherVisible.isEmpty())
                continue;

            const auto overlapY = juce::jmin (visible.getBottom(), otherVisible.getBottom()) - juce::jmax (visible.getY(), otherVisible.getY());
            if (overlapY < 0.5f * juce::jmin (visible.getHeight(), otherVisible.getHeight()))
                continue;

            // Words of one text are whole blanks apart. Other texts in the same font with no
            // more than a blank between them read as one ("GANANCIA Q" of two headings); a text
            // in another size (a note's octave beside it) or a sign ("★") only must not touch.
            if (j == i + 1 && sameText (word, other))
                continue;

            const bool sameFont = word.fontHeight == other.fontHeight && word.blankWidth == other.blankWidth && word.letterSpacing == other.letterSpacing;
            const bool readAlike = sameFont && hasLetterOrDigit (word.text) && hasLetterOrDigit (other.text);
            const auto least = readAlike ? blankBetweenTexts (word) : 0.5f * juce::jmin (word.blankWidth, other.blankWidth);
            const auto gap = juce::jmax (otherVisible.getX() - visible.getRight(), visible.getX() - otherVisible.getRight());

            if (gap < least)
            {
                // Two texts close enough to read as one are one phrase: then the words tell them.
                auto first = phrase;
                auto second = phraseAround (words, j);
                if (first == second)
                {
                    first = word.text;
                    second = other.text;
                }

                report (quoted (first) + " of " + where + " runs into " + quoted (second) + " of " + describeComponent (*other.painter));
            }
        }
    }
}

template <typename Control>
void collect (juce::Component& component, juce::Array<Control*>& found)
{
    if (! component.isVisible())
        return;

    if (auto* control = dynamic_cast<Control*> (&component))
        found.add (control);

    for (auto* child : component.getChildren())
        collect (*child, found);
}

/** The child label that shows a slider's value, if it has one. */
juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
            return label;

    return nullptr;
}

/** The component's class, without namespaces ("TunerPanel", "Slider"). */
juce::String className (const juce::Component& component)
{
    int status = 0;
    const auto* mangled = typeid (component).name();
    std::unique_ptr<char, decltype (&std::free)> demangled (abi::__cxa_demangle (mangled, nullptr, nullptr, &status), &std::free);
    const juce::String name (status == 0 && demangled != nullptr ? demangled.get() : mangled);
    return name.fromLastOccurrenceOf ("::", false, false);
}
} // namespace

//==============================================================================
std::vector<DrawnWord> recordWords (juce::Component& root)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, root.getWidth()), juce::jmax (1, root.getHeight()), true);
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        paintTree (g, recorder, root);
    }
    return wordsOf (recorder.glyphs);
}

juce::StringArray findTextFaults (juce::Component& root, const TextAuditOptions& options)
{
    juce::StringArray faults;
    auditWords (root, recordWords (root), options, {}, true, faults);

    if (! options.everyChoice)
        return faults;

    juce::Array<juce::ComboBox*> boxes;
    collect (root, boxes);

    for (auto* box : boxes)
    {
        const auto selected = box->getSelectedId();
        const auto shownText = box->getText();

        for (int index = 0; index < box->getNumItems(); ++index)
        {
            box->setSelectedItemIndex (index, juce::dontSendNotification);
            auditWords (*box, recordWords (*box), options, "choice of " + describeComponent (*box) + ": ", false, faults);
        }

        if (selected != 0)
            box->setSelectedId (selected, juce::dontSendNotification);
        else
            box->setText (shownText, juce::dontSendNotification);
    }

    // Value texts change with the value: try the ends and eleven steps of the travel.
    juce::Array<juce::Slider*> sliders;
    collect (root, sliders);

    for (auto* slider : sliders)
    {
        auto* valueBox = valueBoxOf (*slider);
        if (valueBox == nullptr || valueBox->getBounds().isEmpty())
            continue;

        const auto value = slider->getValue();

        for (int step = 0; step <= 10; ++step)
        {
            slider->setValue (slider->proportionOfLengthToValue (step / 10.0), juce::dontSendNotification);
            auditWords (*valueBox, recordWords (*valueBox), options, "value of " + describeComponent (*slider) + ": ", false, faults);
        }

        slider->setValue (value, juce::dontSendNotification);
    }

    return faults;
}

juce::String describeComponent (const juce::Component& component)
{
    juce::String text;

    if (auto* button = dynamic_cast<const juce::Button*> (&component))
        text = "button " + quoted (button->getButtonText());
    else if (auto* box = dynamic_cast<const juce::ComboBox*> (&component))
        text = "box " + quoted (box->getText());
    else if (auto* label = dynamic_cast<const juce::Label*> (&component))
        text = "label " + quoted (label->getText());
    else if (auto* slider = dynamic_cast<const juce::Slider*> (&component))
        text = "slider " + quoted (const_cast<juce::Slider*> (slider)->getTextFromValue (slider->getValue()));
    else
        text = className (component);

    if (component.getComponentID().isNotEmpty())
        text << " #" << component.getComponentID();
    else if (component.getName().isNotEmpty())
        text << " '" << component.getName() << "'";

    if (auto* parent = component.getParentComponent())
        if (dynamic_cast<const juce::Slider*> (parent) != nullptr || dynamic_cast<const juce::ComboBox*> (parent) != nullptr)
            return text + " in " + describeComponent (*parent);

    return text + " at " + component.getBounds().toString();
}
} // namespace kgmtest
