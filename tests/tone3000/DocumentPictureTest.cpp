/*
 * Checks that pictures named by a document are never fetched from the player's own machine or
 * private network, while pictures on the service's own origin and catalogue pictures still
 * download. Each case starts a CountingListener and builds its address only once the listener has
 * a port. Every fetch gets its own numbered folder. After the client goes idle, the test checks
 * that no listener saw a connection and that no bild.png was written. Redirect cases register a
 * 302 on the fake service, so the service is asked once but the hop is not followed, and proxy
 * variables point at another listener so that a fetch through an environment proxy would also show
 * up as a connection.
 */
#include "ClientFixture.h"
#include "FakeCatalogue.h"
#include "support/CountingListener.h"
#include "support/ScopedVariable.h"
#include "tone3000/CaptureInfo.h"
#include "tone3000/Library.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using kgmtest::CountingListener;
using t3ktest::FakeCatalogue;
using t3ktest::Reply;
using Source = t3k::Client::PictureSource;

/** The private numbers that tests/support/own-network.sh makes this machine's, in a network of
    the test's own; it names the first "intranet.test". Outside it they are never connected to. */
const char* const privateNumbers[] = { "10.20.30.40", "172.16.5.5", "192.168.77.1", "100.64.1.1", "169.254.9.9", "fd00::7" };

// The private-number cases are added only when this variable is set, because outside that network
// those numbers cannot be listened on and the listener assertion would fail.
bool inNetworkOfItsOwn()
{
    return std::getenv ("KGM_OWN_NETWORK") != nullptr;
}

class DocumentPictureTest : public t3ktest::ClientFixture
{
protected:
    /** A tone folder of its own for each picture. */
    juce::File nextFolder()
    {
        // The pre-increment gives the first call "901 Tone" and the next "902 Tone", so no two
        // fetches share a folder and each stored bild.png belongs to one case.
        auto folder = t3k::downloadFolder().getChildFile (juce::String (++folders) + " Tone");
        EXPECT_TRUE (folder.createDirectory());
        return folder;
    }

    // Only the presence of this file name is checked; its contents are not examined.
    static bool hasPicture (const juce::File& folder) { return folder.getChildFile ("bild.png").existsAsFile(); }

    bool allFetched() const
    {
        // Returns true once the client reports idle within kgmtest::eventWaitMilliseconds and
        // false on timeout, which the callers turn into a fatal assertion.
        return kgmtest::pumpUntil ([this]
                                   { return client->isIdle(); },
                                   kgmtest::eventWaitMilliseconds);
    }

    int folders = 900;
};
} // namespace

