// Which fields the user changed after a moment: by their values at that moment, whatever was
// looked at in between, and never what a whole state wrote.

#include "processor/LaterEdits.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Fields = LaterEdits::Fields;

// Each case runs its steps on a fresh LaterEdits; the result maps each field that counts as
// changed to its value at the moment, and an empty map means nothing counts.
TEST (LaterEdits, AFieldChangedAfterAMomentIsTheOneWhoseValueDiffersFromItsValueThen)
{
    struct Case
    {
        const char* label;
        std::function<Fields (LaterEdits&)> steps; // returns what changed since the moment asked about
        Fields changed;                            // field -> its value at that moment
    };

    // Four one-field states that differ only in the value of a.
    const Fields one { { "a", "1" } }, two { { "a", "2" } }, three { { "a", "3" } }, five { { "a", "5" } };

    const Case cases[] = {
        { "an edit that stays", [&] (LaterEdits& e)
          {
              const auto moment = e.mark (one);
              return e.changedSince (moment, two);
          },
          { { "a", "1" } } },
        { "an edit undone before a look", [&] (LaterEdits& e)
          {
              const auto moment = e.mark (one);
              // Coming back to the marked value counts as no edit, even when no look came between.
              return e.changedSince (moment, one);
          },
          {} },
        { "an edit undone after a look", [&] (LaterEdits& e)
          {
              const auto moment = e.mark (one);
              e.note (two);
              return e.changedSince (moment, one);
          },
          {} },
        { "an edit undone after another moment began", [&] (LaterEdits& e)
          {
              const auto moment = e.mark (one);
              e.note (two);
              (void) e.mark (two);
              e.note (three);
              return e.changedSince (moment, one);
          },
          {} },
        { "an edit before the moment", [&] (LaterEdits& e)
          {
              e.note (one);
              e.note (two);
              // Looks noted before the mark become part of that moment's baseline, so they are not
              // edits.
              const auto moment = e.mark (two);
              return e.changedSince (moment, two);
          },
          {} },
        { "a value a state wrote", [&] (LaterEdits& e)
          {
              (void) e.mark (one);
              const auto moment = e.mark (one);
              // While a field is being written, a look at it is ignored, and settle takes five as
              // the state's value rather than as an edit.
              e.beginWriting ("a");
              e.note (five); // a look while the state writes passes the field by
              e.settle (five);
              return e.changedSince (moment, five);
          },
          {} },
        { "an edit a state carried over", [&] (LaterEdits& e)
          {
              (void) e.mark (one);
              const auto moment = e.mark (one);
              e.note (two);
              // A state that settles on the value the user set keeps it as an edit, reported with
              // its old value 1.
              e.settle (two);
              return e.changedSince (moment, two);
          },
          { { "a", "1" } } },
        { "an edit a state dropped", [&] (LaterEdits& e)
          {
              (void) e.mark (one);
              const auto moment = e.mark (one);
              e.note (two);
              // A state that settles on another value drops the user's edit.
              e.settle (five);
              return e.changedSince (moment, five);
          },
          {} },
        { "an edit after a moment whose older ones were forgotten", [&] (LaterEdits& e)
          {
              (void) e.mark (one);
              e.note (two);
              const auto moment = e.mark (two);
              e.note (three);
              // Forgetting moments older than this one keeps it, so the edit since it is reported
              // with its value then, 2.
              e.forgetBefore (moment);
              return e.changedSince (moment, three);
          },
          { { "a", "2" } } },
    };

    for (const auto& c : cases)
    {
        LaterEdits edits;
        EXPECT_EQ (c.steps (edits), c.changed) << c.label;
    }
}
} // namespace
