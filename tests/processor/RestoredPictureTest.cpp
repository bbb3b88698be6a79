#include "ProcessorTestSupport.h"
#include "support/CountingListener.h"
#include "tone3000/Client.h"
#include "tone3000/Library.h"
#include "tone3000/ServiceConfig.h"

#include <gtest/gtest.h>

namespace
{
using kgmtest::CountingListener;

juce::MemoryBlock pngOf (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    return out.getMemoryBlock();
}

juce::MemoryBlock stateOf (KragmoorProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

/** A project whose amp blocks each hold the same capture, embedded, as a capture of the
    TONE3000 library of another machine: tone `firstTone` + i for `pictures[i]`. */
juce::MemoryBlock projectWithPictures (const juce::StringArray& pictures, int firstTone)
{
    const auto folder = kgmtest::TestEnvironment::root().getChildFile ("old machine");
    (void) folder.createDirectory();

    KragmoorProcessor first;
    first.loadIntoBlock (0, kgmtest::copyModel ("lstm.nam", folder, "lead.nam"));
    EXPECT_TRUE (kgmtest::waitForLoads (first));

    auto xml = kgmtest::xmlOf (stateOf (first));
    auto* chain = xml->getChildByName ("Chain");
    const juce::XmlElement embedded (*chain->getChildElement (0));
    chain->deleteAllChildElements();

    for (int i = 0; i < pictures.size(); ++i)
    {
        const auto tone = juce::String (firstTone + i);
        auto* block = chain->createNewChildElement ("Block");

        for (int a = 0; a < embedded.getNumAttributes(); ++a)
            block->setAttribute (embedded.getAttributeName (a), embedded.getAttributeValue (a));

        block->setAttribute ("slot", i);
        block->setAttribute ("file", "/home/ana/.local/share/Velmira Soft/Kragmoor/TONE3000/" + tone + " Tone/Lead #" + tone + ".nam");
        block->setAttribute ("fileName", "Lead #" + tone + ".nam");
        block->setAttribute ("t3kTitle", "Tone " + tone);
        block->setAttribute ("t3kImage", pictures[i]);
    }

    return kgmtest::binaryOf (*xml);
}

juce::File toneFolder (int tone)
{
    return t3k::downloadFolder().getChildFile (juce::String (tone) + " Tone");
}
} // namespace

TEST (RestoredPictureTest, AProjectsPictureAddressReachesNeitherThePlayersMachineNorItsNetwork)
{
    kgmtest::freshMachine();

    // The service, on the loopback interface as in every test of the client.
    const auto png = pngOf (64, 48);
    CountingListener service ("127.0.0.1", png);
    CountingListener foreign ("127.0.0.2", png);
    CountingListener local ("127.0.0.1", png);
    ASSERT_TRUE (service.isListening() && foreign.isListening() && local.isListening());

    auto config = t3k::ServiceConfig::built();
    config.baseUrl = service.origin ("http");
    config.connectTimeoutMs = 10000;
    config.deadlineMs = 20000;
    const t3k::ScopedServiceConfig scoped (config);

    const juce::StringArray pictures {
        foreign.origin ("http") + "/plain.png",
        foreign.origin ("https") + "/tls.png?who=you",
        "https://localhost:" + juce::String (local.port()) + "/by-name.png",
        service.origin ("http") + "/own.png",
    };

    const auto project = projectWithPictures (pictures, 801);
    kgmtest::freshMachine (" second machine");

    // The open window keeps the client alive, as the browser panel does.
    const auto client = t3k::Client::shared();
    KragmoorProcessor processor;
    processor.setStateInformation (project.getData(), (int) project.getSize());
    ASSERT_TRUE (kgmtest::waitForLoads (processor));

    for (int i = 0; i < pictures.size(); ++i)
        ASSERT_TRUE (toneFolder (801 + i).getChildFile ("Lead #" + juce::String (801 + i) + ".nam").existsAsFile()) << i;

    // All four fetches were asked for at once: once the last picture is there and the client
    // has nothing left to do, none is still on its way.
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return toneFolder (804).getChildFile ("bild.png").existsAsFile() && client->isIdle(); },
                                     kgmtest::eventWaitMilliseconds));

    EXPECT_EQ (service.connections(), 1);
    EXPECT_EQ (foreign.connections(), 0);
    EXPECT_EQ (local.connections(), 0);

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (toneFolder (801 + i).getChildFile ("bild.png").exists()) << pictures[i];
}
