#include "app/QuitSignals.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

namespace
{
/** A signal's action, put back as it was when the test ends. */
class KeptAction
{
public:
    explicit KeptAction (int signalToKeep)
        : signal (signalToKeep)
    {
        ::sigaction (signal, nullptr, &kept);
    }

    ~KeptAction() { ::sigaction (signal, &kept, nullptr); }

    KeptAction (const KeptAction&) = delete;
    KeptAction& operator= (const KeptAction&) = delete;

private:
    int signal;
    struct sigaction kept {};
};

void (*handlerOf (int signal)) (int)
{
    struct sigaction action {};
    ::sigaction (signal, nullptr, &action);
    return action.sa_handler;
}

void setHandler (int signal, void (*handler) (int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset (&action.sa_mask);
    ::sigaction (signal, &action, nullptr);
}

extern "C" void someoneElsesHandler (int) {}
} // namespace

// Ctrl+C, a logout's SIGTERM and a closed terminal's SIGHUP each become a request to quit on the
// message thread; the signals that came before it looked make one request.
TEST (QuitSignals, EachSignalBecomesOneRequestOnTheMessageThread)
{
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
    {
        const KeptAction keptInt (SIGINT), keptTerm (SIGTERM), keptHup (SIGHUP);
        setHandler (SIGINT, someoneElsesHandler); // as the framework's own handler in the program

        int requests = 0;
        bool onMessageThread = false;
        QuitSignals signals ([&]
                             {
                                 ++requests;
                                 onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread(); });
        ASSERT_TRUE (signals.isInstalled());

        // Handled at once, on this thread; heard when the message loop next runs.
        ASSERT_EQ (std::raise (signal), 0);
        ASSERT_EQ (std::raise (signal), 0);
        EXPECT_EQ (requests, 0);

        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return requests > 0; },
                                         kgmtest::eventWaitMilliseconds))
            << "signal " << signal;
        EXPECT_EQ (requests, 1) << "signal " << signal;
        EXPECT_TRUE (onMessageThread);
    }
}

// A SIGHUP or SIGTERM ignored when the program started (nohup) stays ignored, SIGINT is taken
// from the framework whatever it was, and the handlers before come back when the object goes.
TEST (QuitSignals, LeavesWhatWasIgnoredAndPutsTheEarlierHandlersBack)
{
    const KeptAction keptInt (SIGINT), keptTerm (SIGTERM), keptHup (SIGHUP);
    setHandler (SIGINT, someoneElsesHandler);
    setHandler (SIGTERM, someoneElsesHandler);
    setHandler (SIGHUP, SIG_IGN);

    {
        QuitSignals signals ([] {});
        ASSERT_TRUE (signals.isInstalled());
        EXPECT_EQ (handlerOf (SIGHUP), SIG_IGN);
        EXPECT_NE (handlerOf (SIGTERM), someoneElsesHandler);
        EXPECT_NE (handlerOf (SIGINT), someoneElsesHandler);
        EXPECT_NE (handlerOf (SIGINT), SIG_DFL);
    }

    EXPECT_EQ (handlerOf (SIGHUP), SIG_IGN);
    EXPECT_EQ (handlerOf (SIGTERM), someoneElsesHandler);
    EXPECT_EQ (handlerOf (SIGINT), someoneElsesHandler);
}
