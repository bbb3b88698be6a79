#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace t3k
{
/** What the sign-in listener takes from one request head. A plain value. */
struct LoopbackRequest
{
    bool isCallback = false; // a GET of exactly "/callback" (letter case included)
    juce::String query;      // what follows the first "?" of the target; empty when there is none
};

/** Reads a request head as it came from the socket: the request line is the bytes up to the
    first CR LF (all of them when there is none), the target what follows its first blank up to
    the next one, the path the target up to its first "?" and the query what follows that "?".

    The bytes come from any local process, so nothing is taken on trust: a request line that is
    not well-formed UTF-8 (or holds a zero byte) is no callback, and the header lines after it
    are never read. Never reads outside the given bytes. Any thread.
*/
[[nodiscard]] LoopbackRequest parseLoopbackRequest (const void* data, std::size_t numBytes);

/** True when the bytes hold a whole request head: a blank line (CR LF CR LF) somewhere. */
[[nodiscard]] bool holdsCompleteHead (const void* data, std::size_t numBytes) noexcept;
} // namespace t3k
