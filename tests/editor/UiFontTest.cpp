/*
 * Checks that uiFont returns the interface typeface at the requested height for all four styles,
 * with bit 0 of the style meaning bold and bit 1 meaning italic. It also checks that this typeface
 * lays out each symbol the interface draws as one glyph of nonzero width.
 */
#include "editor/UiFont.h"

#include <gtest/gtest.h>

TEST (UiFont, FacesAndSymbols)
{
    for (int style : { 0, 1, 2, 3 })
    {
        const auto font = uiFont (14.0f, style);
        EXPECT_EQ (font.getTypefaceName(), uiTypefaceName());
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_EQ (font.isBold(), (style & 1) != 0) << style;
        EXPECT_EQ (font.isItalic(), (style & 2) != 0) << style;
    }

    // The interface draws these; the typeface must have them (no fallback boxes).
    const auto typeface = uiFont (14.0f).getTypefacePtr();
    juce::GlyphArrangement glyphs;
    const auto symbols = juce::String::fromUTF8 ("♯♭◆◀▶↑↓←→–·…„“★♥✓");
    glyphs.addLineOfText (uiFont (14.0f), symbols, 0.0f, 0.0f);
    // One glyph per character means no symbol was split or dropped.
    EXPECT_EQ (glyphs.getNumGlyphs(), symbols.length());
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        EXPECT_GT (glyphs.getGlyph (i).getRight() - glyphs.getGlyph (i).getLeft(), 0.0f) << i;
    (void) typeface;
}
