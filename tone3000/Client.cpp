#include "tone3000/Client.h"

#include "services/SharedSettings.h"
#include "services/SystemBrowser.h"
#include "services/Translation.h"
#include "tone3000/CallbackQuery.h"
#include "tone3000/CaptureInfo.h"
#include "tone3000/CapturePicture.h"
#include "tone3000/Json.h"
#include "tone3000/Library.h"
#include "tone3000/ModelDownload.h"
#include "tone3000/ResponseLog.h"
#include "tone3000/ServiceConfig.h"
#include "tone3000/ToneListRequest.h"

namespace t3k
{
namespace
{
constexpr int jobStopMilliseconds = 5000;

const char* const formHeaders = "Content-Type: application/x-www-form-urlencoded\r\nAccept: application/json";

/** Runs `call` on the message thread while the client still exists. */
template <typename Call>
void handBack (juce::WeakReference<Client> client, Call&& call)
{
    juce::MessageManager::callAsync ([client, call = std::forward<Call> (call)]() mutable
                                     {
                                         if (auto* live = client.get())
                                             call (*live); });
}
} // namespace

//==============================================================================
std::shared_ptr<Client> Client::shared()
{
    static juce::SpinLock lock;
    static std::weak_ptr<Client> current;

    const juce::SpinLock::ScopedLockType held (lock);

    if (auto live = current.lock())
        return live;

    std::shared_ptr<Client> made (new Client(), &Client::release);
    current = made;
    return made;
}

void Client::release (Client* client)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        delete client;
        return;
    }

    // The last holder let go on another thread (a finished job's copy of a callback, say):
    // the client stops its own pool, which only the message thread may do.
    if (juce::MessageManager::callAsync ([client]
                                         { delete client; }))
        return;

    // The message loop has ended (process exit). A pool thread cannot wait for itself, so
    // there the client is left to the process's end.
    if (! client->pool.isPoolThread())
        delete client;
}

Client::Client()
    : tokenKeeper (cancellation, [this]
                   { sendChangeMessage(); })
{
    // Set up now, so that weak references may be taken on any thread from here on.
    masterReference.getSharedPointer (this);
    tokenKeeper.load();
}

Client::~Client()
{
    server.setCallback ({});
    server.stop();

    // Running requests end at once; their jobs then return without calling anybody.
    cancellation.cancel();
    pool.removeAllJobs (jobStopMilliseconds);

    // The jobs use the members below: the pool's threads are gone before those members.
    pool.stop();
    masterReference.clear();
}

//==============================================================================
bool Client::isSignedIn() const
{
    return tokenKeeper.isSignedIn();
}

juce::String Client::userName() const
{
    return tokenKeeper.userName();
}

void Client::storeTokens (const Tokens& tokens, bool notify)
{
    tokenKeeper.store (tokens);

    if (notify)
        sendChangeMessage();
}

juce::String Client::validAccessToken (bool force)
{
    return tokenKeeper.validAccessToken (force);
}

RequestOptions Client::requestOptions()
{
    RequestOptions options;
    options.cancellation = &cancellation;
    return options;
}

Response Client::authorizedGet (const juce::URL& address, bool anonymousAllowed)
{
    return authorizedGet (address, anonymousAllowed, {});
}

Response Client::authorizedGet (const juce::URL& address, bool anonymousAllowed, const BodySink& sink)
{
    auto token = validAccessToken (false);

    if (token.isEmpty() && ! anonymousAllowed)
    {
        Response response;
        response.status = 401;
        return response;
    }

    // The token goes to the service's own origin only; the address is parsed, not compared
    // as text, so "https://<service>:x@elsewhere/" does not pass.
    const bool mayCarryToken = isServiceAddress (address);

    auto headersFor = [mayCarryToken] (const juce::String& bearer)
    {
        juce::String headers ("Accept: application/json");

        if (bearer.isNotEmpty() && mayCarryToken)
            headers << "\r\nAuthorization: Bearer " << bearer;

        return headers;
    };

    auto options = requestOptions();
    options.bodySink = sink;

    auto response = httpRequest (address, "GET", headersFor (token), {}, options);

    if (response.status == 401 && token.isNotEmpty() && mayCarryToken)
    {
        const auto renewed = validAccessToken (true);

        if (renewed.isNotEmpty() || anonymousAllowed)
            response = httpRequest (address, "GET", headersFor (renewed), {}, options);
    }

    return response;
}

