#pragma once

#include "FakeAccount.h"
#include "tone3000/ToneList.h"

#include <juce_graphics/juce_graphics.h>

namespace t3ktest
{
/** The catalogue side of the fake service, installed on a FakeService beside a FakeAccount.

    - GET /api/v1/tones/trending and /latest answer anyone; /favorited, /downloaded and
      /created only a valid bearer token (else 401). Each answers the body set for its list
      (default: no tones).
    - GET /api/v1/tones/<id> answers the tone set for that number, else 404.
    - GET /api/v1/models (bearer) answers the models set for "tone_id" and "architecture",
      else {"data": []}.
    - Model files on the service host (bearer) or on the foreign host, in several variants,
      and pictures on the foreign host.

    Thread-safe: handlers run on the fake's connection threads.
*/
class FakeCatalogue
{
public:
    /** How a model file is answered. */
    enum class File
    {
        normal,            // 200 with the content; needs the bearer on the service host
        unauthorizedOnce,  // 401 to the first request, then as normal
        redirectToForeign, // 302 to the same file on the foreign host (which needs no bearer)
        oversized,         // declares and sends more than the 64 MiB limit
        empty,             // 200 with an empty body
        shortBody,         // declares more bytes than it sends
        stalled            // never answers
    };

    FakeCatalogue (FakeService& service, FakeAccount& account);

    /** The body of a list's answer. */
    void setList (t3k::ListKind kind, const juce::String& json);

    /** The answer to /api/v1/tones/<id>. */
    void addTone (int id, const juce::String& json);

    /** The "data" array answered for a tone's models of `architecture` (empty: none sent). */
    void setModels (int toneId, const juce::String& architecture, const juce::String& dataJson);

    /** Serves a model file at "/files/<name>" on `host`; returns its address. */
    juce::String modelFile (const juce::String& name, const juce::MemoryBlock& content, File variant = File::normal, FakeService::Host host = FakeService::Host::service);

    /** Serves a picture at "/pictures/<name>" on the foreign host; returns its address. */
    juce::String picture (const juce::String& name, Reply reply);

    /** A PNG of `width` x `height` in one colour. */
    [[nodiscard]] static juce::MemoryBlock png (int width, int height, juce::Colour colour = juce::Colours::teal);

    /** A tone object as the service writes it. */
    [[nodiscard]] static juce::String toneJson (int id, const juce::String& title, const juce::String& gear, const juce::String& format, const juce::String& pictureAddress = {});

private:
    FakeService& service;
    FakeAccount& account;

    std::mutex mutex;
    std::map<juce::String, juce::String> models; // "<tone id>/<architecture>" -> data array
    std::map<juce::String, int> fileRequests;    // path -> requests so far
};
} // namespace t3ktest
