#pragma once

#include "tone3000/Pkce.h"

#include <utility>
#include <vector>

namespace t3k
{
/** The parameters of the sign-in's redirect to the loopback listener. A plain value. */
struct CallbackQuery
{
    juce::String code;
    juce::String state;
    juce::String error;
    int toneId = 0;        // the leading decimal integer of "tone_id"; 0 when there is none
    bool canceled = false; // "canceled" is exactly "true"
};

/** Reads a redirect's query (or a whole address: what follows the first "?" counts, up to a
    "#"). Pieces are split on "&" and on the first "="; names and values are decoded as
    juce::URL::removeEscapeChars does ("+" is a blank, "%2B" a plus sign), except that decoded
    bytes which are no well-formed UTF-8 (and zero bytes) become U+FFFD. Unknown names are
    ignored and a repeated name keeps its last value. Any thread. */
[[nodiscard]] CallbackQuery parseCallbackQuery (const juce::String& text);

/** The address of the service's authorisation page: apiUrl ("/api/v1/oauth/authorize") with
    "client_id", "redirect_uri", "response_type" = "code", "code_challenge",
    "code_challenge_method" = "S256", "state" and then `extra` in its order, each escaped as a
    URL parameter. Any thread. */
[[nodiscard]] juce::URL authorizeUrl (const juce::String& redirectUri,
                                      const Pkce& pkce,
                                      const std::vector<std::pair<juce::String, juce::String>>& extra);
} // namespace t3k
