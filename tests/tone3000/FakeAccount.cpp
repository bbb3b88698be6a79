/*
 * A fake sign-in and token endpoint for tests, registered on a FakeService when it is constructed.
 * It provides an authorize route that checks the request and redirects with a code, a token route
 * for code and refresh grants, and a user route guarded by a Bearer token. Codes and tokens are
 * minted under one mutex into a map and two sets, so request handlers and test threads can both
 * query them, while the setters choose how the next answers behave. Each refusal's reason is
 * recorded for refusals(), and counters let tests see how many code and refresh grants were asked
 * for.
 */
#include "FakeAccount.h"

#include "tone3000/Pkce.h"

namespace t3ktest
{
// Splits an urlencoded body at "&" and each pair at its first "=", unescaping both halves. A pair
// without "=" becomes a key with an empty value, empty pairs are skipped, and a repeated key keeps
// its last value.
juce::StringPairArray formFields (const ReceivedRequest& request)
{
    juce::StringPairArray fields;

    for (auto& pair : juce::StringArray::fromTokens (request.bodyText(), "&", {}))
        if (pair.isNotEmpty())
            fields.set (juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false)),
                        juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false)));

    return fields;
}

FakeAccount::FakeAccount (FakeService& serviceToUse)
    : service (serviceToUse)
{
    // The handlers capture this, so the account must outlive any request the service can still
    // dispatch to them.
    service.on ("GET", "/api/v1/oauth/authorize", [this] (const ReceivedRequest& r)
                { return authorize (r); });
    service.on ("POST", "/api/v1/oauth/token", [this] (const ReceivedRequest& r)
                { return token (r); });
    service.on ("GET", "/api/v1/user", [this] (const ReceivedRequest& r)
                { return user (r); });
}

void FakeAccount::setAuthorize (Authorize variant)
{
    const std::lock_guard<std::mutex> lock (mutex);
    authorizeVariant = variant;
}

void FakeAccount::setToneId (const juce::String& toneIdParameter)
{
    const std::lock_guard<std::mutex> lock (mutex);
    toneId = toneIdParameter;
}

void FakeAccount::setRefresh (Refresh variant)
{
    const std::lock_guard<std::mutex> lock (mutex);
    refreshVariant = variant;
}

void FakeAccount::setRefreshDelayMs (int milliseconds)
{
    const std::lock_guard<std::mutex> lock (mutex);
    refreshDelayMs = milliseconds;
}

void FakeAccount::setExpiresInSeconds (int seconds)
{
    const std::lock_guard<std::mutex> lock (mutex);
    expiresIn = seconds;
}

void FakeAccount::setUser (const juce::String& display, const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (mutex);
    displayName = display;
    username = name;
}

// Lets a test start signed in: the pair is registered as valid just like tokens issued over the
// token route.
t3k::Tokens FakeAccount::issueTokens (juce::int64 expiresAt)
{
    const std::lock_guard<std::mutex> lock (mutex);
    t3k::Tokens tokens;
    tokens.accessToken = mintLocked ("access");
    tokens.refreshToken = mintLocked ("refresh");
    tokens.expiresAt = expiresAt;
    validAccess.insert (tokens.accessToken);
    validRefresh.insert (tokens.refreshToken);
    return tokens;
}

void FakeAccount::revokeAccessTokens()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Every access token issued so far then fails isAuthorized. Refresh tokens stay valid, so a
    // refresh can still recover.
    validAccess.clear();
}

bool FakeAccount::isAuthorized (const ReceivedRequest& request) const
{
    const auto header = request.header ("Authorization");
    const std::lock_guard<std::mutex> lock (mutex);
    // substring (7) drops the seven characters of "Bearer ", leaving only the token to look up.
    return header.startsWith ("Bearer ") && validAccess.count (header.substring (7)) > 0;
}

int FakeAccount::refreshRequests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return refreshCount;
}

int FakeAccount::codeRequests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return codeCount;
}

juce::StringArray FakeAccount::refusals() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return refused;
}

juce::String FakeAccount::lastCode() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return lastIssuedCode;
}

juce::String FakeAccount::lastAccessToken() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return lastAccess;
}

juce::String FakeAccount::lastRefreshToken() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return lastRefresh;
}

// The caller must hold the mutex, because serial is shared by every prefix. For example, minting a
// code and then an access token gives them serials 1 and 2.
juce::String FakeAccount::mintLocked (const juce::String& prefix)
{
    return prefix + "-" + juce::String (++serial) + "-" + juce::Uuid().toString();
}

// Takes the lock only to record the reason and releases it before building the reply. Callers must
// not hold the mutex when calling this, since std::mutex is not recursive.
Reply FakeAccount::refuse (const juce::String& why, int status)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        refused.add (why);
    }

    return Reply::json (status, "{\"error\": \"invalid_request\", \"error_description\": \"" + why + "\"}");
}

