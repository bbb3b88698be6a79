// A result that its taker cannot take yet is offered again a moment later until it is taken;
// the search keeps it meanwhile, and destroying the search frees it with what its taker holds.

#include "processor/RelinkSearch.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

TEST (RelinkSearchTest, AResultNotYetTakenIsOfferedAgainAndGoesWithTheSearch)
{
    const auto folder = kgmtest::freshMachine().getChildFile ("Picked");
    ASSERT_TRUE (folder.createDirectory());

    for (const bool takenAtLast : { true, false })
    {
        SCOPED_TRACE (takenAtLast ? "taken at the third offer" : "never taken");

        // The taker holds `held` and refuses the result twice; then it takes it, or goes on
        // refusing.
        auto held = std::make_shared<int> (0);
        const std::weak_ptr<int> watch = held;
        int offers = 0;

        auto search = std::make_unique<RelinkSearch>();
        search->search ({ { "/old/a.nam", 0, {} } }, folder, [&offers, takenAtLast, held] (const std::vector<juce::File>& found)
                        {
                            EXPECT_EQ (found.size(), 1u);
                            return ++offers == 3 && takenAtLast; });
        held.reset();

        ASSERT_TRUE (kgmtest::pumpUntil ([&]
                                         { return offers >= 3; }));
        EXPECT_EQ (search->isBusy(), ! takenAtLast);

        // Whatever is still waiting to be offered again goes now, with what its taker held.
        search.reset();
        EXPECT_TRUE (watch.expired());
    }
}