void Client::fetchUser()
{
    const auto response = authorizedGet (apiUrl ("/api/v1/user"), false);

    if (! response.isSuccess())
        return;

    const auto root = response.json();
    auto name = jsonString (root, "display_name");

    if (name.isEmpty())
        name = jsonString (root, "username");

    // A sign-out that came meanwhile keeps the name away.
    if (! tokenKeeper.setUserName (name))
        return;

    handBack (this, [name] (Client& client)
              {
                  if (! client.isSignedIn())
                      return;

                  {
                      auto settings = openSettings();
                      settings->setValue ("t3kUser", name);
                      settings->saveIfNeeded();
                  }

                  client.sendChangeMessage(); });
}

//==============================================================================
void Client::startFlow (const juce::String& prompt, const juce::String& gearKey, FlowCallback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The listener, if running, stays and serves the new flow.
    if (flowPending())
        finishFlow (FlowResult::cancelled, 0, {});

    pendingFlow = std::move (callback);

    if (! server.start())
    {
        finishFlow (FlowResult::failed, 0, i18n::tr ("Für die Anmeldung konnte kein lokaler Port geöffnet werden."));
        return;
    }

    const auto redirect = server.redirectUri();
    auto fresh = makePkce();

    if (! fresh)
    {
        server.stop();
        pkce = {};
        finishFlow (FlowResult::failed, 0, i18n::tr ("Für die Anmeldung fehlt eine sichere Zufallsquelle."));
        return;
    }

    pkce = *fresh;

    std::vector<std::pair<juce::String, juce::String>> extra;

    if (prompt.isNotEmpty())
    {
        extra.emplace_back ("prompt", prompt);
        extra.emplace_back ("preview", "true");

        if (gearKey.isNotEmpty())
            extra.emplace_back ("gears", gearKey);

        extra.emplace_back ("format", gearKey == "cab" ? "ir" : "nam");
        extra.emplace_back ("architecture", "2");
    }

    extra.emplace_back ("locale", i18n::languageCode (i18n::currentLanguage()));

    server.setCallback ([weak = juce::WeakReference<Client> (this), redirect] (juce::String query)
                        {
                            if (auto* client = weak.get())
                                client->handleRedirect (query, redirect); });

    const auto address = authorizeUrl (redirect, pkce, extra);

    // The launcher is not waited for: when it fails, this flow (known by its state) ends later,
    // unless it has ended or moved on meanwhile.
    auto browserFailed = [weak = juce::WeakReference<Client> (this), state = pkce.state]
    {
        auto* client = weak.get();

        if (client == nullptr || ! client->flowPending() || client->pkce.state != state)
            return;

        client->server.stop();
        client->finishFlow (FlowResult::failed, 0, i18n::tr ("Der Browser ließ sich nicht öffnen."));
    };

    if (! SystemBrowser::open (address.toString (true), browserFailed))
        browserFailed();
}

void Client::cancelFlow()
{
    JUCE_ASSERT_MESSAGE_THREAD

    server.stop();
    pkce = {};
    finishFlow (FlowResult::cancelled, 0, {});
}

void Client::finishFlow (FlowResult result, int toneId, const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto callback = std::exchange (pendingFlow, nullptr))
        callback (result, toneId, message);
}

