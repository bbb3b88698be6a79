// fuzz_listener: the fuzzer's bytes are what a browser (or anything else on this machine)
// sends to the sign-in's loopback listener. The listener collects them until a whole head is
// there and reads them as one request; a query it hands on is read as the client reads it.

#include "FuzzSupport.h"

#include "tone3000/CallbackQuery.h"
#include "tone3000/LoopbackRequest.h"

#include <cstring>

namespace
{
//==============================================================================
// The entry points under test: the listener's check for a whole head and its reading of one
// request, on the bytes as they came from the socket.
void readRequest (const std::uint8_t* data, std::size_t size)
{
    const bool complete = t3k::holdsCompleteHead (data, size);
    kgmfuzz::require (complete == (size >= 4 && ::memmem (data, size, "\r\n\r\n", 4) != nullptr),
                      "a head is whole exactly when it holds a blank line");

    const auto request = t3k::parseLoopbackRequest (data, size);

    if (! request.isCallback)
        return;

    kgmfuzz::require (size >= 13 && std::memcmp (data, "GET /callback", 13) == 0, "only a GET of /callback is a callback");
    kgmfuzz::require (! request.query.containsChar (' ') && request.query.getNumBytesAsUTF8() < size,
                      "the query is a piece of the request line");

    // What the listener hands to the message thread, read as the client reads it.
    juce::ignoreUnused (t3k::parseCallbackQuery (request.query));
}
//==============================================================================
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    kgmfuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    readRequest (data, size);
    return 0;
}
