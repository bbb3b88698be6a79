/*
 * Measures how long the message thread stays unresponsive: a background thread posts a timestamped
 * message every interval, and each one handled while recording stores its delay for maximumMs and
 * percentileMs to read.
 */
#include "PingMonitor.h"

#include <algorithm>
#include <cmath>

namespace kgmtest
{
PingMonitor::PingMonitor (int interval)
    : juce::Thread ("Ping")
    , intervalMs (interval)
{
    startThread();
}

PingMonitor::~PingMonitor()
{
    // The thread stops first, so no ping is posted after alive turns false.
    stopThread (2000);
    // Pings still queued find the monitor gone only through this flag.
    *alive = false;
}

void PingMonitor::startRecording()
{
    delaysMs.clear();
    recording = true;
}

double PingMonitor::maximumMs() const
{
    return delaysMs.empty() ? 0.0 : *std::max_element (delaysMs.begin(), delaysMs.end());
}

double PingMonitor::percentileMs (double fraction) const
{
    if (delaysMs.empty())
        return 0.0;

    auto sorted = delaysMs;
    std::sort (sorted.begin(), sorted.end());
    // Nearest rank: 10 delays at fraction 0.95 give ceil(9.5) = 10, index 9, the largest; fraction
    // 0 gives rank 0, clamped to index 0.
    const auto rank = (size_t) std::ceil (fraction * (double) sorted.size());
    return sorted[juce::jlimit ((size_t) 0, sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

void PingMonitor::run()
{
    while (! threadShouldExit())
    {
        const auto sent = juce::Time::getMillisecondCounterHiRes();
        // The lambda keeps its own share of the flag, so it can still test it after the monitor is
        // gone.
        juce::MessageManager::callAsync ([this, sent, stillAlive = alive]
                                         {
                                             if (*stillAlive && recording)
                                                 delaysMs.push_back (juce::Time::getMillisecondCounterHiRes() - sent); });
        wait (intervalMs);
    }
}
} // namespace kgmtest
