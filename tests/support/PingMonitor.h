#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kgmtest
{
/** Posts a message every `intervalMs` from its own thread and records, on the message thread,
    how late each one arrives while recording is on: how long the message thread could not
    answer. For benchmark programs. */
class PingMonitor : private juce::Thread
{
public:
    explicit PingMonitor (int intervalMs);
    ~PingMonitor() override;

    /** Starts a new measurement. Message thread. */
    void startRecording();

    /** Ends the measurement. Message thread. */
    void stopRecording() { recording = false; }

    /** The largest delay of the measurement; 0 without pings. Message thread. */
    [[nodiscard]] double maximumMs() const;

    /** The delay that `fraction` (0 to 1) of the measurement's pings keep to; 0 without pings.
        Message thread. */
    [[nodiscard]] double percentileMs (double fraction) const;

private:
    void run() override;

    const int intervalMs;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    bool recording = false;       // message thread
    std::vector<double> delaysMs; // message thread
};
} // namespace kgmtest