Reply FakeAccount::authorize (const ReceivedRequest& request)
{
    const auto clientId = request.queryValue ("client_id");
    const auto redirectUri = request.queryValue ("redirect_uri");
    const auto challenge = request.queryValue ("code_challenge");
    const auto state = request.queryValue ("state");

    // The checks run in this order and only the first failure is recorded, so a wrong client_id
    // hides a bad challenge.
    if (clientId != service.config().clientId)
        return refuse ("client_id");

    if (request.queryValue ("response_type") != "code")
        return refuse ("response_type");

    // An S256 challenge is 32 bytes in unpadded base64url, which is 43 characters; any other
    // length is refused.
    if (request.queryValue ("code_challenge_method") != "S256" || challenge.length() != 43)
        return refuse ("code_challenge");

    if (! redirectUri.startsWith ("http://127.0.0.1:") || ! redirectUri.endsWith ("/callback"))
        return refuse ("redirect_uri");

    if (state.isEmpty())
        return refuse ("state");

    const std::lock_guard<std::mutex> lock (mutex);
    // A code is minted and stored for every variant, including the error and canceled ones, so
    // lastCode() is set even when the redirect carries no code.
    const auto code = mintLocked ("code");
    codes[code] = { challenge, redirectUri, clientId };
    lastIssuedCode = code;

    juce::StringArray query;

    // wrongState still sends a valid code; only the state echoed below differs.
    switch (authorizeVariant)
    {
        case Authorize::code:
            query.add ("code=" + code);
            break;
        case Authorize::wrongState:
            query.add ("code=" + code);
            break;
        case Authorize::error:
            query.add ("error=access_denied");
            break;
        case Authorize::canceled:
            query.add ("canceled=true");
            break;
        case Authorize::canceledWithCode:
            query.add ("code=" + code);
            query.add ("canceled=true");
            break;
        case Authorize::noCode:
            break;
    }

    if (toneId.isNotEmpty())
        query.add ("tone_id=" + juce::URL::addEscapeChars (toneId, true));

    // The state is echoed escaped, with "not-" prefixed for wrongState so the client receives a
    // state it did not send.
    query.add ("state=" + juce::URL::addEscapeChars (authorizeVariant == Authorize::wrongState ? "not-" + state : state, true));
    return Reply::redirect (302, redirectUri + "?" + query.joinIntoString ("&"));
}

// The caller holds the mutex. Each requested token is minted, marked valid and remembered for
// lastAccessToken or lastRefreshToken, and the flags let a grant leave parts out of the answer.
Reply FakeAccount::issueLocked (bool withRefreshToken, bool withExpiry, bool withAccessToken)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("token_type", "Bearer");

    if (withAccessToken)
    {
        lastAccess = mintLocked ("access");
        validAccess.insert (lastAccess);
        object->setProperty ("access_token", lastAccess);
    }

    if (withRefreshToken)
    {
        lastRefresh = mintLocked ("refresh");
        validRefresh.insert (lastRefresh);
        object->setProperty ("refresh_token", lastRefresh);
    }

    if (withExpiry)
        object->setProperty ("expires_in", expiresIn);

    return Reply::json (200, juce::JSON::toString (juce::var (object.release()), true));
}

Reply FakeAccount::token (const ReceivedRequest& request)
{
    const auto fields = formFields (request);

    if (request.header ("Content-Type") != "application/x-www-form-urlencoded")
        return refuse ("content-type");

    if (fields["client_id"] != service.config().clientId)
        return refuse ("client_id");

    if (fields["grant_type"] == "authorization_code")
    {
        // A unique_lock is used so it can be released before refuse, which takes the same mutex.
        std::unique_lock<std::mutex> lock (mutex);
        // Counted even when the code is then refused.
        ++codeCount;

        const auto found = codes.find (fields["code"]);

        if (found == codes.end())
        {
            lock.unlock();
            return refuse ("code");
        }

        const auto grant = found->second;
        codes.erase (found); // one use only

        // The code is already spent at this point, so retrying it with the right verifier is
        // refused as "code".
        if (t3k::codeChallenge (fields["code_verifier"]) != grant.challenge)
        {
            lock.unlock();
            return refuse ("challenge");
        }

        if (fields["redirect_uri"] != grant.redirectUri)
        {
            lock.unlock();
            return refuse ("redirect_uri");
        }

        return issueLocked (true, true, true);
    }

    if (fields["grant_type"] != "refresh_token")
        return refuse ("grant_type");

    std::unique_lock<std::mutex> lock (mutex);
    // Counted before the variant is applied, so refreshRequests includes refused refreshes too.
    ++refreshCount;
    const auto variant = refreshVariant;
    const auto delay = refreshDelayMs;
    // Whether the token is known matters only to rotate and bare; the other variants answer
    // without looking at it.
    const bool known = validRefresh.count (fields["refresh_token"]) > 0;

    Reply reply;

    switch (variant)
    {
        case Refresh::rotate:
            if (! known)
                reply = Reply::json (400, R"({"error": "invalid_grant"})");
            else
            {
                // Rotation: the refresh token just used stops being valid and a fresh pair
                // replaces it.
                validRefresh.erase (fields["refresh_token"]);
                reply = issueLocked (true, true, true);
            }
            break;
        case Refresh::bare:
            // bare issues only an access token, with neither a refresh token nor expires_in.
            reply = known ? issueLocked (false, false, true) : Reply::json (400, R"({"error": "invalid_grant"})");
            break;
        case Refresh::withoutAccessToken:
            // Issued whether or not the refresh token is known, with a refresh token and expiry
            // but no access token.
            reply = issueLocked (true, true, false);
            break;
        case Refresh::invalidGrant:
            reply = Reply::json (400, R"({"error": "invalid_grant"})");
            break;
        case Refresh::unauthorized:
            reply = Reply::json (401, R"({"error": "invalid_client"})");
            break;
        case Refresh::unavailable:
            reply = Reply::json (503, R"({"message": "maintenance"})");
            break;
    }

    // The delay set by setRefreshDelayMs applies to every refresh reply, refusals included.
    return reply.afterMs (delay);
}

Reply FakeAccount::user (const ReceivedRequest& request)
{
    // isAuthorized takes the mutex itself, so it must run before the lock below.
    if (! isAuthorized (request))
        return Reply::json (401, R"({"error": "unauthorized"})");

    const std::lock_guard<std::mutex> lock (mutex);
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("display_name", displayName);
    object->setProperty ("username", username);
    return Reply::json (200, juce::JSON::toString (juce::var (object.release()), true));
}
} // namespace t3ktest