void Client::handleRedirect (const juce::String& query, const juce::String& redirectUri)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Only a flow that waits for its redirect takes one: once the code is being exchanged
    // (the secrets are forgotten then), a second redirect changes nothing.
    if (! flowPending() || pkce.state.isEmpty())
        return;

    server.stop();
    const auto received = parseCallbackQuery (query);

    if (received.state != pkce.state)
    {
        finishFlow (FlowResult::failed, 0, i18n::tr ("Die Anmeldung passt nicht zu dieser Anfrage (state)."));
        return;
    }

    if (received.canceled && received.code.isEmpty())
    {
        finishFlow (FlowResult::cancelled, 0, {});
        return;
    }

    if (received.error.isNotEmpty())
    {
        finishFlow (FlowResult::failed, 0, received.error);
        return;
    }

    if (received.code.isNotEmpty())
    {
        const auto verifier = pkce.verifier;
        pkce = {};
        redeem (received.code, verifier, redirectUri, received.canceled ? 0 : received.toneId);
        return;
    }

    finishFlow (FlowResult::failed, 0, i18n::tr ("TONE3000 hat keinen Code geschickt."));
}

void Client::redeem (const juce::String& code, const juce::String& verifier, const juce::String& redirectUri, int toneId)
{
    pool.addJob ([this, weak = juce::WeakReference<Client> (this), code, verifier, redirectUri, toneId]
                 {
                     const auto response = httpRequest (apiUrl ("/api/v1/oauth/token"),
                                                        "POST",
                                                        formHeaders,
                                                        formEncode ({ { "grant_type", "authorization_code" },
                                                                      { "code", code },
                                                                      { "code_verifier", verifier },
                                                                      { "redirect_uri", redirectUri },
                                                                      { "client_id", serviceConfig().clientId } }),
                                                        requestOptions());

                     if (cancellation.isCancelled())
                         return;

                     const auto record = Tokens::fromAnswer (response.json(), {}, juce::Time::currentTimeMillis());

                     // An answer without an access token signs nobody in: it is a failure, not
                     // a success that stores an empty record.
                     if (! response.isSuccess() || ! record.isSignedIn())
                     {
                         handBack (weak, [message = errorText (response)] (Client& client)
                                   { client.finishFlow (FlowResult::failed, 0, message); });
                         return;
                     }

                     tokenKeeper.adopt (record);
                     fetchUser(); // posts the name's hand-back first, so it runs first

                     handBack (weak, [record, toneId] (Client& client)
                               {
                                   client.storeTokens (record, true);
                                   client.finishFlow (FlowResult::success, toneId, {});
                               }); });
}

//==============================================================================
juce::StringArray Client::secrets() const
{
    const auto tokens = tokenKeeper.current();
    juce::StringArray texts { tokens.accessToken, tokens.refreshToken };
    texts.removeEmptyStrings();
    return texts;
}

void Client::list (ListKind kind, const juce::String& gearKey, const juce::String& searchText, int page, ResultCallback<ToneList> callback)
{
    pool.addJob ([this, kind, gearKey, searchText, page, callback = std::move (callback)]() mutable
                 {
                     const auto response = authorizedGet (toneListUrl (kind, gearKey, searchText, page), isOpenList (kind));

                     // The client is going: nobody waits for this answer any more.
                     if (cancellation.isCancelled())
                         return;

                     if (! response.isSuccess())
                         deliver (std::move (callback), false, ToneList(), errorText (response));
                     else
                         deliver (std::move (callback), true, toneListOfAnswer (response.json(), kind, gearKey, searchText), juce::String()); });
}

void Client::tone (int toneId, ResultCallback<Tone> callback)
{
    pool.addJob ([this, toneId, callback = std::move (callback)]() mutable
                 {
                     const auto address = apiUrl ("/api/v1/tones/" + juce::String (toneId));
                     const auto response = authorizedGet (address.withParameter ("architecture", "2"), true);
                     logExchange ("tone", address, response, secrets());

                     if (cancellation.isCancelled())
                         return;

                     if (! response.isSuccess())
                         deliver (std::move (callback), false, Tone(), errorText (response));
                     else
                         deliver (std::move (callback), true, parseTone (response.json()), juce::String()); });
}

