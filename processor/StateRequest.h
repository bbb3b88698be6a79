#pragma once

#include "processor/StateApplier.h"

#include <cstdint>
#include <memory>

struct PresetLink;

/** A whole state asked for at one moment, whose document comes later (a state file still
    being read): the moment of asking is its place in the newest-wins order, so that what the
    user changes from then on stays, and a state asked for later overtakes it. Taken from a
    KragmoorProcessor (askForState()) and handed back to it with the document (loadState());
    one never handed back changes nothing. Copies share the request. Any thread.
*/
class StateRequest
{
public:
    /** No request: handing it over changes nothing. */
    StateRequest() = default;

    /** True once a state asked for later overtook this one, or the processor that took it
        went: then handing it over changes nothing, and reading its document is in vain. */
    [[nodiscard]] bool isOvertaken() const noexcept { return stop != nullptr && stop->stopped.load(); }

private:
    friend class KragmoorProcessor;

    std::weak_ptr<PresetLink> link;             // of the processor that took it
    std::shared_ptr<StateApplier::ReadStop> stop; // raised when it is overtaken
    std::uint64_t asked = 0;                    // the applier's moment
    unsigned int choice = 0;                    // its number among the choices of whole states
};
