// fuzz_t3k_json: the fuzzer's bytes are an answer body of the TONE3000 service, read by every
// reader the client has for one (tone lists, a tone, models, the user, token answers, error
// details), a token record as the shared settings keep it, and a capture's sidecar in the
// library.

#include "FuzzSupport.h"

#include "tone3000/CaptureInfo.h"
#include "tone3000/Json.h"
#include "tone3000/Library.h"
#include "tone3000/Model.h"
#include "tone3000/Response.h"
#include "tone3000/Tokens.h"
#include "tone3000/ToneListRequest.h"

namespace
{
juce::PropertiesFile& settingsInMemory()
{
    // Never saved: it lives until the process ends and is never destroyed (destroying it
    // would write it).
    static auto* settings = []
    {
        juce::PropertiesFile::Options options;
        options.millisecondsBeforeSaving = -1;
        return new juce::PropertiesFile (kgmfuzz::scratchFolder().getChildFile ("settings.xml"), options);
    }();
    return *settings;
}

//==============================================================================
// The entry points under test, as the client calls them on an answer: the body is parsed once
// (Response::json) and each reader takes the parsed root.
void readServiceAnswer (const t3k::Response& response)
{
    const auto root = response.json();

    for (const auto kind : { t3k::ListKind::trending, t3k::ListKind::favorited })
    {
        const auto list = t3k::toneListOfAnswer (root, kind, "amp", "a");
        kgmfuzz::require (list.totalPages >= 1, "a tone list has at least one page");
    }

    juce::ignoreUnused (t3k::parseTone (root));

    for (const auto& model : t3k::modelsOfAnswer (root))
        juce::ignoreUnused (model.extension());

    // The user answer, read as the client reads it.
    juce::ignoreUnused (t3k::jsonString (root, "display_name"), t3k::jsonString (root, "username"));

    juce::ignoreUnused (t3k::Tokens::fromAnswer (root, "previous-refresh-token", juce::Time::currentTimeMillis()));

    auto failed = response;
    failed.status = 500;
    kgmfuzz::require (t3k::errorText (failed).isNotEmpty(), "a failed answer has a message");
}

void readTokenRecord (const t3k::Response& response)
{
    juce::ignoreUnused (t3k::Tokens::fromJson (response.bodyText()));

    // As stored: clear JSON from an earlier version, or sealed and in Base64.
    auto& settings = settingsInMemory();
    settings.setValue ("t3kTokens", response.bodyText());
    juce::ignoreUnused (t3k::Tokens::load (settings));
}

/** The bytes as the sidecar of a downloaded capture, read as the browser reads it. */
void readCaptureSidecar (const std::uint8_t* data, std::size_t size)
{
    const auto folder = t3k::downloadFolder().getChildFile ("fuzz");
    folder.createDirectory();
    folder.getChildFile ("capture.json").replaceWithData (data, size);

    t3k::clearSidecarCaches(); // the cache knows a sidecar by its time, which may not move
    const auto info = t3k::readCaptureInfo (folder.getChildFile ("capture.nam"));
    kgmfuzz::require (info.folder.isEmpty() || info.folder == folder.getFullPathName(), "a sidecar describes its own folder");
}
//==============================================================================
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    kgmfuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    t3k::Response response;
    response.status = 200;
    response.body.append (data, size);
    response.contentLength = (juce::int64) size;

    readServiceAnswer (response);
    readTokenRecord (response);
    readCaptureSidecar (data, size);
    return 0;
}
