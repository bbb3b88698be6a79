// Built into the standalone program of a sanitizer build only (kgm_add_planted_reports), never
// into a normal one: the tests of the sanitizer suite itself make the real program commit one
// fault, to see that the test that started it fails. KGM_PLANT_SANITIZER_REPORT names the fault.
// As the program starts:
//   undefined   a signed integer overflow (UndefinedBehaviorSanitizer)
//   address     a read past the end of a heap block (AddressSanitizer)
//   leak        4 KiB allocated and dropped, reported by the leak check at a normal exit
//   race        two threads writing one int without a lock (ThreadSanitizer)
// While it runs, from a timer three seconds after its window shows (plantLateReports):
//   late-race   as race
//   late-leak   as leak
//   audio-race  the audio callback writes one int on every call, and from then on a thread of
//               the plant's writes it too, neither ordered before the other (ThreadSanitizer);
//               without an audio callback that runs, nothing is reported
// The program then goes on (as far as its sanitizer lets it). Any other value plants nothing.

#include "PlantedReports.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace
{
volatile int overflowing = std::numeric_limits<int>::max();
volatile int raced = 0;
void* volatile leaked = nullptr;

void overflowAnInt()
{
    int value = overflowing;
    ++value;
    overflowing = value;
}

void readPastAHeapBlock()
{
    const std::vector<char> block (16, 'x');
    const volatile char* bytes = block.data();
    [[maybe_unused]] const char beyond = bytes[block.size()];
}

void leakFourKibibytes()
{
    // Held by a global until it is filled, so that the allocation is made; then nothing points
    // at it any more.
    leaked = std::malloc (4096);
    std::memset (leaked, 0x5a, 4096);
    leaked = nullptr;
}

/** A release store that no other thread reads: it orders nothing, but ThreadSanitizer counts a
    new moment of this thread's from it. A thread takes over the counter of one that ended
    before it, and a write in a moment that other threads already know of (through the thread
    that ended) would look ordered before theirs: a write after this is news to all of them. */
void beginAMomentOfItsOwn()
{
    thread_local std::atomic<int> moments { 0 };
    moments.store (moments.load (std::memory_order_relaxed) + 1, std::memory_order_release);
}

void raceTwoThreads()
{
    // Neither write is ordered before the other: no lock, no atomic between them, both threads
    // started before either is joined. The first lives on until the second has written (the
    // flag orders the second's write before the first's end only), so that the second never
    // takes over the first's counter.
    std::atomic<bool> secondWrote { false };
    std::thread first ([&secondWrote]
                       {
                           beginAMomentOfItsOwn();
                           raced = raced + 1;

                           while (! secondWrote.load (std::memory_order_acquire))
                               std::this_thread::yield(); });
    std::thread second ([&secondWrote]
                        {
                            beginAMomentOfItsOwn();
                            raced = raced + 2;
                            secondWrote.store (true, std::memory_order_release); });
    first.join();
    second.join();
}

bool plantReport()
{
    const char* fault = std::getenv ("KGM_PLANT_SANITIZER_REPORT");

    if (fault == nullptr)
        return false;

    if (std::strcmp (fault, "undefined") == 0)
        overflowAnInt();
    else if (std::strcmp (fault, "address") == 0)
        readPastAHeapBlock();
    else if (std::strcmp (fault, "leak") == 0)
        leakFourKibibytes();
    else if (std::strcmp (fault, "race") == 0)
        raceTwoThreads();
    else
        return false;

    return true;
}

[[maybe_unused]] const bool planted = plantReport();

/** What plantLateReports starts: the timer, and for audio-race the device manager's second
    audio callback and the thread that writes against it. */
class LateReports final : public juce::Timer
    , private juce::AudioIODeviceCallback
{
public:
    enum class Fault
    {
        race,
        leak,
        audioRace
    };

    LateReports (Fault faultToCommit, juce::AudioDeviceManager& deviceManager)
        : fault (faultToCommit)
        , devices (deviceManager)
    {
        if (fault == Fault::audioRace)
            devices.addAudioCallback (this);

        startTimer (3000);
    }

    ~LateReports() override
    {
        stopTimer();
        stopWriting = true;

        if (writer.joinable())
            writer.join();

        if (fault == Fault::audioRace)
            devices.removeAudioCallback (this);
    }

private:
    void timerCallback() override
    {
        stopTimer();

        switch (fault)
        {
            case Fault::race:
                raceTwoThreads();
                break;
            case Fault::leak:
                leakFourKibibytes();
                break;
            case Fault::audioRace:
                // Its only tie to the other threads is a relaxed flag: nothing orders its
                // writes and the audio thread's.
                writer = std::thread ([this]
                                      {
                                          while (! stopWriting.load (std::memory_order_relaxed))
                                          {
                                              beginAMomentOfItsOwn();
                                              raced = raced + 2;
                                              std::this_thread::sleep_for (std::chrono::milliseconds (5));
                                          } });
                break;
        }
    }

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        raced = raced + 1;

        // The device manager adds this callback's outputs to the program's: silence.
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                std::memset (outputs[channel], 0, sizeof (float) * (size_t) numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    const Fault fault;
    juce::AudioDeviceManager& devices;
    std::atomic<bool> stopWriting { false };
    std::thread writer;
};
} // namespace

std::unique_ptr<juce::Timer> kgmtest::plantLateReports (juce::AudioDeviceManager& devices)
{
    const char* fault = std::getenv ("KGM_PLANT_SANITIZER_REPORT");

    if (fault == nullptr)
        return nullptr;

    if (std::strcmp (fault, "late-race") == 0)
        return std::make_unique<LateReports> (LateReports::Fault::race, devices);
    if (std::strcmp (fault, "late-leak") == 0)
        return std::make_unique<LateReports> (LateReports::Fault::leak, devices);
    if (std::strcmp (fault, "audio-race") == 0)
        return std::make_unique<LateReports> (LateReports::Fault::audioRace, devices);

    return nullptr;
}
