/*
 * Tests t3k::Images, a picture store in front of the fake service. get returns a stored picture at
 * once, or an invalid image while a fetch runs. The result reaches the callbacks through the
 * message loop, which kgmtest::pumpUntil and pumpMessages drive. The tests check that concurrent
 * callers share one fetch and that failures call nobody and leave the address absent. They also
 * check that the store drops its earliest entry past maxPictures, that refused addresses are never
 * fetched, and that destroying the store during a stalled fetch returns promptly.
 */
#include "tone3000/Images.h"
#include "FakeService.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using t3ktest::FakeService;
using t3ktest::Reply;

// Encodes an image of the given size, filled with one colour, as PNG bytes for the service to
// serve.
juce::MemoryBlock pngOf (int width, int height, juce::Colour colour = juce::Colours::orange)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

class ImagesTest : public ::testing::Test
{
protected:
    /** Serves a picture at `path` on the foreign host and returns its address. */
    juce::String picture (const juce::String& path, Reply reply)
    {
        service.on ("GET", path, std::move (reply), FakeService::Host::foreign);
        return service.baseUrl (FakeService::Host::foreign) + path;
    }

    size_t fetchesOf (const juce::String& path) const { return service.requestsTo (path, FakeService::Host::foreign).size(); }

    // A whole request may take long on a busy machine; no case here waits for the deadline.
    FakeService service;
    t3k::ScopedServiceConfig config { service.config (30000) };
    // Held in a unique_ptr so a test can destroy the store in the middle of a fetch with reset().
    std::unique_ptr<t3k::Images> images = std::make_unique<t3k::Images>();
};

TEST_F (ImagesTest, TheFirstCallersWaitForOneFetchAndGetThePictureInOrder)
{
    // The reply is delayed 300 ms so all five calls arrive while the fetch is still running.
    const auto address = picture ("/a.png", Reply::bytes (200, pngOf (640, 480), "image/png").afterMs (300));

    std::vector<int> calls;
    juce::Image received;

    // Five callers ask; the checks below expect the callbacks of the first four, in the order they
    // asked, and no fifth even after more pumping.
    for (int caller = 0; caller < 5; ++caller)
        EXPECT_FALSE (images->get (address, [&, caller] (juce::Image image)
                                   {
                                       calls.push_back (caller);
                                       received = image; })
                          .isValid());

    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return calls.size() == 4; }));
    kgmtest::pumpMessages (50);

    EXPECT_EQ (calls, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (fetchesOf ("/a.png"), 1u);
    // The 640 by 480 source arrives as 320 by 320.
    EXPECT_EQ (received.getWidth(), 320);
    EXPECT_EQ (received.getHeight(), 320);

    // Stored now: returned at once, and the callback is never called.
    bool calledAgain = false;
    EXPECT_EQ (images->get (address, [&] (juce::Image)
                            { calledAgain = true; })
                   .getBounds(),
               juce::Rectangle<int> (320, 320));
    kgmtest::pumpMessages (50);
    EXPECT_FALSE (calledAgain);
    EXPECT_EQ (fetchesOf ("/a.png"), 1u);
}

TEST_F (ImagesTest, AFailedFetchCallsNobodyAndTheNextCallFetchesAgain)
{
    struct Case
    {
        const char* path;
        Reply reply;
    };

    const juce::MemoryBlock hugePng = []
    {
        // A valid start of a PNG that declares 100000 x 100000 pixels.
        juce::MemoryOutputStream out;
        out.write ("\x89PNG\r\n\x1a\n", 8);
        out.writeIntBigEndian (13);
        out.write ("IHDR", 4);
        out.writeIntBigEndian (100000);
        out.writeIntBigEndian (100000);
        out.writeRepeatedByte (0, 64);
        return out.getMemoryBlock();
    }();

    // Four failure kinds: HTML served as a picture, a PNG declaring a huge size, a reply of only
    // four bytes, and a 404.
    for (auto& [casePath, reply] : { Case { "/page.png", Reply::text (200, "<!doctype html><p>Not a picture</p>", "text/html") },
                                     Case { "/huge.png", Reply::bytes (200, hugePng, "image/png") },
                                     Case { "/short.png", Reply::bytes (200, juce::MemoryBlock ("\x89PNG", 4), "image/png") },
                                     Case { "/missing.png", Reply::text (404, "") } })
    {
        const char* const path = casePath; // a plain copy: the lambdas below use it
        const auto address = picture (path, reply);
        int calls = 0;

        EXPECT_FALSE (images->get (address, [&] (juce::Image)
                                   { ++calls; })
                          .isValid());
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return fetchesOf (path) == 1; }));
        // Extra pumping after the fetch is seen gives any late callback time to run before calls
        // is checked.
        kgmtest::pumpMessages (100);
        EXPECT_EQ (calls, 0) << path;

        // Absent again: the next call starts a new fetch.
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         {
                                             // get is called again on every poll until a second
                                             // fetch is recorded.
                                             [[maybe_unused]] auto image = images->get (address, {});
                                             return fetchesOf (path) >= 2; }))
            << path;
    }
}

