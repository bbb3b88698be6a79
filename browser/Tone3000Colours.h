#pragma once

#include <juce_core/juce_core.h>

/** The colours of the TONE3000 panel and its views, as ARGB. */
namespace tone3000Colours
{
constexpr juce::uint32 background = 0xff061430;   // search field, gradient end
constexpr juce::uint32 card = 0xff0a2147;         // cards, buttons
constexpr juce::uint32 cardHover = 0xff12386e;    // a card or row under the pointer, gradient start
constexpr juce::uint32 cardOutline = 0xff1d3b66;  // card and panel outlines
constexpr juce::uint32 accent = 0xff2aa7ff;       // hovered outline
constexpr juce::uint32 outline = 0xff2f5f9e;      // search field outline, placeholder label
constexpr juce::uint32 muted = 0xffa9bbd6;        // secondary text, normal status
constexpr juce::uint32 error = 0xffff7a2a;        // errors, formats the program cannot load
constexpr juce::uint32 gold = 0xffffcf3f;         // gear chips, facts, the loaded row's state
constexpr juce::uint32 link = 0xff8fd0ff;         // creators, section labels, the title
constexpr juce::uint32 buttonText = 0xffcfe3ff;   // button texts, the description
constexpr juce::uint32 signInButton = 0xff2080c4; // the accent made darker by 0.3
constexpr juce::uint32 chip = 0x99000000;         // behind a card's gear chip
constexpr juce::uint32 currentRow = 0x592aa7ff;   // the row of the loaded file
constexpr juce::uint32 row = 0xb20a2147;          // every other row
constexpr juce::uint32 panelFill = 0x8c061430;    // the panel's own background
} // namespace tone3000Colours
