#pragma once

#include "processor/StateApplier.h"

#include <cstdint>
#include <memory>

struct PresetLink;

/** A whole state asked for at one moment, whose document comes later (a state file still
    being read): the moment of asking is its place in the newest-wins order, so that what the
    user changes from then on stays, and a state asked for later overtakes it. Taken from a
    KragmoorProcessor (askForState()) and handed back to it with the document (loadState()),
    or told to it as failed when the file could not be read (stateFailed()): then the choice
    it overtook comes back, unless a later one is on its way. One neither handed back nor told
    changes nothing. Copies share the request. Any thread.
*/
class StateRequest
{
public:
    /** No request: handing it over changes nothing. */
    StateRequest() = default;

    /** True once a state asked for later overtook this one, or the processor that took it
        went: then handing it over puts nothing in place (the document is kept, should the
        later choice fail), and reading its document is in vain (should the later choice fail,
        the reader is asked to read it again). */
    [[nodiscard]] bool isOvertaken() const noexcept { return stop != nullptr && stop->stopped.load(); }

private:
    friend class KragmoorProcessor;

    std::weak_ptr<PresetLink> link;             // of the processor that took it
    std::shared_ptr<StateApplier::ReadStop> stop; // raised when it is overtaken
    std::uint64_t asked = 0;                    // the applier's moment
    unsigned int choice = 0;                    // its number among the choices of whole states
    bool quiet = false;                         // it came back after a failure the status line tells, which stays
};
