#pragma once

#include "tone3000/Cancellation.h"
#include "tone3000/Delivery.h"
#include "tone3000/HttpRequest.h"
#include "tone3000/Images.h"
#include "tone3000/LoopbackServer.h"
#include "tone3000/Model.h"
#include "tone3000/Pkce.h"
#include "tone3000/TokenKeeper.h"
#include "tone3000/ToneList.h"
#include "tone3000/WorkerPool.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace t3k
{
/** The program's one connection to the TONE3000 service, shared by the whole process.

    shared() hands out the live client, or makes one when no holder keeps one alive; the client
    reads the user's tokens from the shared settings when it is made. It owns the worker pool
    "TONE3000" (three threads) on which every request runs, the catalogue's picture cache, the
    sign-in listener and the state of a running sign-in, and it announces every change of the
    sign-in state and of the user's name as a juce::ChangeBroadcaster (on the message thread).

    Every request runs with the client's one Cancellation: when the client goes, the running
    requests end at once and their callers hear nothing. Results reach the message thread only;
    callbacks never run on a pool thread.
*/
class Client : public juce::ChangeBroadcaster
{
public:
    using Tokens = t3k::Tokens;

    /** How a sign-in ended. */
    enum class FlowResult
    {
        success = 0,   // tokens received and stored
        cancelled = 1, // the user, or a newer sign-in, cancelled it
        failed = 2     // the message says why
    };

    /** (outcome, picked tone's number or 0, message: empty unless failed). */
    using FlowCallback = std::function<void (FlowResult, int, juce::String)>;

    /** The live client, or a new one that has read the stored tokens. The client is destroyed
        on the message thread when the last holder lets go (a release on another thread hands
        the destruction to the message thread). Message thread. */
    [[nodiscard]] static std::shared_ptr<Client> shared();

    /** Stops the listener, cancels every running request, drops the queued jobs and waits for
        the pool's threads; a waiting sign-in callback is dropped uncalled. Message thread. */
    ~Client() override;

    //==============================================================================
    /** True while an access token is held. Any thread. */
    [[nodiscard]] bool isSignedIn() const;

    /** The signed-in user's name; empty while none has arrived. Any thread. */
    [[nodiscard]] juce::String userName() const;

    /** Makes `tokens` current and stores them sealed (or, for an empty record, removes
        "t3kTokens" and "t3kUser"); announces the change when `notify` is true. Signing out is
        an empty record with `notify`. Message thread when notifying, else any thread. */
    void storeTokens (const Tokens& tokens, bool notify);

    /** Sends a GET that carries the user's bearer token when the address has the service's own
        scheme, host and port and no user-info part; to any other address the same GET goes
        without it. Without a token, a request that needs one is answered 401 without being
        sent. A 401 to a request that carried the token forces one refresh and one repetition.
        Worker threads of the pool: it blocks. */
    [[nodiscard]] Response authorizedGet (const juce::URL& address, bool anonymousAllowed);

    /** An access token fit for a request, refreshed first when it runs out within 60 s (or at
        once with `force`); empty when signed out or the refresh failed. Worker threads. */
    [[nodiscard]] juce::String validAccessToken (bool force);

    //==============================================================================
    /** Starts a sign-in in the system browser (OAuth 2 authorisation code with PKCE through
        the loopback listener). An empty `prompt` signs in; "select_tone" lets the user pick a
        capture of the catalogue, of the gear `gearKey` when that is not empty. A flow still
        pending ends as cancelled first. The outcome arrives through `callback`, exactly once,
        on the message thread: before this returns when the listener or the browser's launcher
        cannot be started, later when the launcher reports a failure. Message thread. */
    void startFlow (const juce::String& prompt, const juce::String& gearKey, FlowCallback callback);

    /** True while a sign-in's callback waits. Message thread. */
    [[nodiscard]] bool flowPending() const noexcept { return pendingFlow != nullptr; }

    /** Stops the listener, forgets the flow's secrets and ends the pending flow as cancelled
        (its callback runs at once). Message thread. */
    void cancelFlow();

    /** Calls the waiting sign-in callback, if any, with the outcome; the callback is taken out
        first, so it may start a new flow. Message thread. */
    void finishFlow (FlowResult result, int toneId, const juce::String& message);

    //==============================================================================
    /** Fetches one page of a tone list, narrowed by a gear key and a search text (see
        toneListUrl()); trending and latest go without sign-in and are filtered here, the user's
        lists need it (signed out they fail with the sign-in text without a request). `callback`
        gets (true, the page, "") or (false, an empty page 1 of 1, the error text). Message
        thread; returns at once. */
    void list (ListKind kind, const juce::String& gearKey, const juce::String& searchText, int page, ResultCallback<ToneList> callback);

    /** Fetches one tone by its number (no sign-in needed); a 200 that is not a tone object
        gives a tone with default fields. Logged as "tone". Message thread; returns at once. */
    void tone (int toneId, ResultCallback<Tone> callback);

    /** Fetches the models of a tone (sign-in needed): for a "nam" tone the architectures "2",
        "1" and "custom" in turn until an answer holds models, else one request without an
        architecture. Each exchange is logged as "models". Message thread; returns at once. */
    void models (const Tone& tone, ResultCallback<juce::Array<Model>> callback);

    /** Stores a model of a tone in the library: asks for the tone's picture at once and, on a
        worker, writes "capture.json" (a failure fails the download: "Konnte nicht speichern"
        with its path); delivers an existing non-empty file without a request; otherwise
        streams the file (sign-in needed) into a part file that takes the target's name only
        when complete. `callback` gets (true, the file, "") or (false, {}, the error text), always
        after this returned. Message thread. */
    void download (const Tone& tone, const Model& model, ResultCallback<juce::File> callback);

    /** Where a picture's address comes from. */
    enum class PictureSource
    {
        catalogue, // the service listed it
        document   // a project or preset names it: fetched with RequestOptions::Reach::publicOnly
    };

    /** Fetches a tone's picture into `toneFolder`/"bild.png" unless the address is empty or that
        file exists; on success the sidecar caches are emptied and pictureNotifier() announces
        it. Nothing is reported otherwise, also not when `source` refuses the address. Message
        thread; returns at once. */
    void fetchImage (const juce::String& address, const juce::File& toneFolder, PictureSource source);

    /** True while no request, download or picture fetch is queued or running. Any thread. */
    [[nodiscard]] bool isIdle() const { return pool.numJobs() == 0; }

    //==============================================================================
    /** The catalogue's picture cache. Any thread. */
    [[nodiscard]] Images& images() noexcept { return pictureCache; }

private:
    Client();

    static void release (Client* client);

    using BodySink = std::function<bool (const void*, size_t)>;

    [[nodiscard]] Response authorizedGet (const juce::URL& address, bool anonymousAllowed, const BodySink& sink);
    [[nodiscard]] RequestOptions requestOptions();
    void fetchUser();
    void handleRedirect (const juce::String& query, const juce::String& redirectUri);
    void redeem (const juce::String& code, const juce::String& verifier, const juce::String& redirectUri, int toneId);
    [[nodiscard]] juce::StringArray secrets() const;

    Images pictureCache;
    Cancellation cancellation; // ends every running request when the client goes
    WorkerPool pool { "TONE3000", 3 };
    TokenKeeper tokenKeeper;
    LoopbackServer server;
    Pkce pkce;                // message thread; empty while no flow waits for its redirect
    FlowCallback pendingFlow; // message thread

    JUCE_DECLARE_WEAK_REFERENCEABLE (Client)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Client)
};
} // namespace t3k
