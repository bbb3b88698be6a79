#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace nam
{
/** Hands whole objects (a model's forms) from a building thread to the audio thread without
    either waiting, and makes sure none is ever freed on the audio thread.

    One atomic cell holds either the newest offer or the object the audio thread gave back for
    it (marked by the lowest bit of its address):
    - publish() (non-audio thread; calls serialised by the owner) puts a new offer in the cell
      and frees what it replaces: an offer never taken, or an object given back.
    - acquire() (audio thread, wait-free) swaps the live object for the offer in one
      compare-and-swap. Taking and giving back are one step, so nothing comes back after a
      publish() that should have freed it (as two steps, an object taken before one publish()
      could be given back after the next, into a place none would free).
    - settle() (non-audio thread, while the audio thread is not running) does the same hand-over
      at once and frees the rest.

    At most two objects live at any time: the live one and the one in the cell.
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

    /** Offers `next` (not null) to the audio thread. Non-audio thread; calls serialised by the
        owner. */
    void publish (std::unique_ptr<Object> next)
    {
        newest = next.get();
        release (objectIn (cell.exchange (offer (next.release()), std::memory_order_acq_rel)));
    }

    /** The live object, after taking the newest offer. Audio thread; wait-free. */
    Object* acquire() noexcept
    {
        auto seen = cell.load (std::memory_order_relaxed);

        // A publish() between the load and the swap leaves its offer for the next call.
        if (isOffer (seen) && cell.compare_exchange_strong (seen, givenBack (live), std::memory_order_acq_rel, std::memory_order_relaxed))
            live = objectIn (seen);

        return live;
    }

    /** Makes the newest offer live and frees everything else. Non-audio thread, while the audio
        thread is not running (a reset, the destructor). */
    Object* settle()
    {
        const auto held = cell.exchange (empty, std::memory_order_acq_rel);

        if (isOffer (held))
        {
            release (live);
            live = objectIn (held);
        }
        else
        {
            release (objectIn (held));
        }

        return live;
    }

    /** The object most recently published (live or still offered). Non-audio thread, under the
        owner's serialisation. */
    Object* latest() const noexcept { return newest; }

private:
    using Cell = std::uintptr_t;
    static constexpr Cell empty = 0, givenBackMark = 1;

    static Cell offer (Object* object) noexcept { return reinterpret_cast<Cell> (object); }
    static Cell givenBack (Object* object) noexcept { return reinterpret_cast<Cell> (object) | givenBackMark; }
    static bool isOffer (Cell held) noexcept { return held != empty && (held & givenBackMark) == 0; }
    static Object* objectIn (Cell held) noexcept { return reinterpret_cast<Object*> (held & ~givenBackMark); }

    static void release (Object* object) { std::unique_ptr<Object> owner (object); }

    // The objects pass through the cell as addresses; every one is freed through a unique_ptr
    // on a non-audio thread.
    std::atomic<Cell> cell { empty };
    Object* live = nullptr; // the audio thread's (or, while it is not running, settle()'s)
    Object* newest = nullptr;

    static_assert (alignof (Object) > 1, "the lowest bit of an object's address marks it as given back");
    static_assert (std::atomic<Cell>::is_always_lock_free);
};
} // namespace nam
