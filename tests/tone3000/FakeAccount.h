#pragma once

#include "FakeService.h"
#include "tone3000/Tokens.h"

#include <set>

namespace t3ktest
{
/** The sign-in side of the fake service: the authorisation page, the token endpoint and the
    user endpoint, installed on a FakeService.

    - GET /api/v1/oauth/authorize checks the client id, "response_type" = "code", the S256
      method, a 43-character challenge, a loopback redirect address and a state, remembers the
      challenge under a new one-time code and answers 302 to the redirect address with the code
      and the state (or the scripted variant). A bad request gets 400 and no redirect.
    - POST /api/v1/oauth/token with "authorization_code" checks the code, that the SHA-256 of
      "code_verifier" matches the challenge, the redirect address and the client id; with
      "refresh_token" it checks the refresh token and answers as scripted.
    - GET /api/v1/user answers the user only to "Authorization: Bearer <a valid access token>".

    Handlers run on the fake's connection threads; everything here is thread-safe.
*/
class FakeAccount
{
public:
    /** How the authorisation page redirects. */
    enum class Authorize
    {
        code,             // code and state
        wrongState,       // code and another state
        error,            // error=access_denied and state
        canceled,         // canceled=true and state, no code
        canceledWithCode, // code, canceled=true and state
        noCode            // the state alone
    };

    /** How the token endpoint answers a refresh. */
    enum class Refresh
    {
        rotate,             // 200: new access and refresh token, "expires_in"
        bare,               // 200: a new access token only (no refresh token, no "expires_in")
        withoutAccessToken, // 200: a refresh token but no access token
        invalidGrant,       // 400 {"error": "invalid_grant"}
        unauthorized,       // 401
        unavailable         // 503
    };

    explicit FakeAccount (FakeService& service);

    //==============================================================================
    void setAuthorize (Authorize variant);
    void setToneId (const juce::String& toneIdParameter); // sent as "tone_id" when not empty
    void setRefresh (Refresh variant);
    void setRefreshDelayMs (int milliseconds);
    void setExpiresInSeconds (int seconds);
    void setUser (const juce::String& displayName, const juce::String& username);

    /** Tokens the fake accepts, as a signed-in client holds them, expiring at `expiresAt`. */
    [[nodiscard]] t3k::Tokens issueTokens (juce::int64 expiresAt);

    /** Makes every access token issued so far invalid (the service answers 401 to them). */
    void revokeAccessTokens();

    /** True when `request` carries a valid bearer token. */
    [[nodiscard]] bool isAuthorized (const ReceivedRequest& request) const;

    //==============================================================================
    /** The token requests received, by grant type. */
    [[nodiscard]] int refreshRequests() const;
    [[nodiscard]] int codeRequests() const;

    /** What the fake refused, one line per refusal ("challenge", "redirect_uri", …). */
    [[nodiscard]] juce::StringArray refusals() const;

    /** The code the authorisation page issued last. */
    [[nodiscard]] juce::String lastCode() const;

    /** The tokens the last successful exchange or refresh issued. */
    [[nodiscard]] juce::String lastAccessToken() const;
    [[nodiscard]] juce::String lastRefreshToken() const;

private:
    struct Grant
    {
        juce::String challenge, redirectUri, clientId;
    };

    Reply authorize (const ReceivedRequest& request);
    Reply token (const ReceivedRequest& request);
    Reply user (const ReceivedRequest& request);
    Reply refuse (const juce::String& why, int status = 400);
    juce::String mintLocked (const juce::String& prefix);
    Reply issueLocked (bool withRefreshToken, bool withExpiry, bool withAccessToken);

    FakeService& service;

    mutable std::mutex mutex;
    Authorize authorizeVariant = Authorize::code;
    juce::String toneId;
    Refresh refreshVariant = Refresh::rotate;
    int refreshDelayMs = 0;
    int expiresIn = 3600;
    juce::String displayName = "Ada", username = "ada";
    std::map<juce::String, Grant> codes;
    std::set<juce::String> validAccess, validRefresh;
    juce::String lastAccess, lastRefresh, lastIssuedCode;
    juce::StringArray refused;
    int serial = 0, refreshCount = 0, codeCount = 0;
};

/** The form fields of a request body. */
[[nodiscard]] juce::StringPairArray formFields (const ReceivedRequest& request);
} // namespace t3ktest
