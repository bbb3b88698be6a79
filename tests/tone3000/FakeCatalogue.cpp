/*
 * Installs the catalogue routes on a FakeService: the five tone lists, single tones, a models
 * endpoint backed by a shared map, model files in several failure variants and pictures on the
 * foreign host. Bearer checks are left to FakeAccount::isAuthorized. The mutex guards the models
 * map and the per-path file request counts, because handlers run on the service's connection
 * threads. Every setter goes through service.on, so calling one again for the same route replaces
 * the earlier answer. The static png and toneJson only build fixture data and touch no service.
 */
#include "FakeCatalogue.h"

#include "tone3000/HttpRequest.h"

#include <juce_graphics/juce_graphics.h>

namespace t3ktest
{
namespace
{
// Gives the route of each list kind; the empty string is reached only for a value outside the
// enum.
const char* listPath (t3k::ListKind kind)
{
    switch (kind)
    {
        case t3k::ListKind::trending:
            return "/api/v1/tones/trending";
        case t3k::ListKind::latest:
            return "/api/v1/tones/latest";
        case t3k::ListKind::favorited:
            return "/api/v1/tones/favorited";
        case t3k::ListKind::downloaded:
            return "/api/v1/tones/downloaded";
        case t3k::ListKind::created:
            return "/api/v1/tones/created";
    }

    return "";
}

// juce::JSON::toString of a string yields it quoted and escaped, so a title holding quotes or
// backslashes still makes valid JSON.
juce::String quoted (const juce::String& text)
{
    return juce::JSON::toString (text);
}
} // namespace

FakeCatalogue::FakeCatalogue (FakeService& serviceToUse, FakeAccount& accountToUse)
    : service (serviceToUse)
    , account (accountToUse)
{
    // Every list starts as one empty page, so a list a test never sets answers 200 with no tones
    // instead of the fake's 404.
    for (auto kind : { t3k::ListKind::trending, t3k::ListKind::latest, t3k::ListKind::favorited, t3k::ListKind::downloaded, t3k::ListKind::created })
        setList (kind, R"({"data": [], "page": 1, "total_pages": 1})");

    service.on ("GET", "/api/v1/models", [this] (const ReceivedRequest& request)
                {
                    // The bearer is checked before the lock is taken, and a refused request never
                    // looks at the map.
                    if (! account.isAuthorized (request))
                        return Reply::json (401, R"({"error": "unauthorized"})");

                    const std::lock_guard<std::mutex> lock (mutex);
                    // The key joins the two query values, so "tone_id=7&architecture=nam" looks up
                    // "7/nam"; a missing parameter gives an empty part and finds nothing, which
                    // answers an empty "data" array.
                    const auto found = models.find (request.queryValue ("tone_id") + "/" + request.queryValue ("architecture"));
                    return Reply::json (200, R"({"data": )" + (found != models.end() ? found->second : juce::String ("[]")) + R"(, "page": 1, "total": 1})"); });
}

void FakeCatalogue::setList (t3k::ListKind kind, const juce::String& json)
{
    // Only trending and latest answer without a bearer; the body is captured by value, so a later
    // setList for the same kind replaces this handler.
    const bool open = kind == t3k::ListKind::trending || kind == t3k::ListKind::latest;

    service.on ("GET", listPath (kind), [this, open, json] (const ReceivedRequest& request)
                {
                    if (! open && ! account.isAuthorized (request))
                        return Reply::json (401, R"({"error": "unauthorized"})");

                    return Reply::json (200, json); });
}

void FakeCatalogue::addTone (int id, const juce::String& json)
{
    // A fixed reply with no bearer check; a tone number never added falls through to the fake's
    // 404.
    service.on ("GET", "/api/v1/tones/" + juce::String (id), Reply::json (200, json));
}

void FakeCatalogue::setModels (int toneId, const juce::String& architecture, const juce::String& dataJson)
{
    const std::lock_guard<std::mutex> lock (mutex);
    // A second call for the same tone and architecture overwrites the earlier array.
    models[juce::String (toneId) + "/" + architecture] = dataJson;
}

juce::String FakeCatalogue::modelFile (const juce::String& name, const juce::MemoryBlock& content, File variant, FakeService::Host host)
{
    const auto path = "/files/" + name;
    // Only files on the service host check the bearer; the foreign host serves anyone.
    const bool needsBearer = host == FakeService::Host::service;

    if (variant == File::redirectToForeign)
    {
        // The plain copy is registered on the foreign host first, and its address becomes the
        // Location of a 302 served at the same path on `host`.
        const auto foreignAddress = modelFile (name, content, File::normal, FakeService::Host::foreign);
        service.on ("GET", path, Reply::redirect (302, foreignAddress), host);
        return service.baseUrl (host) + path;
    }

    service.on (
        "GET",
        path,
        [this, path, content, variant, needsBearer] (const ReceivedRequest& request)
        {
            int previous = 0;

            {
                const std::lock_guard<std::mutex> lock (mutex);
                // The count goes up before the bearer check, so a refused request also counts: if
                // the first request carries no valid token it gets 401 here and the next
                // authorised one is served normally even for unauthorizedOnce.
                previous = fileRequests[path]++;
            }

            if (needsBearer && ! account.isAuthorized (request))
                return Reply::json (401, R"({"error": "unauthorized"})");

            switch (variant)
            {
                case File::unauthorizedOnce:
                    if (previous == 0)
                        return Reply::json (401, R"({"error": "token expired"})");
                    break;
                case File::oversized:
                {
                    // A zero-filled body 1024 bytes past t3k::maxResponseBytes, announced with its
                    // real size.
                    juce::MemoryBlock big ((size_t) t3k::maxResponseBytes + 1024, true);
                    return Reply::bytes (200, std::move (big), "application/octet-stream");
                }
                case File::empty:
                    return Reply::bytes (200, {}, "application/octet-stream");
                case File::shortBody:
                {
                    auto reply = Reply::bytes (200, content, "application/octet-stream");
                    // Announces 100 bytes more than it sends: a 500-byte file is announced as 600
                    // and the connection closes after 500.
                    reply.declaredLength = (juce::int64) content.getSize() + 100;
                    return reply;
                }
                case File::stalled:
                    // Held open until FakeService::releaseStalled or stop, then closed with no
                    // answer.
                    return Reply::stalled();
                case File::normal:
                // redirectToForeign returned above and never reaches this handler; it is listed so
                // the switch covers every variant.
                case File::redirectToForeign:
                    break;
            }

            return Reply::bytes (200, content, "application/octet-stream");
        },
        host);

    return service.baseUrl (host) + path;
}

juce::String FakeCatalogue::picture (const juce::String& name, Reply reply)
{
    const auto path = "/pictures/" + name;
    // Any Reply, always on the foreign host and with no bearer check, so a test can script broken
    // or slow pictures.
    service.on ("GET", path, std::move (reply), FakeService::Host::foreign);
    return service.baseUrl (FakeService::Host::foreign) + path;
}

juce::MemoryBlock FakeCatalogue::png (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    // The image is created uncleared and then filled completely with `colour` before being written
    // as PNG.
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::String FakeCatalogue::toneJson (int id, const juce::String& title, const juce::String& gear, const juce::String& format, const juce::String& pictureAddress)
{
    // The licence, page address and user are fixed; without a picture address "images" is an empty
    // array.
    return "{\"id\": " + juce::String (id) + ", \"title\": " + quoted (title) + ", \"gear\": " + quoted (gear)
           + ", \"format\": " + quoted (format) + ", \"license\": \"cc-by\", \"url\": \"https://example.org/t/" + juce::String (id)
           + "\", \"images\": [" + (pictureAddress.isNotEmpty() ? quoted (pictureAddress) : juce::String()) + "]"
           + ", \"user\": {\"display_name\": \"Ana\", \"username\": \"ana\"}}";
}
} // namespace t3ktest
