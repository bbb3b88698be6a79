/*
 * Reads the request line of a raw HTTP head and tests whether a head is complete. Both search only
 * the given bytes with find(), which reports "not found" as numBytes.
 */
#include "tone3000/LoopbackRequest.h"

#include "services/UntrustedText.h"

#include <cstring>

namespace t3k
{
namespace
{
/** Where `pattern` first begins within the bytes; numBytes when it does not. */
std::size_t find (const char* bytes, std::size_t numBytes, const char* pattern) noexcept
{
    const auto length = std::strlen (pattern);

    // The bound keeps every comparison inside the bytes, so a pattern longer than the bytes is
    // never found.
    for (std::size_t i = 0; i + length <= numBytes; ++i)
        if (std::memcmp (bytes + i, pattern, length) == 0)
            return i;

    return numBytes;
}
} // namespace

LoopbackRequest parseLoopbackRequest (const void* data, std::size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    // With no CR LF, find() gives numBytes, so all the bytes form the request line. Empty bytes,
    // or a head that begins with CR LF, give length 0 and a plain LoopbackRequest.
    const auto lineLength = numBytes > 0 ? find (bytes, numBytes, "\r\n") : 0;

    if (lineLength == 0 || std::memchr (bytes, 0, lineLength) != nullptr || ! isValidUtf8 (bytes, lineLength))
        return {};

    const auto requestLine = textFromUntrustedBytes (bytes, lineLength);
    // "GET /callback?code=7 HTTP/1.1" gives the target "/callback?code=7", the path "/callback"
    // and the query "code=7".
    const auto target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
    const auto path = target.upToFirstOccurrenceOf ("?", false, false);

    LoopbackRequest request;
    request.isCallback = requestLine.startsWith ("GET ") && path == "/callback";
    request.query = target.fromFirstOccurrenceOf ("?", false, false);
    return request;
}

bool holdsCompleteHead (const void* data, std::size_t numBytes) noexcept
{
    return numBytes > 0 && find (static_cast<const char*> (data), numBytes, "\r\n\r\n") < numBytes;
}
} // namespace t3k