TEST_F (ImagesTest, StoringThe161stPictureDropsTheOneStoredFirst)
{
    // One handler serves every query of /p, so each i is a distinct address with its own 2 by 2
    // picture.
    service.on (
        "GET",
        "/p",
        [] (const t3ktest::ReceivedRequest&)
        { return Reply::bytes (200, pngOf (2, 2), "image/png"); },
        FakeService::Host::foreign);

    const auto address = [this] (int i)
    { return service.baseUrl (FakeService::Host::foreign) + "/p?i=" + juce::String (i); };

    int stored = 0;

    // Fills the store up to maxPictures, waiting for each fetch so entries are stored in order 0,
    // 1, 2 and onward.
    for (int i = 0; i < t3k::Images::maxPictures; ++i)
    {
        [[maybe_unused]] auto none = images->get (address (i), [&] (juce::Image)
                                                  { ++stored; });
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return stored == i + 1; }));
    }

    // Reading the first does not make it younger.
    EXPECT_TRUE (images->get (address (0), {}).isValid());

    [[maybe_unused]] auto none = images->get (address (t3k::Images::maxPictures), [&] (juce::Image)
                                              { ++stored; });
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return stored == t3k::Images::maxPictures + 1; }));

    // The extra picture drops address 0, stored first, even though it was read just before:
    // eviction follows storing order, not use.
    EXPECT_FALSE (images->get (address (0), {}).isValid());
    EXPECT_TRUE (images->get (address (1), {}).isValid());
    EXPECT_TRUE (images->get (address (t3k::Images::maxPictures), {}).isValid());
}

TEST_F (ImagesTest, AnEmptyAddressIsNothing)
{
    bool called = false;
    // An empty address yields an invalid image, no request and no callback.
    EXPECT_FALSE (images->get ({}, [&] (juce::Image)
                               { called = true; })
                      .isValid());
    kgmtest::pumpMessages (50);
    EXPECT_FALSE (called);
    EXPECT_TRUE (service.requests().empty());
}

TEST_F (ImagesTest, OnlySafeAddressesAreFetched)
{
    // Plain http to a host that is not the loopback interface, and a local file, are refused
    // before any connection.
    const auto file = juce::File::createTempFile (".png");
    file.replaceWithData (pngOf (4, 4).getData(), pngOf (4, 4).getSize());

    int calls = 0;

    // An http address on a non-loopback host and the file URL of a real temporary PNG; neither
    // callback may run.
    for (auto& address : { juce::String ("http://example.invalid/x.png"), juce::URL (file).toString (false) })
        [[maybe_unused]] auto none = images->get (address, [&] (juce::Image)
                                                  { ++calls; });

    kgmtest::pumpMessages (300);
    EXPECT_EQ (calls, 0);
    file.deleteFile();
}

TEST_F (ImagesTest, GoingAwayDuringAStalledFetchIsPromptAndCallsNobody)
{
    const auto address = picture ("/stalled.png", Reply::stalled());
    bool called = false;

    [[maybe_unused]] auto none = images->get (address, [&] (juce::Image)
                                              { called = true; });
    ASSERT_TRUE (service.waitForRequests (1));

    const auto before = juce::Time::getMillisecondCounterHiRes();
    // Destroying the store while the fetch stalls must return within 2 s and leave the callback
    // uncalled even after pumping.
    images.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 2000.0);

    kgmtest::pumpMessages (100);
    EXPECT_FALSE (called);
}
} // namespace
