/*
 * Gives tests reach into a Tone3000Panel's internal children, counters and button steps. Each
 * static function takes the panel and either returns one member by reference, pointer or value, or
 * forwards to one of the panel's own steps. It keeps no state, so every reference it returns lives
 * only as long as the panel passed in.
 */
#pragma once

#include "browser/Tone3000Detail.h"
#include "browser/Tone3000Grid.h"
#include "browser/Tone3000Panel.h"

/** Reaches the panel's children and the steps behind its buttons, for tests. */
struct Tone3000PanelTestAccess
{
    using Panel = Tone3000Panel;

    static Panel::Grid& grid (Panel& p) { return *p.grid; }
    /* Returns null when no detail view exists, which is how tests tell whether one is open. */
    static Panel::Detail* detail (Panel& p) { return p.detail.get(); }
    static juce::Viewport& viewport (Panel& p) { return p.viewport; }
    static juce::Label& status (Panel& p) { return p.statusLabel; }
    static juce::Label& target (Panel& p) { return p.targetLabel; }
    static juce::ComboBox& kindBox (Panel& p) { return p.kindBox; }
    static juce::ComboBox& gearBox (Panel& p) { return p.gearBox; }
    static juce::TextEditor& search (Panel& p) { return p.searchEditor; }
    static juce::TextButton& account (Panel& p) { return p.accountButton; }
    static juce::TextButton& signIn (Panel& p) { return p.signInButton; }
    static juce::TextButton& more (Panel& p) { return p.moreButton; }
    static juce::TextButton& close (Panel& p) { return p.closeButton; }
    static juce::TextButton& catalog (Panel& p) { return p.catalogButton; }
    static juce::HyperlinkButton& footer (Panel& p) { return p.footerLink; }
    /* Read by value: a count of list loads the panel has started, 0 before its first posted load
       runs. */
    static int requestCounter (Panel& p) { return p.requestCounter; }
    static int page (Panel& p) { return p.page; }

    /* Each of these forwards straight to the panel's step, so a test can run it without a menu,
       card click or download leading there. */
    static void accountMenuChosen (Panel& p, int itemId) { p.accountMenuChosen (itemId); }
    static void openTone (Panel& p, const t3k::Tone& tone) { p.openTone (tone); }
    static void loadDownloaded (Panel& p, const t3k::Tone& tone, const t3k::Model& model, const juce::File& file) { p.loadDownloaded (tone, model, file); }
};
