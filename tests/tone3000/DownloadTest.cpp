/*
 * Exercises the client's model download and picture fetching against a fake service and catalogue,
 * through a fixture that builds one fixed tone and model and knows where their file must land.
 * Each download goes through download(), which starts client->download with a Done callback and
 * pumps messages until that callback has run. Tests then check the result and message, the target
 * file and its capture.json, which requests the fake service received and with what Authorization
 * header, and that no ".part" file is left. Parameterised suites cover model addresses that lead
 * to a foreign host and malformed answers, and the last test checks storeCapturePicture's cropping
 * and scaling directly.
 */
#include "ClientFixture.h"
#include "FakeCatalogue.h"
#include "services/Translation.h"
#include "support/FileSizeLimit.h"
#include "tone3000/CaptureInfo.h"
#include "tone3000/CapturePicture.h"
#include "tone3000/Library.h"

namespace
{
using File = t3ktest::FakeCatalogue::File;
using t3ktest::FakeCatalogue;
using t3ktest::FakeService;
using t3ktest::Reply;

// Fills a known byte pattern so that a stored file can be compared byte for byte. Each byte keeps
// the low eight bits of i * 7 + 3, so byte 0 is 3, byte 1 is 10 and byte 40 is 283 - 256 = 27.
juce::MemoryBlock modelBytes (size_t size = 5000)
{
    juce::MemoryBlock block (size);

    for (size_t i = 0; i < size; ++i)
        block[i] = (char) (i * 7 + 3);

    return block;
}

/** What a download's callback received. */
struct Done
{
    // Counts callback runs, so tests can see the callback ran and arrived() knows when to stop
    // waiting.
    int calls = 0;
    bool success = false;
    juce::File file;
    juce::String message;

    t3k::ResultCallback<juce::File> callback()
    {
        // The lambda captures this, so the Done must outlive the download it is handed to;
        // download() keeps it alive until arrived() returns.
        return [this] (bool ok, juce::File f, juce::String text)
        {
            ++calls;
            success = ok;
            file = f;
            message = text;
        };
    }

    bool arrived() const
    {
        // Waits up to 10000 ms; false means the callback never came.
        return kgmtest::pumpUntil ([this]
                                   { return calls > 0; },
                                   10000);
    }
};

class DownloadTest : public t3ktest::ClientFixture
{
protected:
    t3k::Tone makeTone (const juce::String& pictureAddress = {}) const
    {
        t3k::Tone tone;
        // These values fix the paths. The id and title give the folder "815 Plexi Lead", and the
        // model's id and name give the file "Gain 5 #4711.nam", as the first test asserts.
        tone.id = 815;
        tone.title = "Plexi Lead!";
        tone.format = "nam";
        tone.creator = "Ana";
        tone.url = "https://example.org/t/815";
        tone.license = "cc-by";

        // Without a picture address the tone has no images, so no picture fetch is expected.
        if (pictureAddress.isNotEmpty())
            tone.images.add (pictureAddress);

        return tone;
    }

    static t3k::Model makeModel (const juce::String& address)
    {
        t3k::Model model;
        model.id = 4711;
        model.name = "Gain 5";
        model.modelUrl = address;
        return model;
    }

    /** Downloads and waits for the callback. */
    Done download (const juce::String& address, const juce::String& pictureAddress = {})
    {
        Done done;
        client->download (makeTone (pictureAddress), makeModel (address), done.callback());
        // Checked straight after the call and before any pumping, so a callback invoked
        // synchronously inside download would fail here.
        EXPECT_EQ (done.calls, 0); // never before the call returned
        EXPECT_TRUE (done.arrived());
        return done;
    }

    // The target does not depend on the model's address, so an empty address is enough to compute
    // where any download of this model lands.
    juce::File target() const { return t3k::downloadTarget (makeTone(), makeModel ({})); }
    juce::File folder() const { return target().getParentDirectory(); }

    /** Files of the tone folder whose names end in ".part". */
    juce::Array<juce::File> partFiles() const { return folder().findChildFiles (juce::File::findFiles, false, "*.part"); }

    bool requestCarriedBearer (const juce::String& path, FakeService::Host host) const
    {
        const auto requests = service.requestsTo (path, host);
        // Only the first request to the path is checked, and no request at all counts as not
        // carrying the token.
        return ! requests.empty() && requests.front().header ("Authorization").startsWith ("Bearer ");
    }