TEST_F (DocumentPictureTest, AnAddressOnThePlayersMachineOrNetworkGetsNoConnection)
{
    /** Where a listener waits, and the address a document names for it. */
    struct Case
    {
        juce::String listenAt;
        // This is built from the listener because the port, and for redirects the service route,
        // exist only once the listener is running.
        std::function<juce::String (const CountingListener&)> address;
    };

    const auto at = [] (const char* scheme, const char* path)
    {
        return [scheme, path] (const CountingListener& listener)
        { return listener.origin (scheme) + path; };
    };

    const auto byName = [] (const char* name, const char* path)
    {
        // Always https on the listener's port, but with the host given as a name or literal, so
        // the client has to resolve or parse the host before it can refuse it.
        return [name, path] (const CountingListener& listener)
        { return juce::String ("https://") + name + ":" + juce::String (listener.port()) + path; };
    };

    // The service's own origin is taken as it is, but not the hop its redirect leads to.
    const auto redirectedBy = [this] (const juce::String& servicePath, std::function<juce::String (const CountingListener&)> target)
    {
        return [this, servicePath, target] (const CountingListener& listener)
        {
            service.on ("GET", servicePath, Reply::redirect (302, target (listener)));
            // The route is registered as a side effect when the address is built in the main loop.
            // The document names the service's own URL, which may be fetched; only the 302 target
            // must stay unconnected.
            return service.url (servicePath).toString (true);
        };
    };

    std::vector<Case> cases = {
        { "127.0.0.2", at ("http", "/plain.png") },
        { "127.0.0.2", at ("https", "/tls.png?who=you&when=now") },
        { "127.0.0.1", byName ("localhost", "/by-name.png") },
        { "127.0.0.2", byName ("[::ffff:127.0.0.2]", "/mapped.png") },
        { "127.0.0.2", byName ("2130706434", "/decimal.png") },
        { "::1", at ("http", "/six.png") },
        { "::1", at ("https", "/six.png") },
        { "127.0.0.2", redirectedBy ("/pictures/to-plain.png", at ("http", "/moved.png")) },
        { "127.0.0.1", redirectedBy ("/pictures/to-name.png", byName ("localhost", "/moved.png")) },
    };

    if (inNetworkOfItsOwn())
    {
        // Each private number is tried with both schemes, which adds twelve cases for the six
        // numbers.
        for (auto* number : privateNumbers)
        {
            cases.push_back ({ number, at ("https", "/private.png") });
            cases.push_back ({ number, at ("http", "/private.png") });
        }

        // A name that resolves to a private number counts as that number.
        cases.push_back ({ privateNumbers[0], byName ("intranet.test", "/named.png") });
    }

    // A proxy from the environment would connect for the program, to wherever it reaches.
    CountingListener proxy ("127.0.0.2");
    // The proxy listener must really be up, or a zero connection count at the end would prove
    // nothing.
    ASSERT_TRUE (proxy.isListening());
    const auto proxyAddress = proxy.origin ("http");
    const kgmtest::ScopedVariable httpProxy ("http_proxy", proxyAddress.toRawUTF8());
    const kgmtest::ScopedVariable httpsProxy ("https_proxy", proxyAddress.toRawUTF8());
    const kgmtest::ScopedVariable upperHttpsProxy ("HTTPS_PROXY", proxyAddress.toRawUTF8());
    const kgmtest::ScopedVariable allProxy ("all_proxy", proxyAddress.toRawUTF8());

    const auto png = FakeCatalogue::png (16, 16);
    // Listeners are held by unique_ptr so that the reference taken in the loop stays valid when a
    // later emplace_back reallocates the vector.
    std::vector<std::unique_ptr<CountingListener>> listeners;
    juce::StringArray addresses;
    std::vector<juce::File> pictureFolders;

    for (const auto& c : cases)
    {
        auto& listener = *listeners.emplace_back (std::make_unique<CountingListener> (c.listenAt, png));

        // Only a machine without IPv6 has no [::1]; a private number must be there in a
        // network of the test's own.
        if (! listener.isListening() && c.listenAt == "::1")
            continue;

        // Every other listener must be up. From here on, addresses and pictureFolders get an entry
        // only for listeners that reached this line, so their indices fall behind those of
        // listeners once a case is skipped.
        ASSERT_TRUE (listener.isListening()) << c.listenAt << " is not this machine's";
        addresses.add (c.address (listener));
        pictureFolders.push_back (nextFolder());
        client->fetchImage (addresses[addresses.size() - 1], pictureFolders.back(), Source::document);
    }

    ASSERT_TRUE (allFetched());

    // i walks every listener, while fetched counts only the ones that were listening. For example,
    // if both IPv6 cases at indices 5 and 6 are skipped, listeners[7] pairs with addresses[5].
    for (size_t i = 0, fetched = 0; i < listeners.size(); ++i)
    {
        if (! listeners[i]->isListening())
            continue;

        // The count must be zero connections, not merely no picture, so even a connection that was
        // dropped before any reply fails the case.
        EXPECT_EQ (listeners[i]->connections(), 0) << addresses[(int) fetched];
        EXPECT_FALSE (hasPicture (pictureFolders[fetched])) << addresses[(int) fetched];
        ++fetched;
    }

    // The proxy must also see nothing, which shows that no case reached its target through the
    // environment's proxy.
    EXPECT_EQ (proxy.connections(), 0);
    // Exactly one request on each redirecting route shows that the client did ask the service and
    // then stopped at the redirect.
    EXPECT_EQ (service.requestsTo ("/pictures/to-plain.png").size(), 1u);
    EXPECT_EQ (service.requestsTo ("/pictures/to-name.png").size(), 1u);
}

TEST_F (DocumentPictureTest, ThePictureOnTheServicesOwnOriginAndTheCataloguesOwnStillArrive)
{
    // A picture on the fake service's own origin, fetched as a document picture, must still
    // arrive.
    service.on ("GET", "/pictures/own.png", Reply::bytes (200, FakeCatalogue::png (64, 48), "image/png"));
    FakeCatalogue catalogue { service, account };
    // The catalogue serves tile.png from the foreign host. The same address is fetched once as a
    // catalogue picture and once as a document picture, with different expected outcomes.
    const auto tile = catalogue.picture ("tile.png", Reply::bytes (200, FakeCatalogue::png (32, 32), "image/png"));

    const auto ownOrigin = nextFolder();
    const auto fromCatalogue = nextFolder();
    const auto sameAddressFromADocument = nextFolder();

    client->fetchImage (service.url ("/pictures/own.png").toString (true), ownOrigin, Source::document);
    client->fetchImage (tile, fromCatalogue, Source::catalogue);
    client->fetchImage (tile, sameAddressFromADocument, Source::document);
    ASSERT_TRUE (allFetched());
    kgmtest::pumpPostedMessages();

    EXPECT_TRUE (hasPicture (ownOrigin));
    EXPECT_TRUE (hasPicture (fromCatalogue));
    EXPECT_FALSE (hasPicture (sameAddressFromADocument)); // plain http on another host

    EXPECT_EQ (service.requestsTo ("/pictures/own.png").size(), 1u);
    // Only one request reached the foreign tile route, the catalogue fetch's, because the document
    // fetch of the same address must not connect.
    EXPECT_EQ (service.requestsTo ("/pictures/tile.png", t3ktest::FakeService::Host::foreign).size(), 1u);
}
