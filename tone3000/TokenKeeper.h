#pragma once

#include "tone3000/Tokens.h"

#include <functional>
#include <mutex>

namespace t3k
{
class Cancellation;

/** The user's tokens in memory and in the shared settings file, and their refresh.

    The tokens and the user's name sit under one critical section that is never held across a
    request or a file access. A refresh runs under its own mutex (always taken first), so that
    several threads that find the token stale at once cause one refresh request. Every change
    that does not come from a refresh (a sign-in, a sign-out, a refused refresh) raises a
    generation number; a refresh stores its result only while the generation it started with
    is current, so a sign-out during a refresh ends signed out.

    Before it asks the service, a refresh reads the stored tokens again: another process of
    the program may have refreshed (and so replaced the refresh token) already. A refused
    refresh removes the stored tokens only while they still hold the refused refresh token.
    Settings changes of the tokens hold one access to the shared settings from before the
    memory change until the change is recorded, so memory and this process's reads never
    disagree; the file follows in the background.
*/
class TokenKeeper
{
public:
    /** `cancellation` (borrowed; must outlive this object) ends a running refresh request.
        `onSignedOut` is called, on the refreshing worker thread, after a refresh was refused and
        has signed the user out. */
    TokenKeeper (Cancellation& cancellation, std::function<void()> onSignedOut);

    //==============================================================================
    /** Reads the tokens and "t3kUser" from the settings; writes a value stored in clear back
        protected. Message thread (the client's constructor). */
    void load();

    /** A copy of the current tokens. Any thread. */
    [[nodiscard]] Tokens current() const;

    /** True while the access token is not empty. Any thread. */
    [[nodiscard]] bool isSignedIn() const;

    /** The signed-in user's name; empty while none has arrived. Any thread. */
    [[nodiscard]] juce::String userName() const;

    /** Makes `tokens` current (a signed-out record also empties the name) and stores it: sealed
        under "t3kTokens", or with "t3kTokens" and "t3kUser" removed. Any thread. */
    void store (const Tokens& tokens);

    /** Makes `tokens` current in memory only (a sign-in whose tokens are stored a moment later
        on the message thread). Any thread. */
    void adopt (const Tokens& tokens);

    /** Sets the user's name in memory while signed in; false (and nothing set) when signed
        out. Any thread. */
    bool setUserName (const juce::String& name);

    //==============================================================================
    /** An access token fit for a request, refreshing it first when it runs out within 60 s
        (or at once when `force` is true); empty when signed out or the refresh failed.
        Worker threads: it may send a request. */
    [[nodiscard]] juce::String validAccessToken (bool force);

    /** Refreshes the access token unless another thread or process did so meanwhile; true when
        a fresh token is held afterwards. Worker threads: it may send a request. */
    bool refreshNow();

private:
    void signOutAfterRefusal (const Tokens& refused, juce::uint64 generation);

    Cancellation& cancellation;
    std::function<void()> onSignedOut;

    std::mutex refreshMutex; // held across a whole refresh; taken before tokenLock
    juce::CriticalSection tokenLock;
    Tokens tokens;               // guarded by tokenLock
    juce::String user;           // guarded by tokenLock
    juce::uint64 generation = 0; // guarded by tokenLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TokenKeeper)
};
} // namespace t3k