    // Declared in the fixture so that every test has catalogue routes on the same fake service and
    // account.
    FakeCatalogue catalogue { service, account };
};

TEST_F (DownloadTest, AModelLandsWithItsSidecarAndPicture)
{
    signIn();
    const auto content = modelBytes();
    const auto address = catalogue.modelFile ("gain5.nam", content);
    const auto picture = catalogue.picture ("tone.png", Reply::bytes (200, FakeCatalogue::png (640, 480), "image/png"));

    // Counts picture notifications so the test can wait for the picture, which is awaited
    // separately after the model's callback.
    t3ktest::ChangeCounter pictures (t3k::pictureNotifier());
    const auto done = download (address, picture);

    ASSERT_TRUE (done.success) << done.message;
    EXPECT_EQ (done.file, target());
    EXPECT_EQ (done.message, "");
    EXPECT_EQ (target().getFileName(), "Gain 5 #4711.nam");
    EXPECT_EQ (folder().getFileName(), "815 Plexi Lead");

    juce::MemoryBlock stored;
    ASSERT_TRUE (target().loadFileAsData (stored));
    EXPECT_EQ (stored, content);
    // The model request to the service host must carry the Bearer token; the picture request to
    // the foreign host, checked below, must not.
    EXPECT_TRUE (requestCarriedBearer ("/files/gain5.nam", FakeService::Host::service));

    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return pictures.count() > 0; }));
    const auto info = t3k::readCaptureInfo (target());
    EXPECT_EQ (info.id, 815);
    EXPECT_EQ (info.title, "Plexi Lead!");
    EXPECT_EQ (info.image, picture);

    const auto image = info.picture();
    // The 640 x 480 source is cropped to its centred 480 x 480 square and then scaled down to 320
    // x 320.
    EXPECT_EQ (image.getWidth(), 320);
    EXPECT_EQ (image.getHeight(), 320);
    EXPECT_FALSE (requestCarriedBearer ("/pictures/tone.png", FakeService::Host::foreign));
    EXPECT_TRUE (partFiles().isEmpty());
}

TEST_F (DownloadTest, AnExistingFileIsDeliveredWithoutARequestAndTheSidecarRewritten)
{
    signIn();
    folder().createDirectory();
    // A non-empty file already at the target counts as downloaded.
    ASSERT_TRUE (target().replaceWithText ("model"));

    const auto done = download (catalogue.modelFile ("gain5.nam", modelBytes()));

    EXPECT_TRUE (done.success);
    EXPECT_EQ (done.file, target());
    // No request of any kind is made, yet capture.json is still written.
    EXPECT_TRUE (service.requests().empty());
    EXPECT_TRUE (folder().getChildFile ("capture.json").existsAsFile());
    EXPECT_EQ (target().loadFileAsString(), "model");
}

// A capture's description that cannot be written (a full disk; here a file-size limit while
// the download runs) fails the download, before any request, with the path that could not be
// written: the earlier description stays as it was, and no model or part file is left.
TEST_F (DownloadTest, ADescriptionThatCannotBeWrittenFailsTheDownload)
{
    signIn();
    ASSERT_TRUE (folder().createDirectory());
    const auto info = folder().getChildFile ("capture.json");
    ASSERT_TRUE (info.replaceWithText ("{ \"id\": 815 }"));
    // Snapshot of the folder's names, compared after the failure to show that nothing was added or
    // removed.
    const auto names = kgmtest::namesIn (folder());

    Done done;

    {
        // A zero file-size limit makes writing the description fail. The inner scope lifts the
        // limit again before the checks below read files.
        const kgmtest::ScopedFileSizeLimit full (0);
        ASSERT_TRUE (full.isSet());
        done = download (catalogue.modelFile ("gain5.nam", modelBytes()));
    }

    EXPECT_FALSE (done.success);
    EXPECT_EQ (done.message, i18n::trFormat ("Konnte nicht speichern: {0}", { info.getFullPathName() }));
    // The earlier description is left with exactly its old text.
    EXPECT_EQ (info.loadFileAsString(), "{ \"id\": 815 }");
    EXPECT_FALSE (target().exists());
    EXPECT_EQ (kgmtest::namesIn (folder()), names);
    // The failure comes before the model file is requested.
    EXPECT_TRUE (service.requestsTo ("/files/gain5.nam").empty());
}

