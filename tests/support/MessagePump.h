#pragma once

#include <functional>

namespace kgmtest
{
/** Runs the message loop for about `milliseconds`. Message thread only. */
void pumpMessages (int milliseconds);

/** Runs the message loop until `done` returns true or `timeoutMilliseconds` pass;
    returns the last value of `done`. Message thread only. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMilliseconds = 5000);
} // namespace kgmtest
