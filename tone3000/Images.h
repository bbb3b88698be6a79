#pragma once

#include "tone3000/WorkerPool.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace t3k
{
/** The picture cache of the catalogue: the pictures of the tone grid and the tone detail.

    Painting code asks get() for a picture address and either gets the picture at once or,
    once a fetch has brought it, a callback on the message thread, after which it paints again.
    Fetches run on a pool of three threads named "TONE3000 Bilder", one fetch per address at a
    time; at most 160 pictures are kept, each a square of at most 320 x 320 pixels.

    Only https addresses are fetched (plain http to a loopback address for tests), without the
    user's token, and a picture is decoded only after its header declared an acceptable size.
    The cache's state lives apart from this object and every fetch holds it, so a fetch that is
    still running when the cache goes never meets freed members.
*/
class Images
{
public:
    using Callback = std::function<void (juce::Image)>;

    Images();

    /** Cancels the running fetches, drops the queued ones and waits for the pool's threads. */
    ~Images();

    //==============================================================================
    /** The stored picture of `address`, or a null image. When there is none yet, `callback`
        (kept while fewer than 4 wait for the address; an empty one takes a place too) is called
        on the message thread with the picture once a fetch brought it; the first waiting caller
        starts the fetch. A failed fetch calls nobody and leaves the address to be fetched
        again. An empty address gives a null image and nothing else. Any thread (the message
        thread while painting); no network, decoding or file work on the caller's thread. */
    [[nodiscard]] juce::Image get (const juce::String& address, Callback callback);

    /** The centred square of `picture` (its side the smaller of width and height), scaled down
        to 320 x 320 when larger, else copied at its size; never enlarged. Null for a null
        picture or one of width or height 0. Any thread. */
    [[nodiscard]] static juce::Image squarePicture (const juce::Image& picture);

    /** The most pictures kept; storing one more drops the one stored first. */
    static constexpr int maxPictures = 160;

    /** The most callbacks that wait for one address. */
    static constexpr int maxWaitingCallbacks = 4;

    /** The largest picture answer read, in bytes (12 MiB). */
    static constexpr juce::int64 maxPictureBytes = 12582912;

private:
    struct State;

    static void fetch (const std::shared_ptr<State>& state, const juce::String& address);

    std::shared_ptr<State> state;
    WorkerPool pool { "TONE3000 Bilder", 3 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Images)
};
} // namespace t3k