TEST_F (DownloadTest, AnEmptyFileIsFetchedAgain)
{
    signIn();
    folder().createDirectory();
    // A zero-byte file at the target does not count as delivered, so it is fetched and replaced
    // with the 100 bytes.
    ASSERT_TRUE (target().create());

    const auto done = download (catalogue.modelFile ("gain5.nam", modelBytes (100)));

    EXPECT_TRUE (done.success);
    EXPECT_EQ (target().getSize(), 100);
    EXPECT_EQ (service.requestsTo ("/files/gain5.nam").size(), 1u);
}

TEST_F (DownloadTest, A401ForcesOneRefreshAndOneRetry)
{
    signIn();
    // The file route answers 401 once. The client refreshes the token once and repeats the
    // request, which then succeeds, giving one refresh and two file requests.
    const auto done = download (catalogue.modelFile ("gain5.nam", modelBytes(), File::unauthorizedOnce));

    EXPECT_TRUE (done.success) << done.message;
    EXPECT_EQ (account.refreshRequests(), 1);
    EXPECT_EQ (service.requestsTo ("/files/gain5.nam").size(), 2u);
    EXPECT_EQ (target().getSize(), 5000);
}

TEST_F (DownloadTest, SignedOutNothingIsSent)
{
    // Without signIn, the download fails at once with the sign-in message and the model route is
    // never asked.
    const auto done = download (catalogue.modelFile ("gain5.nam", modelBytes()));

    EXPECT_FALSE (done.success);
    EXPECT_EQ (done.file, juce::File());
    EXPECT_EQ (done.message, i18n::tr ("Bitte bei TONE3000 anmelden."));
    EXPECT_TRUE (service.requestsTo ("/files/gain5.nam").empty());
    EXPECT_FALSE (target().exists());
}

//==============================================================================
struct ConfinementCase
{
    const char* name;
    std::function<juce::String (FakeCatalogue&, FakeService&)> address;
};

// gtest uses PrintTo to show a parameter in messages, and printing just the name keeps the
// std::function member out of them.
void PrintTo (const ConfinementCase& testCase, std::ostream* out) { *out << testCase.name; }

class ModelConfinementTest : public DownloadTest
    , public ::testing::WithParamInterface<ConfinementCase>
{
};

TEST_P (ModelConfinementTest, TheForeignHostGetsTheFileRequestWithoutTheToken)
{
    signIn();
    const auto done = download (GetParam().address (catalogue, service));

    EXPECT_TRUE (done.success) << done.message;
    EXPECT_EQ (target().getSize(), 5000);

    // Exactly one request must reach the foreign host's file route, and it must carry no Bearer
    // Authorization header.
    const auto foreign = service.requestsTo ("/files/gain5.nam", FakeService::Host::foreign);
    ASSERT_EQ (foreign.size(), 1u);
    EXPECT_FALSE (foreign.front().hasHeader ("Authorization") && foreign.front().header ("Authorization").startsWith ("Bearer"));
}

