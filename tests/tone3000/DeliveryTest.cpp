/*
 * Tests t3k::deliver, which hands a result to a ResultCallback on the message thread: it calls the
 * callback exactly once and always later, even when called on the message thread; an empty
 * callback is skipped; what the callback captures is released on the message thread; no check is
 * made for a requester that has gone away; and results arrive in the order they were delivered.
 * The last test combines it with t3k::httpRequest against a fake service, two requests on a thread
 * pool.
 */
#include "tone3000/Delivery.h"
#include "FakeService.h"
#include "support/MessagePump.h"
#include "tone3000/HttpRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using t3ktest::FakeService;
using t3ktest::Reply;

bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

TEST (Deliver, CallsOnceOnTheMessageThreadAfterTheCallReturns)
{
    int calls = 0;
    bool wasOnMessageThread = false;
    bool value = false;
    juce::String text;

    // Delivering from a worker thread; after the join the callback has still not run, because only
    // pumping messages runs it.
    std::thread worker ([&]
                        {
                            t3k::ResultCallback<juce::String> callback = [&] (bool ok, juce::String v, juce::String message)
                            {
                                ++calls;
                                wasOnMessageThread = onMessageThread();
                                value = ok;
                                text = v + "|" + message;
                            };
                            t3k::deliver (std::move (callback), true, juce::String ("value"), juce::String()); });
    worker.join();

    EXPECT_EQ (calls, 0);
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return calls > 0; }));
    // Pumping on after the first call would catch a second one.
    kgmtest::pumpMessages (50);

    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (wasOnMessageThread);
    EXPECT_TRUE (value);
    // The message passed was empty, so the joined text ends with "|".
    EXPECT_EQ (text, "value|");
}

TEST (Deliver, OnTheMessageThreadItselfStillRunsLater)
{
    bool called = false;
    // Even on the message thread the callback is posted instead of run at once.
    t3k::deliver<int> ([&] (bool, int, juce::String)
                       { called = true; },
                       false,
                       0,
                       "Fehler");

    EXPECT_FALSE (called);
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return called; }));
}

TEST (Deliver, EmptyCallbackIsNeverCalled)
{
    bool marker = false;
    // An empty callback must be skipped; the second delivery only serves to show when the first
    // has been processed.
    t3k::deliver<int> ({}, true, 1, {});
    t3k::deliver<int> ([&] (bool, int, juce::String)
                       { marker = true; },
                       true,
                       2,
                       {});

    // Deliveries arrive in posting order: once the second has run, the first is done too.
    EXPECT_TRUE (kgmtest::pumpUntil ([&]
                                     { return marker; }));
}

/** Notes on which thread it was destroyed. */
struct Probe
{
    Probe (std::atomic<int>& onMessage, std::atomic<int>& elsewhere)
        : destroyedOnMessageThread (onMessage)
        , destroyedElsewhere (elsewhere)
    {
    }

    std::atomic<int>& destroyedOnMessageThread;
    std::atomic<int>& destroyedElsewhere;

    // Adds one to whichever counter matches the thread running the destructor.
    ~Probe() { ++(onMessageThread() ? destroyedOnMessageThread : destroyedElsewhere); }
};

TEST (Deliver, WhatTheCallbackHoldsIsReleasedOnTheMessageThread)
{
    std::atomic<int> onMessage { 0 }, elsewhere { 0 };
    std::atomic<bool> called { false };
    juce::ThreadPool pool (1);

    {
        // The job holds the only callback, which holds the only reference to the probe, as a
        // re-download chain's callback holds the shared client.
        auto probe = std::make_shared<Probe> (onMessage, elsewhere);
        t3k::ResultCallback<int> callback = [probe, &called] (bool, int, juce::String)
        { called = true; };
        // After this reset the callback holds the only reference to the probe.
        probe.reset();

        // The job owns the callback and moves it into deliver, so no copy stays behind in the job.
        pool.addJob ([callback = std::move (callback), &called]() mutable
                     {
                         t3k::deliver (std::move (callback), true, 7, {});

                         // Outlive the delivery, so a copy kept by the job would go on this thread.
                         for (int i = 0; i < 2000 && ! called; ++i)
                             juce::Thread::sleep (5); });
    }

    // Waits both for the callback and for the job to finish, allowing up to 20000 ms.
    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return called.load() && pool.getNumJobs() == 0; },
                                     20000));
    kgmtest::pumpMessages (50);

    // Exactly one destruction, and it happened on the message thread.
    EXPECT_EQ (onMessage.load(), 1);
    EXPECT_EQ (elsewhere.load(), 0);
}

TEST (Deliver, ResultForAVanishedRequesterStillReachesTheCallback)
{
    struct Requester
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (Requester)
    };

    auto requester = std::make_unique<Requester>();
    juce::WeakReference<Requester> weak (requester.get());
    bool called = false, requesterWasThere = true;

    // The callback captures only a weak reference; deliver still calls it after the requester is
    // gone, so checking that is left to the callback.
    t3k::deliver<int> ([&, weak] (bool, int, juce::String)
                       {
                           called = true;
                           requesterWasThere = weak != nullptr; },
                       true,
                       1,
                       {});
    // The requester is destroyed before any message is pumped.
    requester.reset();

    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return called; }));
    EXPECT_FALSE (requesterWasThere);
}

TEST (Deliver, AnswersArriveInTheOrderTheRequestsFinish)
{
    FakeService service;
    t3k::ScopedServiceConfig config { service.config() };
    // Trending answers after 800 ms, latest at once.
    service.on ("GET", "/api/v1/tones/trending", Reply::json (200, R"({"data": []})").afterMs (800));
    service.on ("GET", "/api/v1/tones/latest", Reply::json (200, R"({"data": []})"));

    juce::StringArray arrivals;
    // Three threads let both requests run at the same time.
    juce::ThreadPool pool (3);

    for (auto* path : { "/api/v1/tones/trending", "/api/v1/tones/latest" })
    {
        t3k::ResultCallback<juce::String> callback = [&arrivals] (bool ok, juce::String which, juce::String)
        { arrivals.add (which + (ok ? "" : " failed")); };

        pool.addJob ([callback, url = service.url (path), path]() mutable
                     {
                         const auto response = t3k::httpRequest (url, "GET", "Accept: application/json", {});
                         // The path serves as the delivered value, so the arrivals show which
                         // request finished.
                         t3k::deliver (std::move (callback), response.isSuccess(), juce::String (path), {}); });

        if (juce::String (path).contains ("trending"))
        {
            // Waiting until the fake has seen trending ensures it was requested before latest.
            ASSERT_TRUE (service.waitForRequests (1)); // the slower one is asked for first
        }
    }

    ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                     { return arrivals.size() == 2; },
                                     20000));
    // Latest finishes first and so arrives first, although it was asked for second.
    EXPECT_EQ (arrivals, juce::StringArray ({ "/api/v1/tones/latest", "/api/v1/tones/trending" }));
}
} // namespace
