#pragma once

#include <functional>

namespace kgmtest
{
/** How long a test waits for an event another thread signals (a worker held, a host
    stopped). Only a failing test waits this long; a sanitizer build on a machine busy with
    other builds and tests can take tens of seconds to get there. */
constexpr int eventWaitMilliseconds = 60000;

/** Runs the message loop for about `milliseconds`. Message thread only. */
void pumpMessages (int milliseconds);

/** Runs the message loop until `done` returns true or `timeoutMilliseconds` pass;
    returns the last value of `done`. The deadline only bounds a failing test: it returns as
    soon as `done` holds, so the default allows for a machine busy with other builds and tests.
    Message thread only. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMilliseconds = 30000);

/** Runs the message loop until every message posted before this call has been handled (a
    message posted now comes after them); false when that took longer than the timeout.
    Message thread only. */
bool pumpPostedMessages (int timeoutMilliseconds = 30000);
} // namespace kgmtest