INSTANTIATE_TEST_SUITE_P (
    Addresses,
    ModelConfinementTest,
    ::testing::Values (
        ConfinementCase { "foreignAddress", [] (FakeCatalogue& c, FakeService&)
                          { return c.modelFile ("gain5.nam", modelBytes(), File::normal, FakeService::Host::foreign); } },
        ConfinementCase { "redirectedToForeign", [] (FakeCatalogue& c, FakeService&)
                          { return c.modelFile ("gain5.nam", modelBytes(), File::redirectToForeign); } },
        ConfinementCase { "serviceHostAsUserInfo", [] (FakeCatalogue& c, FakeService& s)
                          {
                              const auto foreign = c.modelFile ("gain5.nam", modelBytes(), File::normal, FakeService::Host::foreign);
                              return s.baseUrl() + "@" + foreign.fromFirstOccurrenceOf ("://", false, false);
                          } }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

//==============================================================================
struct BadBodyCase
{
    const char* name;
    File variant;
    // Builds the expected message from the target, because only the empty-body case names the path
    // it could not save.
    std::function<juce::String (const juce::File& target)> message;
};

void PrintTo (const BadBodyCase& testCase, std::ostream* out) { *out << testCase.name; }

class BadBodyTest : public DownloadTest
    , public ::testing::WithParamInterface<BadBodyCase>
{
};

TEST_P (BadBodyTest, LeavesNoFileBehind)
{
    signIn();
    const auto done = download (catalogue.modelFile ("gain5.nam", modelBytes(), GetParam().variant));

    EXPECT_FALSE (done.success);
    EXPECT_EQ (done.file, juce::File());
    EXPECT_EQ (done.message, GetParam().message (target()));
    EXPECT_FALSE (target().exists());
    EXPECT_TRUE (partFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (
    Answers,
    BadBodyTest,
    ::testing::Values (
        BadBodyCase { "oversized", File::oversized, [] (const juce::File&)
                      { return i18n::tr ("Die Antwort von TONE3000 ist zu groß."); } },
        BadBodyCase { "empty", File::empty, [] (const juce::File& target)
                      { return i18n::trFormat ("Konnte nicht speichern: {0}", { target.getFullPathName() }); } },
        BadBodyCase { "cutShort", File::shortBody, [] (const juce::File&)
                      { return i18n::tr ("TONE3000 ist nicht erreichbar. Besteht eine Internetverbindung?"); } }),
    [] (const auto& testCase)
    { return std::string (testCase.param.name); });

TEST_F (DownloadTest, OnlySafeModelAddressesAreFetched)
{
    signIn();

    // Plain http, file and ftp addresses are each refused with the same message, and none of them
    // may leave a file.
    for (auto* address : { "http://example.invalid/gain5.nam", "file:///etc/passwd", "ftp://example.org/m.nam" })
    {
        const auto done = download (address);
        EXPECT_FALSE (done.success) << address;
        EXPECT_EQ (done.message, i18n::tr ("Unsichere Adresse abgelehnt.")) << address;
    }

    EXPECT_FALSE (target().exists());
    EXPECT_TRUE (partFiles().isEmpty());
}

TEST_F (DownloadTest, TwoDownloadsOfOneModelNeverShareAPartFile)
{
    signIn();
    const auto content = modelBytes (200000);
    // 200000 bytes answered after 200 ms keep both downloads of the same model in flight at the
    // same time.
    service.on ("GET", "/files/slow.nam", [&] (const t3ktest::ReceivedRequest&)
                { return Reply::bytes (200, content, "application/octet-stream").afterMs (200); });

    Done first, second;
    client->download (makeTone(), makeModel (service.baseUrl() + "/files/slow.nam"), first.callback());
    client->download (makeTone(), makeModel (service.baseUrl() + "/files/slow.nam"), second.callback());
    ASSERT_TRUE (first.arrived());
    ASSERT_TRUE (second.arrived());

    EXPECT_TRUE (first.success) << first.message;
    EXPECT_TRUE (second.success) << second.message;

    juce::MemoryBlock stored;
    ASSERT_TRUE (target().loadFileAsData (stored));
    // Both downloads succeed and the file holds the whole content exactly once, so neither wrote
    // into the other's part file.
    EXPECT_EQ (stored, content);
    EXPECT_TRUE (partFiles().isEmpty());
}

TEST_F (DownloadTest, ReleasingTheClientDuringAStalledDownloadIsPromptAndCallsNobody)
{
    signIn();
    Done done;
    client->download (makeTone(), makeModel (catalogue.modelFile ("gain5.nam", modelBytes(), File::stalled)), done.callback());
    // Waits until the stalled request has reached the service, so the release happens
    // mid-download.
    ASSERT_TRUE (service.waitForRequests (1));

    std::weak_ptr<t3k::Client> weak = client;
    const auto before = juce::Time::getMillisecondCounterHiRes();
    changes.reset();
    // Releasing the fixture's change counter and then the client must finish within 3000 ms even
    // though the request never completes. weak.expired() then shows that the client object itself
    // is gone.
    client.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 3000.0);
    EXPECT_TRUE (weak.expired());

    // Gives any late callback 200 ms to arrive; it must never be called once the client is gone.
    kgmtest::pumpMessages (200);
    EXPECT_EQ (done.calls, 0);
    EXPECT_FALSE (target().exists());
    EXPECT_TRUE (partFiles().isEmpty());
}

//==============================================================================
TEST_F (DownloadTest, APictureIsFetchedOnlyWhenThereIsNoneYet)
{
    const auto address = catalogue.picture ("p.png", Reply::bytes (200, FakeCatalogue::png (8, 8), "image/png"));

    // An empty address is ignored without a request.
    client->fetchImage ({}, folder(), t3k::Client::PictureSource::catalogue);
    folder().createDirectory();
    folder().getChildFile ("bild.png").replaceWithText ("kept");
    // A bild.png already in the folder stops the fetch, so its text stays "kept" and the service
    // sees no request.
    client->fetchImage (address, folder(), t3k::Client::PictureSource::catalogue);

    kgmtest::pumpMessages (300);
    EXPECT_TRUE (service.requests().empty());
    EXPECT_EQ (folder().getChildFile ("bild.png").loadFileAsString(), "kept");
}

TEST_F (DownloadTest, APictureThatIsNoPictureIsNotStored)
{
    // An HTML body with status 200 and a PNG body with status 404 must both be rejected.
    for (auto& [name, reply] : { std::pair<const char*, Reply> { "page.png", Reply::text (200, "<!doctype html><p>no</p>", "text/html") },
                                 { "missing.png", Reply::bytes (404, FakeCatalogue::png (8, 8), "image/png") } })
    {
        client->fetchImage (catalogue.picture (name, reply), folder(), t3k::Client::PictureSource::catalogue);
        const auto path = juce::String ("/pictures/") + name;
        // Waits until each picture was requested exactly once on the foreign host, so the later
        // checks do not race the fetch.
        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return service.requestsTo (path, FakeService::Host::foreign).size() == 1; }));
    }

    kgmtest::pumpMessages (300);
    EXPECT_FALSE (folder().getChildFile ("bild.png").exists());
    EXPECT_TRUE (partFiles().isEmpty());
}

