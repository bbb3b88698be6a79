#include "tone3000/Images.h"

#include "tone3000/Cancellation.h"
#include "tone3000/HttpRequest.h"
#include "tone3000/Picture.h"

#include <map>
#include <mutex>
#include <vector>

namespace t3k
{
namespace
{
constexpr int pictureSide = 320;
constexpr int connectTimeoutMilliseconds = 15000;
constexpr int stopWaitMilliseconds = 4000;
} // namespace

/** Everything the fetches share with the cache. Held by shared pointer, so a fetch keeps it
    alive even if it outlasts the cache's wait for it. */
struct Images::State
{
    std::mutex mutex; // guards the three maps; never held during network or decoding work
    std::map<juce::String, juce::Image> pictures;
    std::map<juce::String, std::vector<Callback>> waiting; // an entry exactly while its fetch is queued or running
    juce::StringArray storedOrder;                         // oldest first

    Cancellation cancellation; // ends the running fetches when the cache goes
};

Images::Images()
    : state (std::make_shared<State>())
{
}

Images::~Images()
{
    state->cancellation.cancel();
    pool.removeAllJobs (stopWaitMilliseconds);
    pool.stop();
}

juce::Image Images::get (const juce::String& address, Callback callback)
{
    if (address.isEmpty())
        return {};

    {
        const std::lock_guard<std::mutex> lock (state->mutex);

        if (auto found = state->pictures.find (address); found != state->pictures.end())
            return found->second;

        auto& callbacks = state->waiting[address];

        if ((int) callbacks.size() >= maxWaitingCallbacks)
            return {};

        callbacks.push_back (std::move (callback));

        if (callbacks.size() > 1)
            return {}; // the fetch under way serves this caller too
    }

    pool.addJob ([s = state, address]
                 { fetch (s, address); });
    return {};
}

void Images::fetch (const std::shared_ptr<State>& state, const juce::String& address)
{
    RequestOptions options;
    options.maxBodyBytes = maxPictureBytes;
    options.connectTimeoutMs = connectTimeoutMilliseconds;
    options.cancellation = &state->cancellation;

    // No Authorization header: pictures live on other hosts than the service.
    const auto response = httpRequest (juce::URL::createWithoutParsing (address), "GET", {}, {}, options);
    const auto picture = squarePicture (decodePicture (response.body));

    std::vector<Callback> callbacks;

    {
        const std::lock_guard<std::mutex> lock (state->mutex);

        if (picture.isValid())
        {
            state->pictures[address] = picture;
            state->storedOrder.add (address);

            while (state->storedOrder.size() > maxPictures)
            {
                state->pictures.erase (state->storedOrder[0]);
                state->storedOrder.remove (0);
            }
        }

        if (auto found = state->waiting.find (address); found != state->waiting.end())
        {
            callbacks = std::move (found->second);
            state->waiting.erase (found);
        }
    }

    if (! picture.isValid() || state->cancellation.isCancelled())
        return;

    juce::MessageManager::callAsync ([callbacks = std::move (callbacks), picture]
                                     {
                                         for (auto& callback : callbacks)
                                             if (callback)
                                                 callback (picture); });
}

juce::Image Images::squarePicture (const juce::Image& picture)
{
    if (! picture.isValid() || picture.getWidth() <= 0 || picture.getHeight() <= 0)
        return {};

    const auto side = juce::jmin (picture.getWidth(), picture.getHeight());
    const juce::Rectangle<int> square ((picture.getWidth() - side) / 2, (picture.getHeight() - side) / 2, side, side);

    if (side > pictureSide)
        return picture.getClippedImage (square).rescaled (pictureSide, pictureSide, juce::Graphics::highResamplingQuality);

    // A copy with its own pixels, not a view that keeps the whole source alive.
    return picture.getClippedImage (square).createCopy();
}
} // namespace t3k
