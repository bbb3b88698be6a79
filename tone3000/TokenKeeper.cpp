#include "tone3000/TokenKeeper.h"

#include "services/SharedSettings.h"
#include "tone3000/HttpRequest.h"
#include "tone3000/ServiceConfig.h"

namespace t3k
{
namespace
{
const char* const userKey = "t3kUser";

juce::int64 now() noexcept
{
    return juce::Time::currentTimeMillis();
}
} // namespace

TokenKeeper::TokenKeeper (Cancellation& cancellationToUse, std::function<void()> onSignedOutToUse)
    : cancellation (cancellationToUse)
    , onSignedOut (std::move (onSignedOutToUse))
{
}

void TokenKeeper::load()
{
    auto settings = openSettings();
    bool storedInClear = false;
    const auto loaded = Tokens::load (*settings, &storedInClear);
    const auto name = settings->getValue (userKey, {});

    {
        const juce::ScopedLock lock (tokenLock);
        tokens = loaded;
        user = name;
        ++generation;
    }

    // A value an earlier version wrote in clear is written back sealed (or, holding no access
    // token, removed): the clear refresh token must not stay in the file.
    if (storedInClear)
        Tokens::store (*settings, loaded);
}

Tokens TokenKeeper::current() const
{
    const juce::ScopedLock lock (tokenLock);
    return tokens;
}

bool TokenKeeper::isSignedIn() const
{
    const juce::ScopedLock lock (tokenLock);
    return tokens.isSignedIn();
}

juce::String TokenKeeper::userName() const
{
    const juce::ScopedLock lock (tokenLock);
    return user;
}

void TokenKeeper::store (const Tokens& record)
{
    // The settings access first: a refresh that stores at the same moment cannot slip its
    // change between this memory change and this one.
    auto settings = openSettings();

    {
        const juce::ScopedLock lock (tokenLock);
        tokens = record;
        ++generation;

        if (! record.isSignedIn())
            user = {};
    }

    Tokens::store (*settings, record);
}

void TokenKeeper::adopt (const Tokens& record)
{
    const juce::ScopedLock lock (tokenLock);
    tokens = record;
    ++generation;
}

bool TokenKeeper::setUserName (const juce::String& name)
{
    const juce::ScopedLock lock (tokenLock);

    if (! tokens.isSignedIn())
        return false;

    user = name;
    return true;
}

juce::String TokenKeeper::validAccessToken (bool force)
{
    const auto held = current();

    if (! held.isSignedIn())
        return {};

    if (force)
    {
        // Only the token that was refused is made stale; another thread may have replaced it.
        const juce::ScopedLock lock (tokenLock);

        if (tokens.accessToken == held.accessToken)
            tokens.expiresAt = 0;
    }
    else if (held.isFreshAt (now()))
    {
        return held.accessToken;
    }

    if (! refreshNow())
        return {};

    return current().accessToken;
}

bool TokenKeeper::refreshNow()
{
    const std::lock_guard<std::mutex> refreshing (refreshMutex);

    Tokens held;
    juce::uint64 startGeneration = 0;

    {
        const juce::ScopedLock lock (tokenLock);
        held = tokens;
        startGeneration = generation;
    }

    if (! held.isSignedIn())
        return false;

    if (now() < held.expiresAt - 60000)
        return true; // another thread refreshed meanwhile

    // Another process of the program may have refreshed already: its tokens are in the
    // settings, and the refresh token held here may no longer be valid.
    {
        auto settings = openSettings();
        const auto stored = Tokens::load (*settings);

        if (stored.isSignedIn() && stored.accessToken != held.accessToken)
        {
            const juce::ScopedLock lock (tokenLock);

            if (generation != startGeneration)
                return tokens.isSignedIn() && now() < tokens.expiresAt - 60000;

            tokens = stored;
            held = stored;
        }
    }

    if (now() < held.expiresAt - 60000)
        return true;

    const auto config = serviceConfig();
    RequestOptions options;
    options.cancellation = &cancellation;

    const auto response = httpRequest (apiUrl ("/api/v1/oauth/token"),
                                       "POST",
                                       "Content-Type: application/x-www-form-urlencoded\r\nAccept: application/json",
                                       formEncode ({ { "grant_type", "refresh_token" },
                                                     { "refresh_token", held.refreshToken },
                                                     { "client_id", config.clientId } }),
                                       options);

    if (response.isSuccess())
    {
        const auto fresh = Tokens::fromAnswer (response.json(), held.refreshToken, now());

        // A success without an access token leaves nothing to sign in with: the user is signed
        // out and told so, as after a refused refresh.
        if (! fresh.isSignedIn())
        {
            signOutAfterRefusal (held, startGeneration);
            return false;
        }

        auto settings = openSettings();

        {
            const juce::ScopedLock lock (tokenLock);

            // A sign-out or a new sign-in overtook this refresh: its tokens are dropped.
            if (generation != startGeneration)
                return false;

            tokens = fresh;
        }

        Tokens::store (*settings, fresh);
        return true;
    }

    if (response.status == 400 || response.status == 401)
        signOutAfterRefusal (held, startGeneration);

    // Any other failure keeps the tokens: a later request tries again.
    return false;
}

void TokenKeeper::signOutAfterRefusal (const Tokens& refused, juce::uint64 startGeneration)
{
    auto settings = openSettings();

    {
        const juce::ScopedLock lock (tokenLock);

        if (generation != startGeneration)
            return; // a sign-in or sign-out came first; it stands

        tokens = {};
        user = {};
        ++generation;
    }

    // Another process may have stored newer tokens meanwhile: those stay.
    const auto stored = Tokens::load (*settings);

    if (! stored.isSignedIn() || stored.refreshToken == refused.refreshToken)
        Tokens::store (*settings, {});

    settings.reset();

    if (onSignedOut)
        onSignedOut();
}
} // namespace t3k