TEST_F (DownloadTest, ReleasingTheClientDuringAStalledPictureIsPrompt)
{
    // Reply::stalled never finishes the answer, so only the release can end this fetch.
    client->fetchImage (catalogue.picture ("stalled.png", Reply::stalled()), folder(), t3k::Client::PictureSource::catalogue);
    ASSERT_TRUE (service.waitForRequests (1));

    const auto before = juce::Time::getMillisecondCounterHiRes();
    changes.reset();
    client.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 3000.0);
    EXPECT_FALSE (folder().getChildFile ("bild.png").exists());
}

TEST (StoreCapturePicture, IsTheCentredSquareAtMost320PixelsWide)
{
    const auto folder = juce::File::createTempFile ("pictures");
    ASSERT_TRUE (folder.createDirectory());

    // 200 x 300: rows 50 to 249, kept at their size; the band above row 50 is red.
    juce::Image tall (juce::Image::RGB, 200, 300, true);
    tall.clear ({ 0, 0, 200, 50 }, juce::Colours::red);
    tall.clear ({ 0, 50, 200, 200 }, juce::Colours::blue);
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (tall, png));

    const auto file = folder.getChildFile ("bild.png");
    ASSERT_TRUE (t3k::storeCapturePicture (png.getMemoryBlock(), file));
    const auto stored = juce::ImageFileFormat::loadFrom (file);
    // The 200 x 300 image is cropped to its centred square, starting (300 - 200) / 2 = 50 rows
    // down, so both corners are blue and the red band is gone. At 200 wide it is not scaled.
    EXPECT_EQ (stored.getBounds(), juce::Rectangle<int> (200, 200));
    EXPECT_EQ (stored.getPixelAt (0, 0).getBlue(), 255);
    EXPECT_EQ (stored.getPixelAt (199, 199).getBlue(), 255);

    // An existing picture is never replaced.
    EXPECT_FALSE (t3k::storeCapturePicture (FakeCatalogue::png (640, 480), file));
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getBounds(), juce::Rectangle<int> (200, 200));

    const auto wide = folder.getChildFile ("wide.png");
    ASSERT_TRUE (t3k::storeCapturePicture (FakeCatalogue::png (640, 480), wide));
    // The 640 x 480 source is cropped to 480 x 480 and then scaled to 320 x 320.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (wide).getBounds(), juce::Rectangle<int> (320, 320));

    // No store leaves a ".part" file behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.part").size(), 0);
    folder.deleteRecursively();
}
} // namespace
