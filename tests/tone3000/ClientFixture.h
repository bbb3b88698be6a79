#pragma once

#include "FakeAccount.h"
#include "FakeService.h"
#include "services/BackgroundWriter.h"
#include "services/SharedSettings.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"
#include "tone3000/Client.h"

#include <gtest/gtest.h>

#include <future>

namespace t3ktest
{
/** Counts the change messages of a broadcaster while it lives. Message thread. */
class ChangeCounter : private juce::ChangeListener
{
public:
    explicit ChangeCounter (juce::ChangeBroadcaster& broadcasterToWatch)
        : broadcaster (broadcasterToWatch)
    {
        broadcaster.addChangeListener (this);
    }

    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }

    [[nodiscard]] int count() const noexcept { return changes; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }

    juce::ChangeBroadcaster& broadcaster;
    int changes = 0;
};

/** A home of its own for each test, and another fresh one for whatever runs next, so that
    tests run in one process (not only one test per process, as CTest runs them) never see each
    other's settings or library. */
struct FreshHome
{
    FreshHome() { kgmtest::TestEnvironment::switchMachine ("client-test-" + juce::String (++count)); }
    ~FreshHome() { kgmtest::TestEnvironment::switchMachine ("after-client-test-" + juce::String (count)); }

    static inline int count = 0;
};

/** A fake service with its sign-in side, the client configured for it, and the shared client. */
class ClientFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        changes.reset();
        client.reset();

        // Handlers of the fakes a test adds (members destroyed before this fixture's) must
        // not run on a connection thread that is still answering.
        service.stop();
    }

    /** Runs `work` on a thread of its own (as the client's pool would) and returns its result. */
    template <typename Work>
    static auto onWorker (Work&& work)
    {
        return std::async (std::launch::async, std::forward<Work> (work)).get();
    }

    /** Signs the client in with tokens the fake accepts, expiring `msFromNow` from now. */
    t3k::Tokens signIn (juce::int64 msFromNow = 3600000)
    {
        auto tokens = account.issueTokens (juce::Time::currentTimeMillis() + msFromNow);
        client->storeTokens (tokens, false);
        return tokens;
    }

    static juce::String stored (const juce::String& key) { return openSettings()->getValue (key, {}); }
    static bool isStored (const juce::String& key) { return openSettings()->containsKey (key); }
    /** The settings file's text on the disk, once everything asked for is written. */
    static juce::String settingsText()
    {
        EXPECT_TRUE (BackgroundWriter::instance().waitUntilWritten (kgmtest::eventWaitMilliseconds));
        return getSharedSettingsFile().loadFileAsString();
    }

    /** Writes a token record to the settings as another process of the program would. */
    static void storeAsAnotherProcess (const t3k::Tokens& tokens)
    {
        auto settings = openSettings();
        t3k::Tokens::store (*settings, tokens);
    }

    FreshHome home;
    FakeService service;
    t3k::ScopedServiceConfig config { service.config (8000) };
    FakeAccount account { service };
    std::shared_ptr<t3k::Client> client = t3k::Client::shared();
    std::unique_ptr<ChangeCounter> changes = std::make_unique<ChangeCounter> (*client);
};
} // namespace t3ktest
