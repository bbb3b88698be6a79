#pragma once

#include <atomic>
#include <memory>

namespace nam
{
/** Hands whole objects (a model's forms) from a building thread to the audio thread without
    either waiting, and makes sure none is ever freed on the audio thread.

    - publish() (non-audio thread; calls serialised by the owner) offers a new object and frees
      what the audio thread has given back, and any offer it never took.
    - acquire() (audio thread, wait-free) takes the newest offer, if any, as the live object and
      gives the one it replaces back through one of two return slots.
    - settle() (non-audio thread, while the audio thread is not running) does the same hand-over
      at once and frees everything given back.

    Two return slots always suffice: the audio thread gives an object back only when it takes a
    new offer, each publish() makes at most one offer after emptying both slots, so at most two
    objects (the offer before that publish() and its own) can come back before the next one.
*/
template <typename Object>
class FormHandOver
{
public:
    FormHandOver() = default;
    FormHandOver (const FormHandOver&) = delete;
    FormHandOver& operator= (const FormHandOver&) = delete;

    /** Frees everything; the audio thread must not be running. */
    ~FormHandOver()
    {
        settle();
        release (live);
    }

    /** Offers `next` to the audio thread. Non-audio thread; calls serialised by the owner. */
    void publish (std::unique_ptr<Object> next)
    {
        freeReturned();
        newest = next.get();
        release (pending.exchange (next.release(), std::memory_order_acq_rel)); // an offer never taken
    }

    /** The live object, after taking the newest offer. Audio thread; wait-free. */
    Object* acquire() noexcept
    {
        if (pending.load (std::memory_order_relaxed) != nullptr)
        {
            if (Object* next = pending.exchange (nullptr, std::memory_order_acq_rel))
            {
                giveBack (live);
                live = next;
            }
        }
        return live;
    }

    /** Makes the newest offer live and frees everything else. Non-audio thread, while the audio
        thread is not running (a reset, the destructor). */
    Object* settle()
    {
        if (Object* next = pending.exchange (nullptr, std::memory_order_acq_rel))
        {
            release (live);
            live = next;
        }
        freeReturned();
        return live;
    }

    /** The object most recently published (live or still offered). Non-audio thread, under the
        owner's serialisation. */
    Object* latest() const noexcept { return newest; }

private:
    static void release (Object* object) { std::unique_ptr<Object> owner (object); }

    void giveBack (Object* old) noexcept
    {
        if (old == nullptr)
            return;
        for (auto& slot : returned)
        {
            Object* empty = nullptr;
            if (slot.compare_exchange_strong (empty, old, std::memory_order_release, std::memory_order_relaxed))
                return;
        }
        // Unreachable by the argument above; keeping the object is safer than freeing it here.
    }

    void freeReturned()
    {
        for (auto& slot : returned)
            release (slot.exchange (nullptr, std::memory_order_acquire));
    }

    // Raw pointers only because ownership passes through atomics; every one is freed through a
    // unique_ptr on a non-audio thread.
    std::atomic<Object*> pending { nullptr };
    std::atomic<Object*> returned[2] { { nullptr }, { nullptr } };
    Object* live = nullptr; // the audio thread's (or, while it is not running, settle()'s)
    Object* newest = nullptr;

    static_assert (std::atomic<Object*>::is_always_lock_free);
};
} // namespace nam