void Client::models (const Tone& of, ResultCallback<juce::Array<Model>> callback)
{
    pool.addJob ([this, toneId = of.id, isNam = of.format == "nam", callback = std::move (callback)]() mutable
                 {
                     juce::Array<Model> collected;

                     for (const juce::String architecture : { "2", "1", "custom" })
                     {
                         // Only a neural capture is asked for by architecture, and once.
                         if (! isNam && architecture != "2")
                             break;

                         auto address = apiUrl ("/api/v1/models")
                                            .withParameter ("tone_id", juce::String (toneId))
                                            .withParameter ("page_size", "100");

                         if (isNam)
                             address = address.withParameter ("architecture", architecture);

                         const auto response = authorizedGet (address, false);
                         logExchange ("models", address, response, secrets());

                         if (cancellation.isCancelled())
                             return;

                         if (! response.isSuccess())
                         {
                             deliver (std::move (callback), false, juce::Array<Model>(), errorText (response));
                             return;
                         }

                         collected.addArray (modelsOfAnswer (response.json()));

                         if (! collected.isEmpty())
                             break;
                     }

                     deliver (std::move (callback), true, std::move (collected), juce::String()); });
}

void Client::download (const Tone& of, const Model& model, ResultCallback<juce::File> callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto target = downloadTarget (of, model);
    const auto folder = target.getParentDirectory();

    fetchImage (of.images.isEmpty() ? juce::String() : of.images[0], folder, PictureSource::catalogue);

    pool.addJob ([this, tone = of, address = model.modelUrl, target, callback = std::move (callback)]() mutable
                 {
                     // The tone's description goes first (it is written to the disk, so not on
                     // the message thread); a capture without it would lose its source and
                     // licence, so a failure fails the download.
                     if (! tone.writeCaptureInfo (target.getParentDirectory()))
                     {
                         const auto info = target.getSiblingFile ("capture.json");
                         deliver (std::move (callback), false, juce::File(), i18n::trFormat ("Konnte nicht speichern: {0}", { info.getFullPathName() }));
                         return;
                     }

                     if (target.existsAsFile() && target.getSize() > 0)
                     {
                         deliver (std::move (callback), true, target, juce::String());
                         return;
                     }

                     ModelDownload file (target);

                     // The address is sent as the service gave it (a signed address must not be
                     // re-encoded); the token goes along only to the service's own origin.
                     const auto response = authorizedGet (juce::URL::createWithoutParsing (address), false, file.bodySink());

                     if (cancellation.isCancelled())
                         return;

                     if (const auto message = file.finish (response); message.isNotEmpty())
                         deliver (std::move (callback), false, juce::File(), message);
                     else
                         deliver (std::move (callback), true, target, juce::String()); });
}

void Client::fetchImage (const juce::String& address, const juce::File& toneFolder, PictureSource source)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (address.isEmpty())
        return;

    const auto pictureFile = toneFolder.getChildFile ("bild.png");

    if (pictureFile.existsAsFile())
        return;

    pool.addJob ([this, address, pictureFile, source]
                 {
                     // A picture is read up to the picture cache's limit, well below a model's.
                     auto options = requestOptions();
                     options.maxBodyBytes = Images::maxPictureBytes;

                     // A document's author chose the address: it may not reach the player's own
                     // machine or network, nor anything over plain http.
                     if (source == PictureSource::document)
                         options.reach = RequestOptions::Reach::publicOnly;

                     // Pictures live on other hosts: no Authorization header.
                     const auto response = httpRequest (juce::URL::createWithoutParsing (address), "GET", {}, {}, options);

                     if (cancellation.isCancelled() || ! response.isSuccess())
                         return;

                     if (storeCapturePicture (response.body, pictureFile))
                         juce::MessageManager::callAsync ([]
                                                          {
                                                              clearSidecarCaches();
                                                              pictureNotifier().sendChangeMessage();
                                                          }); });
}
} // namespace t3k
