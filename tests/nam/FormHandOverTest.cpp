// The hand-over of whole objects to the audio thread (nam/FormHandOver.h). Guards against a
// form lost now and then under load: the audio thread took an offer and gave the object it
// replaced back in two steps, so an object taken before one publish() could come back after
// the next had emptied the return slots, and one more found no room and was never freed.

#include "nam/FormHandOver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{
/** What became of the objects of one run. */
struct Ledger
{
    std::atomic<int> built { 0 };
    std::atomic<int> freed { 0 };
    std::atomic<int> freedOnAudioThread { 0 };
    std::atomic<std::thread::id> audioThread {};
    std::vector<int> freedIds; // single-threaded runs only
    bool keepIds = false;
};

class Probe
{
public:
    Probe (int probeId, Ledger& l)
        : id (probeId)
        , ledger (l)
    {
        ++ledger.built;
    }

    ~Probe()
    {
        ++ledger.freed;
        if (std::this_thread::get_id() == ledger.audioThread.load())
            ++ledger.freedOnAudioThread;
        if (ledger.keepIds)
            ledger.freedIds.push_back (id);
    }

    const int id;

private:
    Ledger& ledger;
};

// Publishes, acquires and settles in a long random order on one thread: the audio thread's
// object is the newest offer once it acquires, nothing is freed by an acquire, never more than
// two objects live (the audio thread's and one in the hand-over), and every one is freed once.
TEST (FormHandOver, EveryObjectIsFreedOnceAndNeverWhileInUse)
{
    Ledger ledger;
    ledger.keepIds = true;
    int made = 0;

    {
        nam::FormHandOver<Probe> handOver;
        std::mt19937 order (815);
        const Probe* inUse = nullptr;
        int newestId = -1;

        for (int step = 0; step < 20000; ++step)
        {
            switch (order() % 3)
            {
                case 0:
                    newestId = made++;
                    handOver.publish (std::make_unique<Probe> (newestId, ledger));
                    EXPECT_EQ (handOver.latest()->id, newestId);
                    break;

                case 1:
                {
                    const auto freedBefore = ledger.freed.load();
                    inUse = handOver.acquire();
                    EXPECT_EQ (ledger.freed.load(), freedBefore) << "an acquire freed an object";
                    if (newestId >= 0)
                    {
                        ASSERT_EQ (inUse->id, newestId) << "the newest offer was not taken";
                    }
                    break;
                }

                default:
                    inUse = handOver.settle();
                    if (newestId >= 0)
                    {
                        ASSERT_EQ (inUse->id, newestId);
                    }
                    break;
            }

            ASSERT_LE (ledger.built.load() - ledger.freed.load(), 2) << "step " << step;

            if (inUse != nullptr)
            {
                ASSERT_EQ (std::count (ledger.freedIds.begin(), ledger.freedIds.end(), inUse->id), 0) << "the object in use was freed";
            }
        }
    }

    EXPECT_EQ (ledger.built.load(), made);
    EXPECT_EQ (ledger.freed.load(), made);
    EXPECT_EQ (std::set<int> (ledger.freedIds.begin(), ledger.freedIds.end()).size(), (size_t) made) << "an object was freed twice";
}

// An audio thread that acquires without pause while another publishes: it never goes back to
// an older object, frees nothing, each publish() leaves at most two objects live, and all are
// freed in the end.
TEST (FormHandOver, TheAudioThreadFreesNothingAndNothingIsLost)
{
    Ledger ledger;

    {
        nam::FormHandOver<Probe> handOver;
        handOver.publish (std::make_unique<Probe> (0, ledger));
        handOver.settle();

        std::atomic<bool> stop { false };
        std::atomic<bool> wentBack { false };
        std::thread audio ([&]
                           {
            ledger.audioThread = std::this_thread::get_id();
            int lastId = 0;
            while (! stop.load())
            {
                const int id = handOver.acquire()->id;
                if (id < lastId)
                    wentBack = true;
                lastId = id;
            } });

        for (int i = 1; i <= 5000; ++i)
        {
            handOver.publish (std::make_unique<Probe> (i, ledger));
            EXPECT_LE (ledger.built.load() - ledger.freed.load(), 2);
            if (i % 16 == 0)
                std::this_thread::yield();
        }

        stop = true;
        audio.join();
        EXPECT_FALSE (wentBack.load());
    }

    EXPECT_EQ (ledger.freedOnAudioThread.load(), 0);
    EXPECT_EQ (ledger.built.load(), 5001);
    EXPECT_EQ (ledger.freed.load(), ledger.built.load());
}
} // namespace
